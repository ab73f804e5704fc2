#ifndef DXTHEADER_H
#define DXTHEADER_H

#include <QByteArray>
#include <QSize>
#include <QString>

// The 24-byte header of a DXT video file, little-endian: "VTXD", version,
// width, height, padded width and height (rounded up to whole 4 x 4 blocks),
// frame rate x 1000, compression flags, 4 reserved bytes. The frames follow,
// each frameBytes of S3TC blocks of the padded picture.
class DxtHeader
{
public:
    static const int byteSize = 24;
    static const quint32 magic = 0x44585456; // "VTXD" read little-endian
    static const quint32 currentVersion = 1;

    // The header of a new file for pictures of the given size (sides up to
    // 65532, so that the padded ones fit).
    static DxtHeader forPicture(const QSize &size, quint16 frameRate, quint16 flags);

    // Reads and checks the header of a file of fileSize bytes that starts
    // with bytes: the magic, sides above 0 and no larger than maximumSide,
    // padded sides that are the sides rounded up to 4, and at least one
    // whole frame. False with the reason in why when any check fails; the
    // header is then left as it was.
    bool read(const QByteArray &bytes, qint64 fileSize, int maximumSide, QString &why);
    QByteArray toBytes() const;

    QSize size() const { return QSize(mWidth, mHeight); }
    QSize paddedSize() const { return QSize(mPaddedWidth, mPaddedHeight); }
    quint32 version() const { return mVersion; }
    // Frames per second x 1000.
    quint16 frameRate() const { return mFrameRate; }
    quint16 flags() const { return mFlags; }
    qint64 frameBytes() const;
    // Whole frames in a file of fileSize bytes; trailing bytes do not count.
    qint64 frameCount(qint64 fileSize) const;
    // Byte offset of a frame in the file.
    qint64 frameOffset(qint64 index) const { return byteSize + index * frameBytes(); }
    // The frame shown after elapsedMs of playback, looping over frameCount;
    // frame 0 for ever when the rate is 0.
    qint64 frameAt(qint64 elapsedMs, qint64 frameCount) const;

private:
    quint32 mVersion = 0;
    quint16 mWidth = 0;
    quint16 mHeight = 0;
    quint16 mPaddedWidth = 0;
    quint16 mPaddedHeight = 0;
    quint16 mFrameRate = 0;
    quint16 mFlags = 0;
};

#endif // DXTHEADER_H
