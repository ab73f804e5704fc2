#include "logmessagehandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

const char *prefixFor(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "[DEBUG] ";
    case QtInfoMsg:
        return "[INFO] ";
    case QtWarningMsg:
        return "[WARNING] ";
    case QtCriticalMsg:
        return "[CRITICAL] ";
    case QtFatalMsg:
        return "[FATAL] ";
    }
    return "";
}

} // namespace

QString logFilePath()
{
    const QDir dataDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return dataDir.filePath(QStringLiteral("%1.log").arg(QCoreApplication::applicationName()));
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const QByteArray line = prefixFor(type) + message.toLocal8Bit() + '\n';

    fwrite(line.constData(), 1, size_t(line.size()), stderr);
    fflush(stderr);

    QFile file(logFilePath());
    if (file.open(QIODevice::Append | QIODevice::Text)) {
        file.write(line);
        file.close();
    }

    if (type == QtFatalMsg)
        QCoreApplication::quit();
}
