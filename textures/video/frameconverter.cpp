#include "frameconverter.h"

#include <QDebug>

#include <sys/mman.h>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The CPU image stays with the converter when the frame lending it goes.
void keepBuffer(void *, uint8_t *)
{
}

// FFmpeg's full-range formats ("yuvj") are the plain ones with the range
// set on the scaler, which warns of them otherwise; plain formats say their
// range in the picture.
struct SourceFormat
{
    int format;
    bool fullRange;
};

SourceFormat sourceFormat(const AVFrame *picture)
{
    switch (picture->format) {
    case AV_PIX_FMT_YUVJ420P:
        return {AV_PIX_FMT_YUV420P, true};
    case AV_PIX_FMT_YUVJ422P:
        return {AV_PIX_FMT_YUV422P, true};
    case AV_PIX_FMT_YUVJ444P:
        return {AV_PIX_FMT_YUV444P, true};
    case AV_PIX_FMT_YUVJ440P:
        return {AV_PIX_FMT_YUV440P, true};
    case AV_PIX_FMT_YUVJ411P:
        return {AV_PIX_FMT_YUV411P, true};
    default:
        return {picture->format, picture->color_range == AVCOL_RANGE_JPEG};
    }
}

} // namespace

FrameConverter::~FrameConverter()
{
    clear();
    sws_freeContext(mScaler);
    av_frame_free(&mSource);
}

bool FrameConverter::setTarget(const QSize &size, bool alpha, PictureOrientation orientation)
{
    clear();
    mAlpha = alpha;
    mOrientation = orientation;
    if (!allocate(mImage, size) || (!orientation.isUpright() && !allocate(mScaled, orientation.turned(size)))) {
        clear();
        return false;
    }
    mSize = size;
    return true;
}

bool FrameConverter::allocate(Buffer &buffer, const QSize &size) const
{
    uint8_t *planes[4] = {};
    int lines[4] = {};
    const AVPixelFormat format = AVPixelFormat(targetFormat());
    const int bytes = size.isEmpty() ? -1 : av_image_get_buffer_size(format, size.width(), size.height(), 1);
    // The scaler's vector code writes whole groups of up to 16 pixels, past
    // the end of the last row when the width is not a multiple of 16.
    const int slack = 16 * 4;
    // Mapped on its own, the buffer goes back to the system with its
    // texture. From malloc it would not: once a large block has been freed,
    // glibc serves blocks of that size from its heap, where small blocks that
    // outlive a picture keep its space, and a video opened and dropped over
    // and over grows the process by its pictures each time.
    void *mapped = bytes > 0
        ? mmap(nullptr, size_t(bytes) + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
        : MAP_FAILED;
    if (mapped != MAP_FAILED) {
        buffer.data = static_cast<uchar *>(mapped);
        buffer.mapped = size_t(bytes) + slack;
    }
    if (!buffer.data || av_image_fill_arrays(planes, lines, buffer.data, format, size.width(), size.height(), 1) < 0) {
        release(buffer);
        qWarning() << "Couldn't allocate a picture of" << size;
        return false;
    }
    buffer.bytesPerLine = lines[0];
    return true;
}

void FrameConverter::release(Buffer &buffer)
{
    if (buffer.data)
        munmap(buffer.data, buffer.mapped);
    buffer = Buffer();
}

bool FrameConverter::convert(const AVFrame *picture)
{
    if (!mImage.data)
        return false;
    if (picture != mSource) {
        if (!mSource)
            mSource = av_frame_alloc();
        if (!mSource)
            return false;
        av_frame_unref(mSource);
        if (av_frame_ref(mSource, picture) < 0)
            return false;
    }
    if (!prepareScaler(picture)) {
        qWarning() << "mScaleContext == 0: no scaler from" << picture->width << "x" << picture->height;
        return false;
    }
    AVFrame *target = av_frame_alloc();
    if (!target)
        return false;
    // The scaler writes into a frame's own buffer, lent to it: the CPU image,
    // or for a picture shown turned the buffer it is turned from.
    const bool turned = !mOrientation.isUpright();
    const Buffer &scaled = turned ? mScaled : mImage;
    const QSize size = mOrientation.turned(mSize);
    target->buf[0] =
        av_buffer_create(scaled.data, size_t(scaled.bytesPerLine) * size_t(size.height()), &keepBuffer, nullptr, 0);
    if (!target->buf[0]) {
        av_frame_free(&target);
        return false;
    }
    target->data[0] = scaled.data;
    target->linesize[0] = scaled.bytesPerLine;
    target->width = size.width();
    target->height = size.height();
    target->format = targetFormat();
    const int result = sws_scale_frame(mScaler, target, picture);
    av_frame_free(&target);
    if (result < 0)
        return false;
    if (turned)
        mOrientation.turn(scaled.data, size, scaled.bytesPerLine, mImage.data, mImage.bytesPerLine, channels());
    return true;
}

bool FrameConverter::prepareScaler(const AVFrame *picture)
{
    // Built again only when the picture's size or format changed.
    const SourceFormat source = sourceFormat(picture);
    const QSize size = mOrientation.turned(mSize);
    const ScalerKey key{picture->width, picture->height, source.format, source.fullRange, size, mAlpha};
    if (mScaler && key == mScalerKey)
        return true;
    sws_freeContext(mScaler);
    mScaler = sws_alloc_context();
    if (!mScaler)
        return false;
    av_opt_set_int(mScaler, "srcw", picture->width, 0);
    av_opt_set_int(mScaler, "srch", picture->height, 0);
    av_opt_set_int(mScaler, "src_format", source.format, 0);
    av_opt_set_int(mScaler, "src_range", source.fullRange, 0);
    av_opt_set_int(mScaler, "dstw", size.width(), 0);
    av_opt_set_int(mScaler, "dsth", size.height(), 0);
    av_opt_set_int(mScaler, "dst_format", targetFormat(), 0);
    av_opt_set_int(mScaler, "sws_flags", SWS_BICUBIC, 0);
    av_opt_set_int(mScaler, "threads", mScalerThreads, 0);
    if (sws_init_context(mScaler, nullptr, nullptr) < 0) {
        sws_freeContext(mScaler);
        mScaler = nullptr;
        return false;
    }
    mScalerKey = key;
    return true;
}

int FrameConverter::targetFormat() const
{
    return channels() == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
}

bool FrameConverter::resize(const QSize &size)
{
    if (size == mSize)
        return true;
    if (!setTarget(size, mAlpha, mOrientation))
        return false;
    return !mSource || !mSource->buf[0] || convert(mSource);
}

void FrameConverter::clear()
{
    release(mImage);
    release(mScaled);
    mSize = QSize();
}

void FrameConverter::fill(QRgb colour)
{
    const int bytes = channels();
    const uchar pixel[4] = {uchar(qRed(colour)), uchar(qGreen(colour)), uchar(qBlue(colour)), uchar(qAlpha(colour))};
    for (int y = 0; y < mSize.height(); ++y) {
        uchar *row = mImage.data + y * mImage.bytesPerLine;
        for (int x = 0; x < mSize.width(); ++x)
            memcpy(row + x * bytes, pixel, bytes);
    }
}
