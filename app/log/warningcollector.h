#ifndef WARNINGCOLLECTOR_H
#define WARNINGCOLLECTOR_H

#include <QStringList>

// Gathers the warnings and errors that the creating thread logs (in the
// default category, not a library's own) while the collector lives, so what an operation left out can be told to the user.
// Every message still reaches the log as before.
class WarningCollector
{
public:
    WarningCollector();
    ~WarningCollector();
    WarningCollector(const WarningCollector &) = delete;
    WarningCollector &operator=(const WarningCollector &) = delete;

    const QStringList &warnings() const { return mWarnings; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    WarningCollector *mOuter;
    QStringList mWarnings;
};

#endif // WARNINGCOLLECTOR_H
