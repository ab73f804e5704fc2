#include "frameassembly.h"

#include "frames/streamformat.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// How far past twice the bytes already copied a fragment may reach: room for
// a frame is made as its fragments arrive, so a datagram that claims a large
// frame costs little until the frame's bytes come.
constexpr uint64_t reachAhead = 16 * uint64_t(FrameAssembly::fragmentPayload);

} // namespace

void FrameAssembly::restart(const FrameHeader &header)
{
    mActive = false;
    mHeader = header;
    // The buffer keeps its size from frame to frame (its bytes are not filled
    // again), unless it is far larger than this frame needs.
    if (mBytes.capacity() > 2 * uint64_t(header.frameSize) + reachAhead)
        std::vector<uint8_t>().swap(mBytes);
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
    const uint64_t expected = std::min<uint64_t>(frameSize - offset, fragmentPayload);
    if (length != expected)
        return Piece::Refused;
    const size_t index = offset / fragmentPayload;
    if (mArrived[index])
        return Piece::Duplicate;
    const uint64_t end = offset + expected;
    if (end > mBytes.size()) {
        if (end > 2 * mCopied + reachAhead)
            return Piece::TooFarAhead;
        try {
            mBytes.resize(size_t(std::min(frameSize, std::max<uint64_t>(end, 2 * mBytes.size()))));
        } catch (const std::bad_alloc &) {
            return Piece::TooFarAhead;
        }
    }
    std::memcpy(mBytes.data() + offset, payload, length);
    mArrived[index] = true;
    mCopied += length;
    return Piece::Copied;
}

bool FrameAssembly::isComplete() const
{
    return mActive && mCopied == mHeader.frameSize;
}
