#include "warninglog.h"

#include <QMutex>

namespace {

QMutex mutex;
QStringList logged;
QtMessageHandler previous = nullptr;

} // namespace

WarningLog::WarningLog()
{
    {
        QMutexLocker lock(&mutex);
        logged.clear();
    }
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

void WarningLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg) {
        QMutexLocker lock(&mutex);
        logged << message;
    }
    previous(type, context, message);
}
