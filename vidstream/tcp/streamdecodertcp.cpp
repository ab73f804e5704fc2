#include "streamdecodertcp.h"

#include "streamlog.h"

#include <boost/thread/lock_guard.hpp>

#include <poll.h>

#include <algorithm>
#include <climits>

namespace {

constexpr uint64_t envelope = FrameHeader::headerSize + FrameHeader::trailerSize;

} // namespace

StreamDecoderTCP::StreamDecoderTCP(const Format &output)
    : StreamDecoder(output)
{
}

StreamDecoderTCP::~StreamDecoderTCP() = default;

bool StreamDecoderTCP::listenForSender()
{
    uint16_t port = 0;
    if (!currentPort(&port, [this] {
            closeConnections();
            mReader.reset();
        }))
        return false;
    if (mListener.isOpen())
        return true;
    PosixSocket listener = PosixSocket::openTcp();
    if (!listener.isOpen() || !listener.setReuseAddress() || !listener.setNonBlocking() || !listener.bindAny(port)
        || !listener.listenForConnections()) {
        if (!mListenFailureReported)
            logWarning(boost::format("TCP: cannot listen on port %1%: %2%") % port % PosixSocket::errorText());
        mListenFailureReported = true;
        closeConnections();
        return false;
    }
    mListenFailureReported = false;
    mListener = std::move(listener);
    return true;
}

void StreamDecoderTCP::receive(int timeout)
{
    // One deadline for the whole call: it ends by its time-out however often
    // senders knock.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout, 0));
    for (;;) {
        int remaining = -1;
        if (timeout >= 0)
            remaining = int(
                std::max<Clock::rep>(0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
        pollfd watched[2] = {{mListener.descriptor(), POLLIN, 0}, {mConnection.descriptor(), POLLIN, 0}};
        if (::poll(watched, mConnection.isOpen() ? 2 : 1, remaining) <= 0)
            return;
        // A closed or failed connection shows when it is read. A message
        // under way is read on as its bytes arrive, until the time-out, so
        // the wait ends with the frame rather than with its first bytes.
        if (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            readMessages();
            if (mReader.hasMessage() || !mConnection.isOpen() || remaining == 0)
                return;
            continue;
        }
        if (watched[0].revents & (POLLERR | POLLNVAL)) {
            closeConnections();
            return;
        }
        if (watched[0].revents & POLLIN)
            acceptSender();
        if (remaining == 0)
            return;
    }
}

void StreamDecoderTCP::acceptSender()
{
    PosixSocket newcomer = mListener.acceptConnection();
    // One sender at a time: a second one is closed at once, unless the first
    // has stalled and holds the place for nothing.
    if (mConnection.isOpen() && Clock::now() - mLastMessage >= stallLimit) {
        logWarning(boost::format("TCP: dropping a sender that sent no complete frame for %1% seconds")
                   % std::chrono::duration_cast<std::chrono::seconds>(stallLimit).count());
        closeConnection();
    }
    if (!mConnection.isOpen() && newcomer.setNonBlocking()) {
        mConnection = std::move(newcomer);
        mLastMessage = Clock::now();
        mReceiveBufferFrameSize = 0;
    }
}

void StreamDecoderTCP::readMessages()
{
    const uint64_t completed = mReader.completedMessages();
    const TcpMessageReader::Outcome outcome =
        mReader.readFrom([this](uint8_t *data, size_t length) { return mConnection.receive(data, length); });
    if (mReader.completedMessages() != completed) {
        mLastMessage = Clock::now();
        sizeReceiveBuffer(mReader.nextHeader().frameSize);
    }
    switch (outcome) {
    case TcpMessageReader::Outcome::Drained:
        break;
    case TcpMessageReader::Outcome::PeerClosed:
        logWarning(boost::format("TCP: SOCKET CLOSED"));
        closeConnections();
        break;
    case TcpMessageReader::Outcome::LostSync:
        logWarning(boost::format("TCP: LOST SYNC"));
        closeConnection();
        break;
    case TcpMessageReader::Outcome::Failed:
        logWarning(boost::format("TCP: receiving failed: %1%") % PosixSocket::errorText());
        closeConnection();
        break;
    }
}

void StreamDecoderTCP::sizeReceiveBuffer(uint32_t frameSize)
{
    // Room for two messages, as the sender has, once the stream's frame size
    // is known: a frame then moves in a few large reads. Left to the system's
    // autotuning the window opens slowly and a frame costs about twice as much.
    if (frameSize <= mReceiveBufferFrameSize)
        return;
    const uint64_t bytes = 2 * (uint64_t(frameSize) + envelope);
    if (mConnection.setReceiveBufferSize(int(std::min<uint64_t>(bytes, INT_MAX))))
        mReceiveBufferFrameSize = frameSize;
}

void StreamDecoderTCP::closeConnection()
{
    mConnection.close();
    mReader.dropPartial();
}

void StreamDecoderTCP::closeConnections()
{
    // A complete message that came before the close is still handed out.
    closeConnection();
    mListener.close();
}

bool StreamDecoderTCP::hasNewFrame()
{
    return waitForNewFrame(0);
}

bool StreamDecoderTCP::waitForNewFrame(int timeout)
{
    if (!listenForSender())
        return false;
    // Drain what came meanwhile even with a frame in hand: the newest wins.
    receive(mReader.hasMessage() ? 0 : timeout);
    if (!mReader.hasMessage())
        return false;
    mFrameNumber = mReader.nextHeader().frameCounter;
    return true;
}

const uint8_t *StreamDecoderTCP::acquireReadBuffer(int timeout, uint32_t *size)
{
    *size = 0;
    if (!waitForNewFrame(timeout))
        return nullptr;
    const FrameHeader header = mReader.nextHeader();
    if (!isAcceptedStream(header.streamFormat(), header.compressed))
        updateFormat(header.streamFormat(), header.compressed);
    const uint8_t *payload = mReader.take(size);
    if (!mAccepted) {
        mReader.release();
        *size = 0;
        return nullptr;
    }
    mFrameNumber = header.frameCounter;
    return payload;
}

void StreamDecoderTCP::releaseReadBuffer()
{
    mReader.release();
}
