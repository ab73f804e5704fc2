/*
 * Wraps one TurboJPEG handle, compressing or decompressing, for a single Format. makeCoder refuses
 * Formats without a frame and codes past grey. It also refuses a missing handle, except for
 * RGB565, which has no TurboJPEG pixel layout and so runs without one. compress reuses one JPEG
 * buffer across calls and falls back to a raw copy. decompress reads the JPEG header first, so
 * only a picture of this width and height is decoded into the rawSize-byte output.
 */
#include "imagecompression.h"

#include "streamformat.h"
#include "streamlog.h"

#include <turbojpeg.h>

#include <cstring>

namespace {

int turboPixelFormat(uint16_t format, ImageCompression::Mode mode)
{
    switch (format) {
    case DVX_FORMAT_RGB:
        return TJPF_RGB;
    case DVX_FORMAT_RGBX:
        // Decoding as RGBA is what makes TurboJPEG write 255 into the fourth byte.
        return mode == ImageCompression::Decompressor ? TJPF_RGBA : TJPF_RGBX;
    case DVX_FORMAT_GREY:
        return TJPF_GRAY;
    default:
        // Unknown codes and RGB565 get -1, which keeps the constructor from opening a handle.
        return -1;
    }
}

std::unique_ptr<ImageCompression> makeCoder(const Format &format, ImageCompression::Mode mode, uint16_t quality)
{
    if (format.format > DVX_FORMAT_GREY || !isFrameFormat(format))
        return nullptr;
    auto coder = std::make_unique<ImageCompression>(format, mode, quality);
    // RGB565 gets a coder without a handle: its compress copies raw and its decompress always
    // returns false.
    if (format.format != DVX_FORMAT_RGB565 && !coder->hasHandle()) {
        logWarning(boost::format("TurboJPEG could not start: %1%") % tjGetErrorStr2(nullptr));
        return nullptr;
    }
    return coder;
}

} // namespace

ImageCompression::ImageCompression(const Format &format, Mode mode, uint16_t quality)
    : mFormat(format)
    , mRawSize(uint32_t(frameByteSize(format)))
    , mPitch(int(format.width * bytesPerPixel(format.format)))
    , mMode(mode)
    , mQuality(quality)
    , mPixelFormat(turboPixelFormat(format.format, mode))
{
    // mPixelFormat is -1 for RGB565, leaving mHandle null.
    if (mPixelFormat >= 0)
        mHandle = mode == Compressor ? tjInitCompress() : tjInitDecompress();
}

ImageCompression::~ImageCompression()
{
    if (mHandle)
        tjDestroy(mHandle);
    // The JPEG buffer, filled by tjCompress2 and kept across compress calls, is freed only here.
    tjFree(mJpegBuffer);
}

bool ImageCompression::hasHandle() const
{
    return mHandle != nullptr;
}

uint32_t ImageCompression::rawSize() const
{
    return mRawSize;
}

uint32_t ImageCompression::compress(const void *raw, void *out)
{
    if (mHandle && mMode == Compressor) {
        // Grey has no chroma to subsample; TurboJPEG refuses 4:2:2 for it.
        const int subsampling = mFormat.format == DVX_FORMAT_GREY ? TJSAMP_GRAY : TJSAMP_422;
        const int result =
            tjCompress2(mHandle, static_cast<const unsigned char *>(raw), mFormat.width, mPitch, mFormat.height,
                        mPixelFormat, &mJpegBuffer, &mJpegSize, subsampling, mQuality, 0);
        // A JPEG no smaller than the raw frame is dropped, which also keeps out within rawSize
        // bytes: a 100-byte raw frame whose JPEG is 120 bytes sends the 100 raw bytes.
        if (result == 0 && mJpegSize < mRawSize) {
            std::memcpy(out, mJpegBuffer, mJpegSize);
            return uint32_t(mJpegSize);
        }
    }
    // Also the path for RGB565, for a failed encode and for a decompressor used to compress.
    std::memcpy(out, raw, mRawSize);
    return mRawSize;
}

bool ImageCompression::isPictureOfFormat(const void *jpeg, uint32_t size)
{
    if (!mHandle || mMode != Decompressor || !jpeg || size == 0)
        return false;
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    return tjDecompressHeader3(mHandle, static_cast<const unsigned char *>(jpeg), size, &width, &height, &subsampling,
                               &colourSpace)
        == 0
        && width == mFormat.width && height == mFormat.height;
}

bool ImageCompression::decompress(const void *jpeg, uint32_t size, void *out)
{
    // The header check runs first, so a JPEG of other dimensions is refused before anything is
    // written to out.
    return isPictureOfFormat(jpeg, size)
        && tjDecompress2(mHandle, static_cast<const unsigned char *>(jpeg), size, static_cast<unsigned char *>(out),
                         mFormat.width, mPitch, mFormat.height, mPixelFormat, TJFLAG_NOREALLOC)
        == 0;
}

std::unique_ptr<ImageCompression> makeCompressor(const Format &format, uint16_t quality)
{
    return makeCoder(format, ImageCompression::Compressor, quality);
}

std::unique_ptr<ImageCompression> makeDecompressor(const Format &format)
{
    return makeCoder(format, ImageCompression::Decompressor, 0);
}
