#include "ffmpeglog.h"

#include "app/pooltasks.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

Q_LOGGING_CATEGORY(ffmpegCategory, "ffmpeg")

// The file named by the innermost FFmpegLog of the thread.
thread_local const QString *threadFile = nullptr;
// A message FFmpeg hands over in parts, until its line ends.
thread_local QByteArray pendingLine;
thread_local int printPrefix = 1;
// The lines this thread has logged: a damaged file says the same at every
// pass of its loop, which the log keeps at the debug level.
thread_local QSet<uint> saidHere;
constexpr int MaximumRemembered = 1024;

// Never deleted: a decoder given up at the quit may forget its owner while
// the process ends.
QMutex &ownersMutex()
{
    static QMutex *const mutex = new QMutex;
    return *mutex;
}

QHash<const void *, QString> &owners()
{
    static auto *const names = new QHash<const void *, QString>;
    return *names;
}

// The file the logging object concerns; empty when unknown.
QString fileOf(void *object)
{
    if (threadFile)
        return *threadFile;
    const AVClass *objectClass = object ? *static_cast<const AVClass **>(object) : nullptr;
    if (!objectClass || std::strcmp(objectClass->class_name, "AVCodecContext") != 0)
        return QString();
    const void *owner = static_cast<const AVCodecContext *>(object)->opaque;
    QMutexLocker lock(&ownersMutex());
    return owners().value(owner);
}

void logLine(int level, const QString &line)
{
    if (level <= AV_LOG_FATAL)
        qCCritical(ffmpegCategory).noquote() << line;
    else if (level <= AV_LOG_WARNING)
        qCWarning(ffmpegCategory).noquote() << line;
    else if (level <= AV_LOG_INFO)
        qCInfo(ffmpegCategory).noquote() << line;
    else
        qCDebug(ffmpegCategory).noquote() << line;
}

void logMessage(void *object, int level, const char *format, va_list arguments)
{
    if (level > av_log_get_level())
        return;
    char text[1024];
    av_log_format_line2(object, level, format, arguments, text, sizeof text, &printPrefix);
    pendingLine += text;
    if (!pendingLine.endsWith('\n'))
        return;
    const QString line = QString::fromUtf8(pendingLine).trimmed();
    pendingLine.clear();
    if (line.isEmpty())
        return;
    const QString file = fileOf(object);
    // Named with its file: another file may say the same words at the same address.
    const QString named = file.isEmpty() ? line : QStringLiteral("%1 (%2)").arg(line, file);
    const uint said = qHash(named);
    // Once reading stops (the program quits, the opening was called off),
    // what FFmpeg says of the reads it cut short is no news of the file.
    if (saidHere.contains(said) || PoolTasks::stopping())
        level = AV_LOG_DEBUG;
    else if (saidHere.size() < MaximumRemembered)
        saidHere.insert(said);
    logLine(level, named);
}

} // namespace

FFmpegLog::FFmpegLog(const QString &fileName)
    : mFileName(fileName)
    , mOuter(threadFile)
{
    threadFile = &mFileName;
}

FFmpegLog::~FFmpegLog()
{
    threadFile = mOuter;
}

void FFmpegLog::install()
{
    av_log_set_callback(&logMessage);
}

void FFmpegLog::nameOwner(const void *owner, const QString &fileName)
{
    QMutexLocker lock(&ownersMutex());
    owners().insert(owner, fileName);
}

void FFmpegLog::forgetOwner(const void *owner)
{
    QMutexLocker lock(&ownersMutex());
    owners().remove(owner);
}
