#pragma once

#include "frameheader.h"

#include <cstdint>

// The largest frame payload a transport takes from the network or from a
// mapping: 128 MiB, room for a 7680 x 4320 RGBX frame. It bounds what a
// hostile header can make a receiver allocate.
constexpr uint64_t maxTransportFrameSize = uint64_t(128) << 20;

// Whether a header's frameSize can be the payload of a frame of its Format:
// not 0, no more than the Format's raw size and the cap, and exactly the raw
// size when the stream is not compressed.
bool isPlausibleFrameSize(const FrameHeader &header);
