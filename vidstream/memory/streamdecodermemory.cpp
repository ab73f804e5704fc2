/*
 * Reads frames for the decoder from the shared mapping of the current port without copying them.
 * acquireReadBuffer takes the slot at the read index and hands out its payload, which stays held
 * until releaseReadBuffer gives it back. openMapping attaches on demand at each call, and a
 * mapping that is cut short, goes stale or fails a lock-taking access is left. mProblemReported
 * limits each run of problems to one warning until a frame is accepted again.
 */
#include "streamdecodermemory.h"

#include "frames/streamformat.h"
#include "streamlog.h"

#include <boost/thread/lock_guard.hpp>

StreamDecoderMemory::StreamDecoderMemory(const Format &output)
    : StreamDecoder(output)
{
}

StreamDecoderMemory::~StreamDecoderMemory()
{
    // Gives back a held slot so the writer is not kept out of it once this reader is gone.
    releaseReadBuffer();
}

bool StreamDecoderMemory::openMapping()
{
    uint16_t port = 0;
    // currentPort is given a callback that closes the mapping; when it returns false, no mapping
    // is used.
    if (!currentPort(&port, [this] { mMapping.close(); }))
        return false;
    if (mMapping.isOpen()) {
        if (!mMapping.isWhole()) {
            leaveMapping(MemoryMapping::problemOf(MemoryMapping::Access::Truncated));
            return false;
        }
        if (!mMapping.isStale())
            return true;
        leaveMapping("its writer has been silent for 2 seconds");
        return false;
    }
    const std::string name = MemoryMapping::nameFor(port);
    switch (mMapping.open(name)) {
    case MemoryMapping::Opened::Attached:
        // Adaptive decoders take any capacity; others need frames of exactly mOutputByteSize
        // bytes.
        if (mAdaptive || mMapping.layout().capacity == mOutputByteSize)
            return true;
        if (!mProblemReported)
            logWarning(boost::format("shared memory: %1% holds frames of %2% bytes, not %3%") % name
                       % mMapping.layout().capacity % mOutputByteSize);
        mProblemReported = true;
        mMapping.close();
        return false;
    case MemoryMapping::Opened::Corrupt:
        if (!mProblemReported)
            logWarning(boost::format("shared memory: %1% has a damaged header") % name);
        mProblemReported = true;
        return false;
    // No mapping is normal while no writer runs, so it is not reported.
    case MemoryMapping::Opened::Missing:
        break;
    }
    return false;
}

void StreamDecoderMemory::leaveMapping(const char *reason)
{
    if (!mProblemReported)
        logWarning(boost::format("shared memory: leaving the mapping: %1%") % reason);
    mProblemReported = true;
    mMapping.close();
}

bool StreamDecoderMemory::hasNewFrame()
{
    if (mHeldPayload)
        return true;
    return openMapping() && mMapping.hasFrame();
}

bool StreamDecoderMemory::waitForNewFrame(int)
{
    return hasNewFrame();
}

const uint8_t *StreamDecoderMemory::acquireReadBuffer(int, uint32_t *size)
{
    // The held slot stays the caller's until it is released.
    if (mHeldPayload) {
        *size = mHeldLength;
        return mHeldPayload;
    }
    *size = 0;
    if (!openMapping())
        return nullptr;
    const uint8_t *payload = nullptr;
    uint32_t length = 0;
    uint32_t frameCounter = 0;
    const MemoryMapping::Access taken = mMapping.takeFrame(&payload, &length, &frameCounter);
    if (taken != MemoryMapping::Access::Done) {
        // Nothing means no frame is ready; any other result leaves the mapping, so a later call
        // looks it up afresh.
        if (taken != MemoryMapping::Access::Nothing)
            leaveMapping(MemoryMapping::problemOf(taken));
        return nullptr;
    }
    const MemoryMapping::Layout &layout = mMapping.layout();
    if (!isAcceptedStream(layout.format, layout.compressed))
        updateFormat(layout.format, layout.compressed);
    if (!mAccepted) {
        // A frame in a format this decoder does not accept is given back at once, so the slot is
        // not left held.
        mMapping.releaseFrame();
        return nullptr;
    }
    mProblemReported = false;
    // Only the low 8 bits of the writer's counter are kept: counter 300 gives 44.
    mFrameNumber = uint8_t(frameCounter);
    mHeldPayload = payload;
    mHeldLength = length;
    *size = length;
    return payload;
}

void StreamDecoderMemory::releaseReadBuffer()
{
    if (!mHeldPayload)
        return;
    // Cleared before releasing, so the pointer into the slot is not used again, whatever
    // releaseFrame returns.
    mHeldPayload = nullptr;
    mHeldLength = 0;
    const MemoryMapping::Access released = mMapping.releaseFrame();
    if (released != MemoryMapping::Access::Done && released != MemoryMapping::Access::Nothing)
        leaveMapping(MemoryMapping::problemOf(released));
}
