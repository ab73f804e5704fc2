#ifndef WARNINGLOG_H
#define WARNINGLOG_H

#include <QStringList>

// Keeps the warnings that any thread logs while it lives (a video's reader
// logs on a thread of its own), and the log's other lines; every message
// still goes on to the handler installed before. One at a time.
class WarningLog
{
public:
    WarningLog();
    ~WarningLog();
    WarningLog(const WarningLog &) = delete;
    WarningLog &operator=(const WarningLog &) = delete;

    static QStringList warnings();
    // Every line logged, of any kind, in order.
    static QStringList messages();
    // Whether a line was logged that is the text given.
    static bool hasLine(const QString &line);
    // Those of them that the application's own (GUI) thread logged.
    static QStringList guiThreadWarnings();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
};

#endif // WARNINGLOG_H
