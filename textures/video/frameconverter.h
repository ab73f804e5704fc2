#ifndef FRAMECONVERTER_H
#define FRAMECONVERTER_H

#include "pictureorientation.h"

#include <QImage>
#include <QSize>

struct AVFrame;
struct SwsContext;

// Scales decoded pictures into one buffer of 8-bit RGB or RGBA rows (no row
// padding) of a fixed size, the CPU image of a video texture, mapped from
// the system so that it goes back there with the texture. With four
// bytes a pixel, pictures without alpha come as RGBA too (alpha 255), the
// layout OpenGL drivers take without widening each pixel. The scaler
// follows each picture's own size and format, which may change within a
// stream, and converts slices of a picture on several threads. Keeps a
// reference to the last picture, so it can be converted again at another size.
// A picture its file shows turned is scaled into a buffer of its own and
// turned upright from there into the CPU image.
class FrameConverter
{
public:
    // Slices of a picture are scaled on this many threads; 0 is one a core.
    // Sliced scaling can round differently from one run to the next, so a
    // converter whose bytes must repeat exactly uses one thread.
    explicit FrameConverter(int scalerThreads = 0, bool fourBytes = false)
        : mScalerThreads(scalerThreads)
        , mFourBytes(fourBytes)
    {
    }
    ~FrameConverter();
    FrameConverter(const FrameConverter &) = delete;
    FrameConverter &operator=(const FrameConverter &) = delete;

    // Chooses RGBA for pictures with alpha (and for all with four bytes), RGB
    // for the others, the size of the buffer (that of the upright picture)
    // and how pictures are turned into it. False when the buffer can't be allocated.
    bool setTarget(const QSize &size, bool alpha, PictureOrientation orientation = {});
    // Converts the picture into the buffer; false (logged) when it can't.
    bool convert(const AVFrame *picture);
    // Converts the last picture again into a buffer of the new size.
    bool resize(const QSize &size);
    // Drops the buffer: null data and an empty size.
    void clear();

    const uchar *data() const { return mImage.data; }
    int bytesPerLine() const { return mImage.bytesPerLine; }
    QSize size() const { return mSize; }
    bool hasAlpha() const { return mAlpha; }
    PictureOrientation orientation() const { return mOrientation; }
    // Bytes a pixel: 3 or 4.
    int channels() const { return mAlpha || mFourBytes ? 4 : 3; }
    // The bytes as they lie in memory: R, G, B (and A) per pixel.
    QImage::Format imageFormat() const
    {
        if (mAlpha)
            return QImage::Format_RGBA8888;
        return mFourBytes ? QImage::Format_RGBX8888 : QImage::Format_RGB888;
    }
    // Fills the buffer with one colour, for files without pictures.
    void fill(QRgb colour);

private:
    // What the scaler was built for.
    struct ScalerKey
    {
        int width;
        int height;
        int format;
        bool fullRange;
        QSize target;
        bool alpha;
        bool operator==(const ScalerKey &other) const
        {
            return width == other.width && height == other.height && format == other.format
                && fullRange == other.fullRange && target == other.target && alpha == other.alpha;
        }
    };

    // Memory mapped on its own, of a picture of the size in the target
    // format: rows without padding, and slack past the last for the scaler.
    struct Buffer
    {
        uchar *data = nullptr;
        size_t mapped = 0;
        int bytesPerLine = 0;
    };

    bool prepareScaler(const AVFrame *picture);
    int targetFormat() const;
    // False (logged) when the memory can't be had.
    bool allocate(Buffer &buffer, const QSize &size) const;
    static void release(Buffer &buffer);

    // The CPU image.
    Buffer mImage;
    QSize mSize;
    bool mAlpha = false;
    PictureOrientation mOrientation;
    // Where a picture shown turned is scaled, before it is turned into the
    // CPU image; unmapped while pictures are upright.
    Buffer mScaled;
    const int mScalerThreads;
    const bool mFourBytes;
    SwsContext *mScaler = nullptr;
    ScalerKey mScalerKey{};
    AVFrame *mSource = nullptr;
};

#endif // FRAMECONVERTER_H
