/*
 * Writes each frame into the shared mapping named after the destination port, opening or making it
 * on demand. send closes the mapping when the address or format changed, so openMapping then finds
 * or makes one with the new layout. A write that fails with Timeout, Violation or Truncated
 * replaces the mapping and removes its name. An existing mapping is joined only when its format,
 * capacity and compression all match.
 */
#include "streamencodermemory.h"

#include "frames/streamformat.h"
#include "streamlog.h"

StreamEncoderMemory::StreamEncoderMemory(const Format &source)
    : StreamEncoder(source)
{
}

StreamEncoderMemory::~StreamEncoderMemory() = default;

void StreamEncoderMemory::send(const void *data, uint32_t length)
{
    if (mAddressChanged || mFormatChanged) {
        mMapping.close();
        mAddressChanged = false;
        mFormatChanged = false;
    }
    if (openMapping()) {
        const MemoryMapping::Access written = mMapping.writeFrame(data, length, mFrameCounter);
        // Nothing, from a frame longer than capacity, drops just that frame and keeps the mapping.
        if (written != MemoryMapping::Access::Done && written != MemoryMapping::Access::Nothing)
            replaceMapping(MemoryMapping::problemOf(written));
    }
    // Once per frame, written or dropped.
    ++mFrameCounter;
}

bool StreamEncoderMemory::openMapping()
{
    // A mapping stays in use as long as the port is unchanged.
    if (mMapping.isOpen() && mMappingPort == mPort)
        return true;
    mMapping.close();
    mMappingPort = mPort;
    // With mDestByteSize zero no mapping is made, so every frame is dropped.
    if (mDestByteSize == 0)
        return false;
    const std::string name = MemoryMapping::nameFor(mPort);
    const MemoryMapping::Layout layout{mDestFormat, mDestByteSize, uint16_t(mCompress)};
    // Open, else make; a second round covers a writer that made it meanwhile.
    for (int round = 0; round < 2; ++round) {
        // Example: in round 0 no mapping is found, and create fails because another writer made it
        // meanwhile; round 1 then opens it and attaches.
        switch (mMapping.open(name)) {
        case MemoryMapping::Opened::Attached: {
            const MemoryMapping::Layout &found = mMapping.layout();
            if (found.format == layout.format && found.capacity == layout.capacity
                && found.compressed == layout.compressed) {
                mRefusalReported = false;
                // Touching the writer time under the lock shows the lock can be taken, and it
                // keeps readers from taking the mapping as stale before the first frame.
                const MemoryMapping::Access touched = mMapping.touchWriterTime();
                if (touched == MemoryMapping::Access::Done)
                    return true;
                replaceMapping(MemoryMapping::problemOf(touched));
                // continue skips create, so the next round opens the name replaceMapping just
                // removed, finds it Missing and makes a new one; after the second round it returns
                // false.
                continue;
            }
            if (!mMapping.isAbandoned()) {
                if (!mRefusalReported)
                    logWarning(boost::format("shared memory: %1% carries other frames for another writer; "
                                             "frames are dropped")
                               % name);
                mRefusalReported = true;
                mMapping.close();
                return false;
            }
            // replaceMapping closes the mapping and removes the name, and the break reaches create
            // below.
            replaceMapping("it carries other frames and its writer has gone");
            break;
        }
        case MemoryMapping::Opened::Corrupt:
            // The damaged name is removed first so that create_only can take it.
            MemoryMapping::remove(name);
            logWarning(boost::format("shared memory: replacing %1%: its header is damaged") % name);
            break;
        case MemoryMapping::Opened::Missing:
            break;
        }
        if (mMapping.create(name, layout))
            return true;
    }
    return false;
}

void StreamEncoderMemory::replaceMapping(const char *reason)
{
    // Uses mMappingPort, the port openMapping opened the mapping for; the name is removed even
    // when another process made it.
    const std::string name = MemoryMapping::nameFor(mMappingPort);
    logWarning(boost::format("shared memory: replacing %1%: %2%") % name % reason);
    mMapping.close();
    MemoryMapping::remove(name);
}
