#pragma once

#include "frames/frameheader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One UDP frame as its datagrams arrive: each fragment is copied in place
// once, and the frame is complete when every fragment has come.
class FrameAssembly
{
public:
    // Payload bytes of every datagram but a frame's last.
    static constexpr uint32_t fragmentPayload = 65477;

    // TooFarAhead: a fragment far beyond those that came (or no memory for
    // it); the frame cannot complete without the ones before it anyway.
    enum class Piece
    {
        Copied,
        Duplicate,
        Refused,
        TooFarAhead
    };

    // Starts collecting the frame of a header whose frameSize is plausible;
    // room for its bytes is made as its fragments arrive.
    void restart(const FrameHeader &header);
    void clear();

    // Whether a datagram's header belongs to the frame being collected: same
    // counter, Format, compressed byte and frameSize.
    bool belongsTo(const FrameHeader &header) const;

    // Copies the fragment at offset. It must start on a fragment boundary and
    // carry exactly that fragment's bytes, else it is refused; a fragment may
    // reach at most 16 fragments past twice the bytes already copied.
    Piece addPiece(uint32_t offset, const uint8_t *payload, size_t length);

    bool isComplete() const;
    // The header the frame was collected under (its fragmentOffset means nothing).
    const FrameHeader &header() const { return mHeader; }
    const uint8_t *data() const { return mBytes.data(); }

private:
    FrameHeader mHeader;
    bool mActive = false;
    std::vector<uint8_t> mBytes;
    std::vector<bool> mArrived; // one flag per fragment
    uint64_t mCopied = 0;
};
