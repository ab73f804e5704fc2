/*
 * Converts FrameHeader to and from its 20-byte big-endian wire form. The layout is four magic
 * bytes, then the version, the frame counter and the compressed flag. Next comes one byte packing
 * format (low nibble) and orientation (high nibble), then width and height as 16-bit fields and
 * fragment offset and frame size as 32-bit fields. read checks length, magic and version before
 * assigning any field, so a refused buffer leaves the header unchanged.
 */
#include "frameheader.h"

#include <cstring>

namespace {

const uint8_t magic[4] = {'D', 'V', 'X', '1'};

void putBigEndian16(uint8_t *out, uint16_t value)
{
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}

void putBigEndian32(uint8_t *out, uint32_t value)
{
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

uint16_t getBigEndian16(const uint8_t *in)
{
    return uint16_t((in[0] << 8) | in[1]);
}

uint32_t getBigEndian32(const uint8_t *in)
{
    return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | in[3];
}

} // namespace

void FrameHeader::setStreamFormat(const Format &streamFormat)
{
    width = streamFormat.width;
    height = streamFormat.height;
    // Masked as on the wire, so streamFormat() gives back what a receiver reads: an orientation of
    // 18 comes back as 2.
    format = uint8_t(streamFormat.format & 15);
    orientation = uint8_t(streamFormat.orientation & 15);
}

Format FrameHeader::streamFormat() const
{
    return Format{width, height, format, orientation};
}

void FrameHeader::write(uint8_t *out) const
{
    std::memcpy(out, magic, 4);
    out[4] = currentVersion;
    out[5] = frameCounter;
    out[6] = compressed;
    out[7] = uint8_t((format & 15) | ((orientation & 15) << 4));
    putBigEndian16(out + 8, width);
    putBigEndian16(out + 10, height);
    putBigEndian32(out + 12, fragmentOffset);
    putBigEndian32(out + 16, frameSize);
}

bool FrameHeader::read(const uint8_t *in, size_t length)
{
    if (!in || length < headerSize || std::memcmp(in, magic, 4) != 0 || in[4] != currentVersion)
        return false;
    frameCounter = in[5];
    compressed = in[6];
    format = in[7] & 15;
    // The high nibble needs no mask, since shifting a byte right by 4 leaves only 4 bits.
    orientation = in[7] >> 4;
    width = getBigEndian16(in + 8);
    height = getBigEndian16(in + 10);
    fragmentOffset = getBigEndian32(in + 12);
    frameSize = getBigEndian32(in + 16);
    return true;
}
