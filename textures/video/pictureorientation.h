#ifndef PICTUREORIENTATION_H
#define PICTUREORIENTATION_H

#include <QSize>
#include <QtGlobal>

#include <cstdint>
#include <optional>

struct AVFrame;
struct AVStream;

// How a decoded picture is turned to be shown upright, as its file says: a
// film's display matrix (a phone records its portrait films lying on their
// side) or a photo's EXIF orientation, a quarter turn or a mirroring or
// both. The pixel shown at (x, y) comes from the decoded picture at (x, y),
// or (y, x) with the sides swapped, each of the two then counted from the
// far edge where it is mirrored.
class PictureOrientation
{
public:
    // Upright: shown as decoded.
    PictureOrientation() = default;
    // The value of the EXIF orientation tag, 1 to 8; any other is upright.
    static PictureOrientation fromExif(int orientation);
    // FFmpeg's display matrix (nine 32-bit numbers, the first two rows' first
    // two scaling and turning the picture), to the nearest quarter turn.
    static PictureOrientation fromDisplayMatrix(const int32_t *matrix);
    // What a video stream's display matrix says; none without one.
    static std::optional<PictureOrientation> ofStream(const AVStream *stream);
    // The EXIF orientation tag a decoded picture carries (FFmpeg's JPEG
    // decoder hands on the EXIF fields as its metadata); 0 without one.
    static int exifOrientation(const AVFrame *picture);

    bool isUpright() const { return !mSwapSides && !mMirrorX && !mMirrorY; }
    // The size of a decoded picture as it is shown, or the other way round.
    QSize turned(const QSize &size) const { return mSwapSides ? size.transposed() : size; }
    // Copies the decoded picture, of the size and bytes per pixel given, into
    // the target, upright: turned(size) pixels, lines bytes apart in each.
    void turn(const uchar *source, const QSize &size, int sourceLine, uchar *target, int targetLine,
              int pixelBytes) const;
    // A few words for the log: "upright", "a quarter turn clockwise", ...
    const char *describe() const;

    bool operator==(const PictureOrientation &other) const
    {
        return mSwapSides == other.mSwapSides && mMirrorX == other.mMirrorX && mMirrorY == other.mMirrorY;
    }
    bool operator!=(const PictureOrientation &other) const { return !(*this == other); }

private:
    PictureOrientation(bool swapSides, bool mirrorX, bool mirrorY)
        : mSwapSides(swapSides)
        , mMirrorX(mirrorX)
        , mMirrorY(mirrorY)
    {
    }

    bool mSwapSides = false;
    // Whether the decoded picture's column, and its row, is counted from the
    // far edge (the right, the bottom).
    bool mMirrorX = false;
    bool mMirrorY = false;
};

#endif // PICTUREORIENTATION_H
