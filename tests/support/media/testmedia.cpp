/*
 * Makes and reads test media through the ffmpeg command line. make encodes into the object's
 * directory and returns the path, or an empty string on failure. hapPacket uses make to get one
 * raw HAP frame, and write stores given bytes in the same directory. referencePicture decodes one
 * frame through ffmpeg as a picture to compare against. textureImage copies a texture's pixels,
 * and sameImage compares two pictures pixel by pixel.
 */
#include "testmedia.h"

#include "gl/glfixture.h"
#include "textures/texture.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

bool TestMedia::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

QString TestMedia::make(const QString &fileName, const QStringList &arguments)
{
    const QString path = mDir.filePath(fileName);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    // Output is limited to errors and merged into one channel, so the warning can show it. -y
    // overwrites a file of the same name left by an earlier call.
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments + QStringList{path});
    // Loaded machines encode slowly: wait for the end, however long.
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg failed to make" << fileName << ffmpeg.readAll();
        return QString();
    }
    return path;
}

QByteArray TestMedia::hapPacket(const QSize &size, const QString &format, const QStringList &options)
{
    // The raw muxer writes the packet as it is.
    const QString source = QStringLiteral("testsrc2=s=%1x%2").arg(size.width()).arg(size.height());
    // One frame of ffmpeg's testsrc2 pattern, encoded as HAP in the given format. The extra
    // options go after the format and before the output muxer.
    const QString path =
        make(QStringLiteral("frame.hap"),
             QStringList{"-f", "lavfi", "-i", source, "-frames:v", "1", "-c:v", "hap", "-format", format} + options
                 + QStringList{"-f", "rawvideo"});
    QFile file(path);
    // Empty when make failed or the file can't be read.
    return !path.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TestMedia::write(const QString &fileName, const QByteArray &bytes)
{
    const QString path = mDir.filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QImage TestMedia::referencePicture(const QString &path, int index, bool alpha, const QSize &scaled)
{
    // The select filter keeps frame number index only, counting from 0. The comma inside eq is
    // escaped because commas separate the filters of a chain.
    QString filter = QString("select=eq(n\\,%1)").arg(index);
    // An invalid size, such as a default QSize, leaves the frame at its own size.
    if (scaled.isValid())
        filter += QString(",scale=%1:%2:flags=bicubic").arg(scaled.width()).arg(scaled.height());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", path, "-map", "0:v:0", "-vf", filter, "-frames:v", "1", "-pix_fmt",
                  alpha ? "rgba" : "rgb24", "-c:v", "png", "-f", "image2pipe", "-"});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg could not decode" << path << ffmpeg.readAllStandardError();
        return QImage();
    }
    // The PNG arrives on standard output; a failed decode gives a null picture.
    return QImage::fromData(ffmpeg.readAllStandardOutput(), "PNG")
        .convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

QImage textureImage(const Texture &texture)
{
    if (!texture.imageData())
        return QImage();
    const QSize size = texture.imageSize();
    // The QImage only wraps the texture's memory, so copy() makes a picture that owns its pixels.
    return QImage(texture.imageData(), size.width(), size.height(), texture.bytesPerLine(), texture.imageFormat())
        .copy();
}

bool sameImage(const QImage &actual, const QImage &expected, QString *report, int tolerance)
{
    // A null actual picture fails even when expected is null too.
    if (actual.size() != expected.size() || actual.isNull()) {
        *report = QString("size %1x%2, expected %3x%4")
                      .arg(actual.width())
                      .arg(actual.height())
                      .arg(expected.width())
                      .arg(expected.height());
        return false;
    }
    // Both sides are converted to ARGB32 so that pixel() compares like with like. The first
    // differing pixel, scanning rows from the top, is the one reported.
    const QImage left = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage right = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            if (!fuzzyColour(left.pixel(x, y), right.pixel(x, y), tolerance)) {
                *report = pixelReport(left, x, y, right.pixel(x, y));
                return false;
            }
        }
    }
    return true;
}
