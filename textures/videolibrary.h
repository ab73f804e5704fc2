#ifndef VIDEOLIBRARY_H
#define VIDEOLIBRARY_H

#include <QSharedPointer>
#include <QString>

class QObject;
class Texture;

// Opens media files as video textures. Everything that uses FFmpeg lives in
// the video module (libquenwickvideo.so beside the program), loaded at the
// first open: FFmpeg brings some two hundred shared libraries, which the
// program would otherwise map at every start.
class VideoLibrary
{
public:
    // The file's texture; null (logged) when the video module can't be loaded.
    // A file that can't be played gives an inert texture with an empty image size.
    static QSharedPointer<Texture> open(const QString &fileName);
    // A converter of the video into a DXT video file (the module's VideoConvert:
    // its invokable convert(QString target, double fps, int flags) and
    // errorString(), its signal updatePosition(qint64, qint64) and slots
    // abortConvert() and cutConvert()); the caller owns it. Null (logged)
    // without the module.
    static QObject *openConverter(const QString &fileName);
};

#endif // VIDEOLIBRARY_H
