#pragma once

#include "dvxvidstreamlib2.h"

#include <cstdint>

// Bytes of one pixel of a format code; grey and unknown codes count one byte.
uint32_t bytesPerPixel(uint16_t format);

// Bytes of one frame, in 64 bits so that sizes from the network cannot wrap.
uint64_t frameByteSize(const Format &format);

// The wire carries frame sizes in 32 bits; nothing larger can be a frame.
constexpr uint64_t maxFrameByteSize = 0xFFFFFFFFu;

// A Format with pixels whose frame fits the wire.
bool isFrameFormat(const Format &format);

// Formats are equal only when all four fields are.
bool operator==(const Format &a, const Format &b);
bool operator!=(const Format &a, const Format &b);
