#pragma once

#include "posixsocket.h"
#include "streamdecoder.h"
#include "tcpmessagereader.h"

#include <chrono>

// Transport 2: listens on the decoder's port, takes one sender at a time and
// reads its messages in the reading thread; the caller gets the newest
// complete frame. Only the wait for readiness blocks, never past its
// time-out. A sender that sent no complete frame for a few seconds gives its
// place to the next one that connects.
class StreamDecoderTCP : public StreamDecoder
{
public:
    explicit StreamDecoderTCP(const Format &output);
    ~StreamDecoderTCP() override;

    bool hasNewFrame() override;
    bool waitForNewFrame(int timeout) override;

protected:
    const uint8_t *acquireReadBuffer(int timeout, uint32_t *size) override;
    void releaseReadBuffer() override;

private:
    // Listens on the current port; false while no port is set or it fails.
    bool listenForSender();
    // Waits up to timeout milliseconds (-1 for ever) and reads what came.
    void receive(int timeout);
    // Takes a sender that connects, or closes it when one is served.
    void acceptSender();
    void readMessages();
    // Makes the connection's receive buffer hold two frames of the stream.
    void sizeReceiveBuffer(uint32_t frameSize);
    void closeConnection();
    void closeConnections();

    PosixSocket mListener;
    PosixSocket mConnection;
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration stallLimit = std::chrono::seconds(3);

    TcpMessageReader mReader;
    Clock::time_point mLastMessage; // when the sender connected or last completed a message
    uint32_t mReceiveBufferFrameSize = 0; // the frame size the connection's buffer was sized for
    bool mListenFailureReported = false;
};
