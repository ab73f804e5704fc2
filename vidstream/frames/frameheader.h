#pragma once

#include "dvxvidstreamlib2.h"

#include <cstddef>
#include <cstdint>

// The 20-byte big-endian header that starts every datagram and message; three
// bytes that carry nothing follow the payload.
struct FrameHeader
{
    static constexpr uint32_t headerSize = 20;
    static constexpr uint32_t trailerSize = 3;
    static constexpr uint8_t currentVersion = 1;

    uint8_t frameCounter = 0;
    uint8_t compressed = 0;
    uint8_t format = 0; // low 4 bits of the format code
    uint8_t orientation = 0; // low 4 bits of the orientation
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t fragmentOffset = 0;
    uint32_t frameSize = 0;

    // Takes the Format fields, cut to what the wire carries.
    void setStreamFormat(const Format &streamFormat);
    Format streamFormat() const;

    // Writes headerSize bytes.
    void write(uint8_t *out) const;
    // Reads the first headerSize of length bytes; false when they are too few
    // or the magic or version do not match.
    bool read(const uint8_t *in, size_t length);
};
