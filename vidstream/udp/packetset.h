#pragma once

#include "frames/frameheader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The datagrams of one UDP frame, each a full-size buffer made when the Format
// or the compress setting changes; per frame only the headers (20 bytes a
// datagram) and the payload are written.
class PacketSet
{
public:
    static constexpr uint32_t datagramSize = 65500;
    static constexpr uint32_t payloadSize = datagramSize - FrameHeader::headerSize - FrameHeader::trailerSize;

    // Datagrams needed for frames of up to frameBytes payload bytes; at least
    // one, so that a frame without payload still sends its header.
    static uint32_t countFor(uint64_t frameBytes);

    // Whether the set was built with these headers and this many datagrams.
    bool fits(const FrameHeader &header, uint32_t count) const;
    // Gives the set count datagrams for frames under header (datagram i at
    // fragmentOffset i x payloadSize); throws std::bad_alloc when memory runs out.
    void rebuild(const FrameHeader &header, uint32_t count);
    // Copies a frame of length bytes into the datagrams and heads them with
    // its frameSize; false when it does not fit.
    bool fill(const void *data, uint32_t length);
    // Writes the counter into the headers of the datagrams the frame uses.
    void setFrameCounter(uint8_t frameCounter);

    // Datagrams that carry the current frame: 1 for an empty frame.
    uint32_t usedCount() const;
    const uint8_t *datagram(uint32_t index) const { return mDatagrams[index].data(); }
    // Bytes to send of datagram index: its payload plus 23.
    uint32_t datagramLength(uint32_t index) const;

    bool isReady() const { return mReady; }
    void setReady(bool ready) { mReady = ready; }

private:
    void writeHeaders();

    std::vector<std::vector<uint8_t>> mDatagrams;
    FrameHeader mHeader; // as built, with the counter of the current frame
    uint32_t mTotal = 0;
    bool mReady = false;
};
