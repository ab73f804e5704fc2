/*
 * Runs the ffmpeg command synchronously to make test media, turning any failure into a message. It
 * gets one encoded HAP packet by writing a one-frame raw file and reading its bytes back.
 */
#include "testmedia.h"

#include "filebytes.h"

#include <QProcess>
#include <QTemporaryDir>

QString TestMedia::make(const QString &path, const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments + QStringList{path});
    // Waits two minutes at most; a process that never started also lands here.
    if (!ffmpeg.waitForFinished(120000))
        return QStringLiteral("ffmpeg did not finish: %1").arg(ffmpeg.errorString());
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: %1").arg(QString::fromLocal8Bit(ffmpeg.readAllStandardError()));
    return QString();
}

QByteArray TestMedia::hapPacket(const QSize &size, const QString &format, const QStringList &options)
{
    // The raw muxer writes the one packet of a one-frame file as it is.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.hap"));
    const QString source = QStringLiteral("testsrc2=s=%1x%2").arg(size.width()).arg(size.height());
    const QStringList arguments =
        QStringList{"-f", "lavfi", "-i", source, "-frames:v", "1", "-c:v", "hap", "-format", format} + options
        + QStringList{"-f", "rawvideo"};
    // The temporary folder is removed only when it goes out of scope, so the file is still there
    // for the read.
    return make(path, arguments).isEmpty() ? fileBytes(path) : QByteArray();
}
