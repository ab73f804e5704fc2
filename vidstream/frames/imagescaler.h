#pragma once

#include "dvxvidstreamlib2.h"

#include <cstdint>
#include <vector>

// Converts frames between RGB565, RGB and RGBX and resamples them, through
// 32-bit working pixels (bytes red, green, blue, fourth).
class ImageScaler
{
public:
    // Whether a scaler can be made for the pair: RGB565, RGB or RGBX on both
    // sides, each with pixels and a frame that fits the wire.
    static bool canConvert(const Format &source, const Format &dest);

    // The pair must pass canConvert.
    ImageScaler(const Format &source, const Format &dest);

    void convertAndScale(const void *src, void *dst);
    uint32_t outputByteSize() const;

private:
    Format mSource;
    Format mDest;
    std::vector<uint32_t> mSourcePixels;
    std::vector<uint32_t> mScaledPixels;
};

// Resamples 32-bit pixels: exact halving, bilinear enlargement or area
// averaging. When cancel points to true the work stops after the current row.
void scaleImage(const uint32_t *src, int srcWidth, int srcHeight, uint32_t *dst, int dstWidth, int dstHeight,
                const bool *cancel);
