#pragma once

#include "streamdecoder.h"

#include <cstdint>
#include <vector>

// A transport fed by the test with whole messages (header, payload, three
// trailing bytes); the newest message waits until the reader takes it, and
// the payload size is what the message carries.
class FakeDecoder : public StreamDecoder
{
public:
    using StreamDecoder::StreamDecoder;

    void receive(std::vector<uint8_t> message);
    int releases() const { return mReleases; }
    bool holdsFrame() const { return mHeld; }
    // Makes the next acquire throw, as an allocation failure would.
    void failNextAcquire() { mFailNextAcquire = true; }

    bool hasNewFrame() override;
    bool waitForNewFrame(int timeout) override;

protected:
    const uint8_t *acquireReadBuffer(int timeout, uint32_t *size) override;
    void releaseReadBuffer() override;

private:
    std::vector<uint8_t> mWaiting;
    std::vector<uint8_t> mHeldMessage;
    bool mHeld = false;
    int mReleases = 0;
    bool mFailNextAcquire = false;
};
