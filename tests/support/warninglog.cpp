/*
 * While a WarningLog lives, Qt's message handler is replaced so every message is recorded.
 * Warnings, and warnings from the application's thread, are also kept in separate lists. The lists
 * live at file scope, are shared by all threads and are guarded by one mutex. Each message then
 * goes on to the handler installed before.
 */
#include "warninglog.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

namespace {

QMutex mutex;
QStringList logged;
QStringList loggedOnGuiThread;
QStringList everyLine;
QtMessageHandler previous = nullptr;

} // namespace

WarningLog::WarningLog()
{
    {
        QMutexLocker lock(&mutex);
        logged.clear();
        loggedOnGuiThread.clear();
        everyLine.clear();
    }
    // The lists are cleared before the handler goes in, so each log starts empty.
    previous = qInstallMessageHandler(&WarningLog::handle);
}

WarningLog::~WarningLog()
{
    qInstallMessageHandler(previous);
}

QStringList WarningLog::warnings()
{
    QMutexLocker lock(&mutex);
    return logged;
}

QStringList WarningLog::messages()
{
    QMutexLocker lock(&mutex);
    return everyLine;
}

bool WarningLog::hasLine(const QString &line)
{
    QMutexLocker lock(&mutex);
    return everyLine.contains(line);
}

QStringList WarningLog::guiThreadWarnings()
{
    QMutexLocker lock(&mutex);
    return loggedOnGuiThread;
}

void WarningLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&mutex);
        everyLine << message;
    }
    if (type == QtWarningMsg) {
        QMutexLocker lock(&mutex);
        logged << message;
        // Warnings logged before an application object exists go only into the general list.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            loggedOnGuiThread << message;
    }
    previous(type, context, message);
}
