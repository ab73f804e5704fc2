#pragma once

#include "posixsocket.h"
#include "streamencoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Transport 2: sends each frame as one message (header, payload, three
// trailing bytes) over one TCP connection to a listening decoder. Nothing
// waits: the connection is made in the background, and a frame that cannot go
// at once is dropped; a message the socket took only in part is finished on
// later calls before any newer frame, so the stream stays in step.
class StreamEncoderTCP : public StreamEncoder
{
public:
    explicit StreamEncoderTCP(const Format &source);
    ~StreamEncoderTCP() override;

protected:
    void send(const void *data, uint32_t length) override;

private:
    void sendFrame(const void *data, uint32_t length);
    // Starts connecting when no socket exists; false when that fails.
    bool connectToHost();
    void closeConnection();
    // Keeps the bytes of the parts past the first sent, for sendRest().
    void keepRest(const iovec *parts, size_t count, size_t sent);
    // Sends what is left of a message cut short; true when all of it has gone.
    bool sendRest();
    // Makes the socket's send buffer hold two messages, once per connection.
    void sizeSendBuffer();
    void sendingFailed();

    PosixSocket mSocket;
    std::vector<uint8_t> mRest; // the unsent end of a message cut short
    size_t mSent = 0; // bytes of mRest sent
    bool mFailureReported = false;
    bool mSendBufferSized = false; // for the current connection
};
