/*
 * Converts FFmpeg frames to a packed RGB24 or RGBA picture of a chosen size with a cached swscale
 * context. setTarget allocates the picture buffer; convert keeps a reference to the last source
 * frame so resize can scale it again into a new buffer. clear drops the buffer and empties the
 * size, which makes convert fail and fill do nothing until setTarget succeeds.
 */
#include "frameconverter.h"

#include <QDebug>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

FrameConverter::~FrameConverter()
{
    clear();
    sws_freeContext(mScaler);
    av_frame_free(&mSource);
}

bool FrameConverter::setTarget(const QSize &size, bool alpha)
{
    // The old buffer is dropped first, so a failure leaves no picture and an empty size; mAlpha
    // keeps its earlier value then.
    clear();
    const AVPixelFormat format = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    uint8_t *planes[4] = {};
    int lines[4] = {};
    const int bytes = size.isEmpty() ? -1 : av_image_get_buffer_size(format, size.width(), size.height(), 1);
    // The scaler's vector code writes whole groups of up to 16 pixels, past
    // the end of the last row when the width is not a multiple of 16.
    const int slack = 16 * 4;
    mData = bytes > 0 ? static_cast<uchar *>(av_malloc(size_t(bytes) + slack)) : nullptr;
    // An empty size gives bytes -1 and so a null buffer, which is handled like a failed
    // allocation.
    if (!mData || av_image_fill_arrays(planes, lines, mData, format, size.width(), size.height(), 1) < 0) {
        av_freep(&mData);
        qWarning() << "Couldn't allocate a picture of" << size;
        return false;
    }
    mBytesPerLine = lines[0];
    mSize = size;
    mAlpha = alpha;
    return true;
}

bool FrameConverter::convert(const AVFrame *picture)
{
    if (!mData)
        return false;
    // When resize passes the kept frame back in, it is already referenced, and unreferencing it
    // first would drop its data.
    if (picture != mSource) {
        if (!mSource)
            mSource = av_frame_alloc();
        av_frame_unref(mSource);
        if (!mSource || av_frame_ref(mSource, picture) < 0)
            return false;
    }
    // Built again only when the picture's size or format changed.
    mScaler = sws_getCachedContext(mScaler, picture->width, picture->height, AVPixelFormat(picture->format),
                                   mSize.width(), mSize.height(), mAlpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!mScaler) {
        qWarning() << "Couldn't build the scaler from" << picture->width << "x" << picture->height;
        return false;
    }
    uint8_t *planes[4] = {mData, nullptr, nullptr, nullptr};
    const int lines[4] = {mBytesPerLine, 0, 0, 0};
    sws_scale(mScaler, picture->data, picture->linesize, 0, picture->height, planes, lines);
    return true;
}

bool FrameConverter::resize(const QSize &size)
{
    if (size == mSize)
        return true;
    if (!setTarget(size, mAlpha))
        return false;
    // True without converting when no frame has been kept yet, or the kept one holds no data.
    return !mSource || !mSource->buf[0] || convert(mSource);
}

void FrameConverter::clear()
{
    av_freep(&mData);
    mBytesPerLine = 0;
    mSize = QSize();
}

void FrameConverter::fill(QRgb colour)
{
    const int channels = mAlpha ? 4 : 3;
    const uchar pixel[4] = {uchar(qRed(colour)), uchar(qGreen(colour)), uchar(qBlue(colour)), uchar(qAlpha(colour))};
    // With no buffer the size is empty, so neither loop runs; each pixel copies only the first
    // channels bytes of pixel, leaving alpha out for RGB24.
    for (int y = 0; y < mSize.height(); ++y) {
        uchar *row = mData + y * mBytesPerLine;
        for (int x = 0; x < mSize.width(); ++x)
            memcpy(row + x * channels, pixel, channels);
    }
}
