#pragma once

#include "frameassembler.h"
#include "streamdecoder.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <vector>

// Transport 1: a receiver thread joins the multicast group 226.0.0.1 on the
// decoder's port and reassembles frames; the reading thread takes the newest
// complete one without waiting for the network. The stream's Format is
// accepted in the reading thread, from the Format the frame was made under.
class StreamDecoderUDP : public StreamDecoder
{
public:
    explicit StreamDecoderUDP(const Format &output);
    ~StreamDecoderUDP() override;

    bool hasNewFrame() override;
    bool waitForNewFrame(int timeout) override;

    // The receiver loop, run by the receiver thread.
    void operator()();

protected:
    const uint8_t *acquireReadBuffer(int timeout, uint32_t *size) override;
    void releaseReadBuffer() override;

private:
    // Starts the receiver for the current port; false while no port is set.
    bool startReceiver();
    void stopReceiver();

    FrameAssembler mAssembler;
    std::vector<uint8_t> mDatagram;
    uint16_t mReceiverPort = 0;
    std::atomic<bool> mStopping{false};
    int mWakeDescriptor = -1; // an eventfd that ends the receiver's wait
    boost::thread mThread;
};
