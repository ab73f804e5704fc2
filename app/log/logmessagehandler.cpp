#include "logmessagehandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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

// Appends the whole line or nothing: a write the system cuts short (a full
// disk) is taken back, so that the file never ends in half a line. A file
// that can't be opened at once (not there to be made, a pipe nobody reads)
// is skipped.
void appendWhole(const QByteArray &path, const QByteArray &line)
{
    const int handle = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (handle < 0)
        return;
    struct stat before = {};
    const bool sized = ::fstat(handle, &before) == 0;
    qint64 written = 0;
    while (written < line.size()) {
        const ssize_t part = ::write(handle, line.constData() + written, size_t(line.size() - written));
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0)
            break;
        written += part;
    }
    if (written > 0 && written < line.size() && sized && S_ISREG(before.st_mode))
        static_cast<void>(::ftruncate(handle, before.st_size));
    ::close(handle);
}

void writeLine(QtMsgType type, const QString &message, bool last)
{
    const QByteArray line = prefixFor(type) + message.toLocal8Bit() + '\n';

    fwrite(line.constData(), 1, size_t(line.size()), stderr);
    fflush(stderr);

    const std::lock_guard<std::mutex> lock(fileLock);
    if (fileClosed)
        return;
    fileClosed = last;
    appendWhole(QFile::encodeName(logFilePath()), line);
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
