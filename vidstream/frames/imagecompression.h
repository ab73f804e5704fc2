#pragma once

#include "dvxvidstreamlib2.h"

#include <cstdint>
#include <memory>

// JPEG coding of raw frames through TurboJPEG. RGB565 has no JPEG layout: its
// compressor copies frames raw and its decompressor decodes nothing.
class ImageCompression
{
public:
    enum Mode
    {
        Decompressor = 0,
        Compressor = 1
    };

    ImageCompression(const Format &format, Mode mode, uint16_t quality);
    virtual ~ImageCompression();
    ImageCompression(const ImageCompression &) = delete;
    ImageCompression &operator=(const ImageCompression &) = delete;

    // Whether TurboJPEG started (always false for RGB565).
    bool hasHandle() const;

    // Writes the JPEG to out when it is smaller than the raw frame, else the
    // raw frame; returns the bytes written. out holds the raw frame size.
    uint32_t compress(const void *raw, void *out);

    // Whether the JPEG's header says it is a picture of this Format's width
    // and height (read without decoding anything).
    bool isPictureOfFormat(const void *jpeg, uint32_t size);
    // Decodes a JPEG of exactly this Format's width and height into out (raw
    // frame size); false when there is no JPEG layout, the dimensions differ
    // or TurboJPEG reports an error or a damaged picture.
    bool decompress(const void *jpeg, uint32_t size, void *out);

    uint32_t rawSize() const;

private:
    Format mFormat;
    uint32_t mRawSize;
    int mPitch;
    Mode mMode;
    uint16_t mQuality;
    void *mHandle = nullptr;
    int mPixelFormat = -1;
    unsigned char *mJpegBuffer = nullptr;
    unsigned long mJpegSize = 0;
};

// Null when the Format has no frame (no pixels, too large, unknown code) or
// TurboJPEG cannot start.
std::unique_ptr<ImageCompression> makeCompressor(const Format &format, uint16_t quality);
std::unique_ptr<ImageCompression> makeDecompressor(const Format &format);
