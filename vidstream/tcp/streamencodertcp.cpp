#include "streamencodertcp.h"

#include "streamlog.h"

#include <poll.h>

#include <algorithm>
#include <climits>

namespace {

constexpr uint32_t envelope = FrameHeader::headerSize + FrameHeader::trailerSize;

} // namespace

StreamEncoderTCP::StreamEncoderTCP(const Format &source)
    : StreamEncoder(source)
{
}

StreamEncoderTCP::~StreamEncoderTCP() = default;

void StreamEncoderTCP::send(const void *data, uint32_t length)
{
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
    const short events = mSocket.waitFor(POLLOUT, 0);
    if (events & (POLLERR | POLLHUP | POLLNVAL)) {
        closeConnection();
        return;
    }
    if (!(events & POLLOUT) || !sendRest())
        return;

    // Header, the caller's pixels and the trailer leave in one call, without
    // copying the frame; only what the socket did not take is kept.
    uint8_t header[FrameHeader::headerSize];
    frameHeader(length).write(header);
    static const uint8_t trailer[FrameHeader::trailerSize] = {};
    const iovec parts[] = {
        {header, sizeof header}, {const_cast<void *>(data), length}, {const_cast<uint8_t *>(trailer), sizeof trailer}};
    const PosixSocket::Transfer sent = mSocket.sendParts(parts, 3);
    switch (sent.status) {
    case PosixSocket::Transfer::Moved:
        keepRest(parts, 3, sent.bytes);
        mFailureReported = false;
        if (mRest.empty())
            sizeSendBuffer();
        break;
    case PosixSocket::Transfer::WouldBlock:
        // None of it went: the frame is dropped.
        break;
    case PosixSocket::Transfer::Closed:
    case PosixSocket::Transfer::Failed:
        sendingFailed();
        break;
    }
}

void StreamEncoderTCP::keepRest(const iovec *parts, size_t count, size_t sent)
{
    mRest.clear();
    mSent = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t skip = std::min(sent, parts[i].iov_len);
        sent -= skip;
        const uint8_t *part = static_cast<const uint8_t *>(parts[i].iov_base);
        mRest.insert(mRest.end(), part + skip, part + parts[i].iov_len);
    }
}

void StreamEncoderTCP::sizeSendBuffer()
{
    // Room for two messages, so the socket can take a frame while one is on
    // its way; given once a whole message has gone. Sized before the first
    // bytes flow, the connection moves a frame in many small pieces and a
    // loopback frame costs about a quarter more.
    if (mSendBufferSized)
        return;
    const uint64_t bytes = 2 * (uint64_t(mDestByteSize) + envelope);
    mSendBufferSized = mSocket.setSendBufferSize(int(std::min<uint64_t>(bytes, INT_MAX)));
}

bool StreamEncoderTCP::sendRest()
{
    while (mSent < mRest.size()) {
        const PosixSocket::Transfer sent = mSocket.send(mRest.data() + mSent, mRest.size() - mSent);
        switch (sent.status) {
        case PosixSocket::Transfer::Moved:
            mSent += sent.bytes;
            break;
        case PosixSocket::Transfer::WouldBlock:
            return false;
        case PosixSocket::Transfer::Closed:
        case PosixSocket::Transfer::Failed:
            sendingFailed();
            return false;
        }
    }
    if (!mRest.empty())
        sizeSendBuffer();
    return true;
}

void StreamEncoderTCP::sendingFailed()
{
    if (!mFailureReported)
        logWarning(boost::format("TCP: sending to %1%:%2% failed: %3%") % mHost % mPort % PosixSocket::errorText());
    mFailureReported = true;
    closeConnection();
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
    PosixSocket socket = PosixSocket::openTcp();
    if (!socket.isOpen() || !socket.setNonBlocking() || !socket.startConnect(address)) {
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
    mRest.clear();
    mSent = 0;
    mSendBufferSized = false;
}
