/*
 * Sends each encoded frame over one non-blocking TCP connection as a message: FrameHeader,
 * payload, then a zeroed trailer. send() drops the connection when the address or Format changed,
 * and connectToHost() opens a new one on demand. sendFrame() first finishes any message cut short,
 * then builds the next one in mMessage. mSent counts the bytes of mMessage already sent; setting
 * it to the message's size marks nothing pending. Nothing here waits: a frame that cannot go at
 * once is dropped.
 */
#include "streamencodertcp.h"

#include "streamlog.h"

#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The bytes each message adds around its payload.
constexpr uint32_t envelope = FrameHeader::headerSize + FrameHeader::trailerSize;

} // namespace

StreamEncoderTCP::StreamEncoderTCP(const Format &source)
    : StreamEncoder(source)
{
}

StreamEncoderTCP::~StreamEncoderTCP() = default;

void StreamEncoderTCP::send(const void *data, uint32_t length)
{
    // The change flags are consumed here because send() runs under mMutex, the lock the setters
    // take.
    if (mAddressChanged || mFormatChanged) {
        closeConnection();
        mAddressChanged = false;
        mFormatChanged = false;
    }
    sendFrame(data, length);
    // Once per frame, sent or dropped.
    ++mFrameCounter;
}

void StreamEncoderTCP::sendFrame(const void *data, uint32_t length)
{
    if (!connectToHost())
        return;
    // A zero time-out only checks whether the socket takes bytes now; while the connection is
    // still being made it is not writable, and the frame is dropped.
    const short events = mSocket.waitFor(POLLOUT, 0);
    if (events & (POLLERR | POLLHUP | POLLNVAL)) {
        closeConnection();
        return;
    }
    // A message cut short is finished first; when it still cannot complete, this frame is dropped,
    // so two messages never interleave on the stream.
    if (!(events & POLLOUT) || !sendRest())
        return;

    // Example: a 1000-byte payload makes a message of 1000 + headerSize + trailerSize bytes,
    // header first and trailer zeroed.
    mMessage.resize(size_t(length) + envelope);
    frameHeader(length).write(mMessage.data());
    std::memcpy(mMessage.data() + FrameHeader::headerSize, data, length);
    std::fill(mMessage.end() - FrameHeader::trailerSize, mMessage.end(), 0);
    mSent = 0;
    // Failures are logged once, until a message goes out whole again.
    if (sendRest())
        mFailureReported = false;
}

bool StreamEncoderTCP::sendRest()
{
    while (mSent < mMessage.size()) {
        const PosixSocket::Transfer sent = mSocket.send(mMessage.data() + mSent, mMessage.size() - mSent);
        switch (sent.status) {
        case PosixSocket::Transfer::Moved:
            mSent += sent.bytes;
            break;
        case PosixSocket::Transfer::WouldBlock:
            // A message none of which went is dropped; one cut short waits.
            if (mSent == 0)
                mSent = mMessage.size();
            return false;
        case PosixSocket::Transfer::Closed:
        case PosixSocket::Transfer::Failed:
            if (!mFailureReported)
                logWarning(boost::format("TCP: sending to %1%:%2% failed: %3%") % mHost % mPort
                           % PosixSocket::errorText());
            mFailureReported = true;
            closeConnection();
            return false;
        }
    }
    return true;
}

bool StreamEncoderTCP::connectToHost()
{
    if (mSocket.isOpen())
        return true;
    sockaddr_in address{};
    if (!PosixSocket::resolve(mHost, mPort, &address)) {
        if (!mFailureReported)
            logWarning(boost::format("TCP: cannot resolve %1%") % mHost);
        mFailureReported = true;
        return false;
    }
    // Room for two messages, so the socket can take a frame while one is on its way.
    const uint64_t sendBuffer = 2 * uint64_t(mDestByteSize) + 2 * envelope;
    PosixSocket socket = PosixSocket::openTcp();
    // INT_MAX caps the size to what the option takes. startConnect succeeds also while the
    // connection is under way, so mSocket can be open before it is connected.
    if (!socket.isOpen() || !socket.setSendBufferSize(int(std::min<uint64_t>(sendBuffer, INT_MAX)))
        || !socket.setNonBlocking() || !socket.startConnect(address)) {
        if (!mFailureReported)
            logWarning(boost::format("TCP: cannot connect to %1%:%2%: %3%") % mHost % mPort % PosixSocket::errorText());
        mFailureReported = true;
        return false;
    }
    mSocket = std::move(socket);
    return true;
}

void StreamEncoderTCP::closeConnection()
{
    // A message cut short dies with its connection.
    mSocket.close();
    // mSent equal to the size means no bytes are pending, so the next sendFrame starts a fresh
    // message.
    mSent = mMessage.size();
}
