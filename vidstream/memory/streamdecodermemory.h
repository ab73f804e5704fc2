#pragma once

#include "memorymapping.h"
#include "streamdecoder.h"

// Transport 3: takes the newest frame from the named mapping that a writer on
// this machine fills. Nothing waits; a mapping whose writer fell silent for 2
// seconds, whose lock stays taken or whose header breaks the layout is left
// and looked up afresh.
class StreamDecoderMemory : public StreamDecoder
{
public:
    explicit StreamDecoderMemory(const Format &output);
    ~StreamDecoderMemory() override;

    bool hasNewFrame() override;
    // As hasNewFrame(), whatever the timeout.
    bool waitForNewFrame(int timeout) override;

protected:
    const uint8_t *acquireReadBuffer(int timeout, uint32_t *size) override;
    void releaseReadBuffer() override;

private:
    // Attaches to the mapping of the current port; false when there is none
    // that fits, or the one open went stale.
    bool openMapping();
    void leaveMapping(const char *reason);

    MemoryMapping mMapping;
    const uint8_t *mHeldPayload = nullptr; // the slot the reader holds, until released
    uint32_t mHeldLength = 0;
    bool mProblemReported = false;
};
