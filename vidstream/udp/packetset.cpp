/*
 * Splits one frame across a set of full-size datagram buffers, each headed by the frame's header
 * with its own fragmentOffset. rebuild allocates the buffers, fill copies the payload and writes
 * the headers, and setFrameCounter rewrites them, so the counter can change after fill.
 */
#include "packetset.h"

#include "frames/streamformat.h"

#include <algorithm>
#include <cstring>

uint32_t PacketSet::countFor(uint64_t frameBytes)
{
    // Ceiling division with a floor of one: 0 bytes gives 1 datagram, and payloadSize + 1 bytes
    // gives 2.
    return uint32_t(std::max<uint64_t>(1, (frameBytes + payloadSize - 1) / payloadSize));
}

bool PacketSet::fits(const FrameHeader &header, uint32_t count) const
{
    return mDatagrams.size() == count && header.compressed == mHeader.compressed
        && header.streamFormat() == mHeader.streamFormat();
}

void PacketSet::rebuild(const FrameHeader &header, uint32_t count)
{
    mDatagrams.clear();
    mReady = false;
    mTotal = 0;
    mHeader = header;
    mDatagrams.resize(count, std::vector<uint8_t>(datagramSize, 0));
}

bool PacketSet::fill(const void *data, uint32_t length)
{
    // A set rebuilt with no datagrams, or a length above count × payloadSize, is refused.
    if (mDatagrams.empty() || uint64_t(length) > uint64_t(mDatagrams.size()) * payloadSize)
        return false;
    mTotal = length;
    const uint8_t *source = static_cast<const uint8_t *>(data);
    for (uint32_t i = 0; i < usedCount(); ++i) {
        const uint32_t payload = datagramLength(i) - FrameHeader::headerSize - FrameHeader::trailerSize;
        // An empty frame may come without a buffer: nothing to copy from it.
        if (payload > 0)
            std::memcpy(mDatagrams[i].data() + FrameHeader::headerSize, source + uint64_t(i) * payloadSize, payload);
    }
    writeHeaders();
    return true;
}

void PacketSet::setFrameCounter(uint8_t frameCounter)
{
    mHeader.frameCounter = frameCounter;
    writeHeaders();
}

void PacketSet::writeHeaders()
{
    FrameHeader piece = mHeader;
    piece.frameSize = mTotal;
    for (uint32_t i = 0; i < usedCount(); ++i) {
        piece.fragmentOffset = i * payloadSize;
        piece.write(mDatagrams[i].data());
    }
}

uint32_t PacketSet::usedCount() const
{
    return std::min<uint32_t>(countFor(mTotal), uint32_t(mDatagrams.size()));
}

uint32_t PacketSet::datagramLength(uint32_t index) const
{
    // The bytes left after index full payloads, capped at payloadSize. For example, mTotal =
    // payloadSize + 10 gives 10 for index 1.
    const uint32_t payload = std::min(mTotal - std::min(mTotal, index * payloadSize), payloadSize);
    return payload + FrameHeader::headerSize + FrameHeader::trailerSize;
}
