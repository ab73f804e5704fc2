/*
 * Format size arithmetic and equality, used to size frame buffers and to check Formats read from
 * headers.
 */
#include "streamformat.h"

uint32_t bytesPerPixel(uint16_t format)
{
    switch (format) {
    case DVX_FORMAT_RGB565:
        return 2;
    case DVX_FORMAT_RGB:
        return 3;
    case DVX_FORMAT_RGBX:
        return 4;
    default:
        // Grey and unknown codes count one byte per pixel.
        return 1;
    }
}

uint64_t frameByteSize(const Format &format)
{
    // Widened before multiplying: 65535 x 65535 x 4 is about 17.2 billion, past 32 bits, which
    // isFrameFormat then refuses.
    return uint64_t(format.width) * format.height * bytesPerPixel(format.format);
}

bool isFrameFormat(const Format &format)
{
    return format.width > 0 && format.height > 0 && frameByteSize(format) <= maxFrameByteSize;
}

bool operator==(const Format &a, const Format &b)
{
    return a.width == b.width && a.height == b.height && a.format == b.format && a.orientation == b.orientation;
}

bool operator!=(const Format &a, const Format &b)
{
    return !(a == b);
}
