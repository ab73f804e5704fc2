#ifndef TESTMEDIA_H
#define TESTMEDIA_H

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

// Media files made at test time with the ffmpeg command, in a folder that
// lives as long as the object, and FFmpeg's own decode of their pictures as
// the reference they are compared with.
class TestMedia
{
public:
    // Whether the ffmpeg command can be run.
    static bool available();

    // Runs ffmpeg with the arguments, writing the named file into the folder;
    // the file's path, or empty (with ffmpeg's output logged) on failure.
    QString make(const QString &fileName, const QStringList &arguments);
    // The one packet of a one-frame HAP file ("hap", "hap_alpha" or
    // "hap_q") of a test picture of the size (sides multiples of 4), made
    // with the extra encoder options; empty on failure.
    QByteArray hapPacket(const QSize &size, const QString &format, const QStringList &options = {});
    // A file of the given bytes in the folder.
    QString write(const QString &fileName, const QByteArray &bytes);

    // Picture number index (from 0) of the file's first video stream as
    // FFmpeg decodes it, in RGB (or RGBA) at the picture's own size, or
    // scaled bicubically to the size given.
    static QImage referencePicture(const QString &path, int index, bool alpha = false, const QSize &scaled = QSize());

private:
    QTemporaryDir mDir;
};

// The pixels a texture holds in its CPU image, as an image of its own.
class Texture;
QImage textureImage(const Texture &texture);
// Whether two images of one size agree within tolerance/255 in every channel;
// says where they first differ otherwise.
bool sameImage(const QImage &actual, const QImage &expected, QString *report, int tolerance = 1);

#endif // TESTMEDIA_H
