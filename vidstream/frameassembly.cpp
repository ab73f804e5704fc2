/*
 * Rebuilds one frame from its fragments. restart sizes the byte buffer and a one-flag-per-fragment
 * arrival map from a header, and belongsTo matches later headers against that header. addPiece
 * copies each fragment once at its offset, and isComplete reports when the copied bytes reach
 * frameSize. clear drops the frame but keeps the buffer.
 */
#include "frameassembly.h"

#include "streamformat.h"

#include <algorithm>
#include <cstring>

void FrameAssembly::restart(const FrameHeader &header)
{
    // The assembly is marked inactive before resizing, so a throwing resize leaves it inactive
    // rather than half set up.
    mActive = false;
    mHeader = header;
    // Grows only, so frames of changing sizes do not refill the buffer.
    if (mBytes.size() < header.frameSize)
        mBytes.resize(header.frameSize);
    // One flag per fragment, rounded up: were fragmentPayload 1000, a 2500-byte frame would get 3
    // flags.
    mArrived.assign((uint64_t(header.frameSize) + fragmentPayload - 1) / fragmentPayload, false);
    mCopied = 0;
    mActive = true;
}

void FrameAssembly::clear()
{
    mActive = false;
    mCopied = 0;
}

bool FrameAssembly::belongsTo(const FrameHeader &header) const
{
    return mActive && header.frameCounter == mHeader.frameCounter && header.compressed == mHeader.compressed
        && header.streamFormat() == mHeader.streamFormat() && header.frameSize == mHeader.frameSize;
}

FrameAssembly::Piece FrameAssembly::addPiece(uint32_t offset, const uint8_t *payload, size_t length)
{
    // All in 64 bits: offsets and sizes come from the network.
    const uint64_t frameSize = mHeader.frameSize;
    if (!mActive || offset % fragmentPayload != 0 || uint64_t(offset) >= frameSize)
        return Piece::Refused;
    // Every fragment is full except the last, which holds the rest: with the same payload, offset
    // 2000 of 2500 expects 500 bytes.
    const uint64_t expected = std::min<uint64_t>(frameSize - offset, fragmentPayload);
    if (length != expected)
        return Piece::Refused;
    const size_t index = offset / fragmentPayload;
    if (mArrived[index])
        return Piece::Duplicate;
    std::memcpy(mBytes.data() + offset, payload, length);
    mArrived[index] = true;
    // Duplicates return early, so mCopied counts each fragment once and equals frameSize only when
    // every flag is set.
    mCopied += length;
    return Piece::Copied;
}

bool FrameAssembly::isComplete() const
{
    return mActive && mCopied == mHeader.frameSize;
}
