/*
 * Receives multicast datagrams on a background thread and serves complete frames to the decoder's
 * reading thread through a FrameAssembler. startReceiver launches the thread once a port is known,
 * and stopReceiver wakes it through an eventfd and joins it. The receiver loop polls the socket
 * and the eventfd together, feeds every ready datagram to the assembler, and turns receiving off
 * when it ends. The reading side waits for or takes the newest frame, updates the accepted Format
 * from its header and releases it after use.
 */
#include "streamdecoderudp.h"

#include "posixsocket.h"
#include "streamlog.h"

#include <boost/thread/lock_guard.hpp>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <exception>

namespace {

constexpr const char *multicastGroup = "226.0.0.1";
constexpr int socketReceiveBuffer = 4 * 1024 * 1024;
// Above the largest UDP payload, so no datagram is ever cut.
constexpr size_t datagramBuffer = 65536;

} // namespace

StreamDecoderUDP::StreamDecoderUDP(const Format &output)
    : StreamDecoder(output)
    , mDatagram(datagramBuffer)
    , mWakeDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

StreamDecoderUDP::~StreamDecoderUDP()
{
    stopReceiver();
    if (mWakeDescriptor >= 0)
        ::close(mWakeDescriptor);
}

bool StreamDecoderUDP::startReceiver()
{
    uint16_t port = 0;
    if (!currentPort(&port, [this] {
            stopReceiver();
            mAssembler.reset();
        }))
        return false;
    if (!mThread.joinable()) {
        uint64_t pending = 0;
        // Empties any wake left from an earlier stop; a readable eventfd would otherwise keep
        // every poll returning at once.
        while (::read(mWakeDescriptor, &pending, sizeof pending) > 0) {
        }
        mStopping = false;
        mReceiverPort = port;
        // Set before the thread starts, so the thread's own setReceiving(false) on failure or exit
        // is never overwritten afterwards.
        mAssembler.setReceiving(true);
        mThread = boost::thread([this] { (*this)(); });
    }
    return true;
}

void StreamDecoderUDP::stopReceiver()
{
    if (!mThread.joinable())
        return;
    mStopping = true;
    const uint64_t wake = 1;
    if (::write(mWakeDescriptor, &wake, sizeof wake) < 0)
        logWarning(boost::format("UDP: cannot wake the receiver: %1%") % PosixSocket::errorText());
    mThread.join();
}

void StreamDecoderUDP::operator()()
{
    in_addr group{};
    ::inet_pton(AF_INET, multicastGroup, &group);
    PosixSocket socket = PosixSocket::openUdp();
    if (!socket.isOpen() || !socket.setNonBlocking() || !socket.setReuseAddress()
        || !socket.setReceiveBufferSize(socketReceiveBuffer) || !socket.bindAny(mReceiverPort)
        || !socket.joinMulticastGroup(group)) {
        logWarning(boost::format("UDP: cannot receive from %1%:%2%: %3%") % multicastGroup % mReceiverPort
                   % PosixSocket::errorText());
        mAssembler.setReceiving(false);
        return;
    }
    while (!mStopping) {
        pollfd watched[2] = {{socket.descriptor(), POLLIN, 0}, {mWakeDescriptor, POLLIN, 0}};
        // The time-out only guards against a wake that cannot be written.
        if (::poll(watched, 2, 100) <= 0 || !(watched[0].revents & POLLIN))
            continue;
        try {
            // Reads until the non-blocking socket has nothing more, so one poll handles a whole
            // burst of datagrams.
            for (;;) {
                const PosixSocket::Transfer received = socket.receiveDatagram(mDatagram.data(), mDatagram.size());
                if (received.status != PosixSocket::Transfer::Moved || mStopping)
                    break;
                mAssembler.addDatagram(mDatagram.data(), received.bytes);
            }
        } catch (const std::exception &error) {
            logWarning(boost::format("UDP-DEC: thread exception: %1%") % error.what());
        }
    }
    mAssembler.setReceiving(false);
}

bool StreamDecoderUDP::hasNewFrame()
{
    return waitForNewFrame(0);
}

bool StreamDecoderUDP::waitForNewFrame(int timeout)
{
    uint8_t frameCounter = 0;
    if (!startReceiver() || !mAssembler.waitForFrame(timeout, &frameCounter))
        return false;
    mFrameNumber = frameCounter;
    return true;
}

const uint8_t *StreamDecoderUDP::acquireReadBuffer(int timeout, uint32_t *size)
{
    *size = 0;
    if (!waitForNewFrame(timeout))
        return nullptr;
    const FrameAssembly *frame = mAssembler.takeFrame();
    if (!frame)
        return nullptr;
    const FrameHeader &header = frame->header();
    // The Format is taken from the frame's own header; if mAccepted stays false after that, the
    // frame is handed back at once.
    if (!isAcceptedStream(header.streamFormat(), header.compressed))
        updateFormat(header.streamFormat(), header.compressed);
    if (!mAccepted) {
        mAssembler.releaseFrame();
        return nullptr;
    }
    mFrameNumber = header.frameCounter;
    *size = header.frameSize;
    return frame->data();
}

void StreamDecoderUDP::releaseReadBuffer()
{
    mAssembler.releaseFrame();
}
