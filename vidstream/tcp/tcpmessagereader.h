#pragma once

#include "frames/frameheader.h"
#include "posixsocket.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Reads frame messages (header, payload, three trailing bytes) from a byte
// stream. Three buffers take turns: one fills, one holds the newest complete
// message, one is the reader's; a message the reader holds is never written,
// and a waiting message is replaced only by a newer complete one.
class TcpMessageReader
{
public:
    enum class Outcome
    {
        Drained,
        PeerClosed,
        LostSync,
        Failed
    };
    // Reads up to length bytes into data, without waiting.
    using ReadFunction = std::function<PosixSocket::Transfer(uint8_t *data, size_t length)>;

    // Reads everything that is waiting. LostSync: a header that is not DVX1
    // version 1 or whose frameSize cannot be a frame of its Format; the stream
    // cannot be followed any further.
    Outcome readFrom(const ReadFunction &read);

    // How many messages were completed so far.
    uint64_t completedMessages() const { return mCompleted; }
    // Whether a complete message waits or is held.
    bool hasMessage() const { return mHeld || mMessageWaiting; }
    // The header of the message take() gives.
    const FrameHeader &nextHeader() const;
    // The held message's payload, or else the newest waiting one's, now
    // held; null when there is none.
    const uint8_t *take(uint32_t *size);
    void release();

    // Forgets a message that is still coming in.
    void dropPartial();
    // Forgets the partial and the waiting message; a held one stays.
    void reset();

private:
    struct Buffer
    {
        std::vector<uint8_t> bytes = std::vector<uint8_t>(FrameHeader::headerSize + FrameHeader::trailerSize);
        uint64_t received = 0;
        FrameHeader header;
    };

    // Checks a header that has just come in and makes room for its message;
    // false when the stream cannot be followed.
    bool startMessage(Buffer &buffer);
    // Grows a full buffer towards messageSize as bytes arrive; false when
    // memory runs out (the stream cannot be followed).
    bool makeRoom(Buffer &buffer, uint64_t messageSize);
    void completeMessage();

    std::array<Buffer, 3> mBuffers;
    size_t mFilling = 0;
    size_t mWaiting = 1;
    size_t mReading = 2;
    bool mMessageWaiting = false;
    bool mHeld = false;
    uint64_t mCompleted = 0;
};
