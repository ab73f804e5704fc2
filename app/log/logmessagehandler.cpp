#include "logmessagehandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdio>
#include <mutex>

namespace {

// Whole lines in the file, one thread at a time; none after the last line.
std::mutex fileLock;
bool fileClosed = false;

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

namespace {

void writeLine(QtMsgType type, const QString &message, bool last)
{
    const QByteArray line = prefixFor(type) + message.toLocal8Bit() + '\n';

    fwrite(line.constData(), 1, size_t(line.size()), stderr);
    fflush(stderr);

    const std::lock_guard<std::mutex> lock(fileLock);
    if (fileClosed)
        return;
    fileClosed = last;
    QFile file(logFilePath());
    if (file.open(QIODevice::Append | QIODevice::Text)) {
        file.write(line);
        file.close();
    }
}

} // namespace

void logMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    writeLine(type, message, false);
    if (type == QtFatalMsg)
        QCoreApplication::quit();
}

void logLastLine(const QString &message)
{
    writeLine(QtDebugMsg, message, true);
}
