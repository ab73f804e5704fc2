/*
 * Rejects a header whose frameSize cannot be its Format's payload; only compressed frames may be
 * smaller than raw.
 */
#include "framelimits.h"

#include "streamformat.h"

#include <algorithm>

bool isPlausibleFrameSize(const FrameHeader &header)
{
    const uint64_t rawSize = frameByteSize(header.streamFormat());
    if (header.frameSize == 0 || header.frameSize > std::min(rawSize, maxTransportFrameSize))
        return false;
    return header.compressed != 0 || header.frameSize == rawSize;
}
