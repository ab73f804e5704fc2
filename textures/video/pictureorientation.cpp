#include "pictureorientation.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace {

// Pictures are turned in tiles of this many pixels a side, so that the lines
// read across stay in the cache while a tile's columns are walked.
constexpr int TileSide = 64;

// Copies one tile of the upright picture: target rows top to bottom, pixels
// left to right, each from source, then step bytes on along the source per
// pixel; lineStep bytes on per target row.
template<int PixelBytes>
void copyTile(const uchar *source, qptrdiff step, qptrdiff lineStep, uchar *target, int targetLine, int width,
              int height)
{
    for (int y = 0; y < height; ++y) {
        const uchar *from = source + y * lineStep;
        uchar *to = target + qptrdiff(y) * targetLine;
        for (int x = 0; x < width; ++x, from += step, to += PixelBytes)
            std::memcpy(to, from, PixelBytes);
    }
}

} // namespace

PictureOrientation PictureOrientation::fromExif(int orientation)
{
    // The tag says where the stored rows and columns are shown: 2 mirrors
    // left to right, 3 turns half round, 4 mirrors top to bottom, 5 to 8
    // swap the sides (6 turns a quarter clockwise, 8 anticlockwise).
    switch (orientation) {
    case 2:
        return {false, true, false};
    case 3:
        return {false, true, true};
    case 4:
        return {false, false, true};
    case 5:
        return {true, false, false};
    case 6:
        return {true, false, true};
    case 7:
        return {true, true, true};
    case 8:
        return {true, true, false};
    default:
        return {};
    }
}

PictureOrientation PictureOrientation::fromDisplayMatrix(const int32_t *matrix)
{
    // A decoded point (p, q) is shown at (a p + c q, b p + d q), plus a shift,
    // with a, b = matrix[0], matrix[1] and c, d = matrix[3], matrix[4]. The
    // larger pair says whether the sides swap; its signs, which sides are mirrored.
    const qint64 a = matrix[0];
    const qint64 b = matrix[1];
    const qint64 c = matrix[3];
    const qint64 d = matrix[4];
    if (std::llabs(b) + std::llabs(c) > std::llabs(a) + std::llabs(d))
        return {true, b < 0, c < 0};
    return {false, a < 0, d < 0};
}

std::optional<PictureOrientation> PictureOrientation::ofStream(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return std::nullopt;
    int32_t numbers[9];
    std::memcpy(numbers, matrix, sizeof numbers);
    return fromDisplayMatrix(numbers);
}

int PictureOrientation::exifOrientation(const AVFrame *picture)
{
    const AVDictionaryEntry *entry = av_dict_get(picture->metadata, "Orientation", nullptr, 0);
    return entry ? QByteArray(entry->value).trimmed().toInt() : 0;
}

void PictureOrientation::turn(const uchar *source, const QSize &size, int sourceLine, uchar *target, int targetLine,
                              int pixelBytes) const
{
    // Where the upright picture's top left pixel comes from, and how far on
    // in the source one step right, and one step down, in it go.
    const qptrdiff along = mMirrorX ? -pixelBytes : pixelBytes;
    const qptrdiff down = mMirrorY ? -qptrdiff(sourceLine) : sourceLine;
    const uchar *origin = source + (mMirrorX ? qptrdiff(size.width() - 1) * pixelBytes : 0)
        + (mMirrorY ? qptrdiff(size.height() - 1) * sourceLine : 0);
    const qptrdiff step = mSwapSides ? down : along;
    const qptrdiff lineStep = mSwapSides ? along : down;
    const QSize shown = turned(size);
    for (int top = 0; top < shown.height(); top += TileSide) {
        for (int left = 0; left < shown.width(); left += TileSide) {
            const uchar *from = origin + top * lineStep + left * step;
            uchar *to = target + qptrdiff(top) * targetLine + qptrdiff(left) * pixelBytes;
            const int width = qMin(TileSide, shown.width() - left);
            const int height = qMin(TileSide, shown.height() - top);
            if (pixelBytes == 4)
                copyTile<4>(from, step, lineStep, to, targetLine, width, height);
            else
                copyTile<3>(from, step, lineStep, to, targetLine, width, height);
        }
    }
}

const char *PictureOrientation::describe() const
{
    static const char *const words[8] = {"upright",
                                         "mirrored top to bottom",
                                         "mirrored left to right",
                                         "turned half round",
                                         "mirrored across its diagonal",
                                         "turned a quarter clockwise",
                                         "turned a quarter anticlockwise",
                                         "mirrored across its other diagonal"};
    return words[(mSwapSides ? 4 : 0) + (mMirrorX ? 2 : 0) + (mMirrorY ? 1 : 0)];
}
