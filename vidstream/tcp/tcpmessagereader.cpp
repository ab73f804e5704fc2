#include "tcpmessagereader.h"

#include "frames/framelimits.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

constexpr uint64_t envelope = FrameHeader::headerSize + FrameHeader::trailerSize;
// A message's buffer grows by at least this much, at most doubling, as its
// bytes arrive: a header claiming a large frame costs nothing until they come.
constexpr uint64_t growthStep = 64 * 1024;

} // namespace

TcpMessageReader::Outcome TcpMessageReader::readFrom(const ReadFunction &read)
{
    for (;;) {
        Buffer &buffer = mBuffers[mFilling];
        const uint64_t messageSize = buffer.received < envelope ? envelope : buffer.header.frameSize + envelope;
        if (!makeRoom(buffer, messageSize))
            return Outcome::LostSync;
        const uint64_t room = std::min<uint64_t>(messageSize, buffer.bytes.size()) - buffer.received;
        const PosixSocket::Transfer transfer = read(buffer.bytes.data() + buffer.received, size_t(room));
        switch (transfer.status) {
        case PosixSocket::Transfer::WouldBlock:
            return Outcome::Drained;
        case PosixSocket::Transfer::Closed:
            return Outcome::PeerClosed;
        case PosixSocket::Transfer::Failed:
            return Outcome::Failed;
        case PosixSocket::Transfer::Moved:
            break;
        }
        const bool hadHeader = buffer.received >= envelope;
        buffer.received += transfer.bytes;
        if (buffer.received < envelope)
            continue;
        if (!hadHeader && !startMessage(buffer))
            return Outcome::LostSync;
        if (buffer.received == buffer.header.frameSize + envelope && buffer.header.frameSize != 0)
            completeMessage();
    }
}

bool TcpMessageReader::startMessage(Buffer &buffer)
{
    FrameHeader &header = buffer.header;
    const bool valid = header.read(buffer.bytes.data(), buffer.received);
    // A message without payload is read and passed over.
    if (valid && header.frameSize == 0) {
        buffer.received = 0;
        return true;
    }
    if (!valid || !isPlausibleFrameSize(header)) {
        buffer.received = 0;
        return false;
    }
    // A buffer far larger than this message (the stream's frames shrank)
    // gives its memory back.
    if (buffer.bytes.capacity() > 2 * (header.frameSize + envelope) + growthStep) {
        buffer.bytes.resize(envelope);
        buffer.bytes.shrink_to_fit();
    }
    return true;
}

bool TcpMessageReader::makeRoom(Buffer &buffer, uint64_t messageSize)
{
    if (buffer.received < buffer.bytes.size() || buffer.bytes.size() >= messageSize)
        return true;
    try {
        buffer.bytes.resize(
            size_t(std::min(messageSize, std::max<uint64_t>(2 * buffer.bytes.size(), buffer.received + growthStep))));
    } catch (const std::bad_alloc &) {
        buffer.received = 0;
        return false;
    }
    return true;
}

void TcpMessageReader::completeMessage()
{
    std::swap(mFilling, mWaiting);
    mMessageWaiting = true;
    mBuffers[mFilling].received = 0;
    ++mCompleted;
}

const FrameHeader &TcpMessageReader::nextHeader() const
{
    return mBuffers[mHeld ? mReading : mWaiting].header;
}

const uint8_t *TcpMessageReader::take(uint32_t *size)
{
    *size = 0;
    if (!mHeld) {
        if (!mMessageWaiting)
            return nullptr;
        std::swap(mReading, mWaiting);
        mMessageWaiting = false;
        mHeld = true;
    }
    const Buffer &held = mBuffers[mReading];
    *size = held.header.frameSize;
    return held.bytes.data() + FrameHeader::headerSize;
}

void TcpMessageReader::release()
{
    mHeld = false;
    // The buffer just read is the one the caches hold: unless a message
    // waits in the other, the next message to complete leaves its filling
    // buffer for this one, so a reader that keeps up uses two buffers, not three.
    if (!mMessageWaiting)
        std::swap(mReading, mWaiting);
}

void TcpMessageReader::dropPartial()
{
    mBuffers[mFilling].received = 0;
}

void TcpMessageReader::reset()
{
    dropPartial();
    mMessageWaiting = false;
}
