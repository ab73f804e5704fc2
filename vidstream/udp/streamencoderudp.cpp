#include "streamencoderudp.h"

#include "streamlog.h"

#include <boost/thread/lock_guard.hpp>

#include <arpa/inet.h>

#include <new>

namespace {

constexpr const char *multicastGroup = "226.0.0.1";
constexpr int multicastTimeToLive = 3;

} // namespace

StreamEncoderUDP::StreamEncoderUDP(const Format &source)
    : StreamEncoder(source)
{
    mGroup.sin_family = AF_INET;
    ::inet_pton(AF_INET, multicastGroup, &mGroup.sin_addr);
    mThread = boost::thread([this] { (*this)(); });
}

StreamEncoderUDP::~StreamEncoderUDP()
{
    {
        boost::lock_guard<boost::mutex> lock(mMutex);
        mStopping = true;
    }
    mSetReady.notify_all();
    mThread.join();
}

void StreamEncoderUDP::send(const void *data, uint32_t length)
{
    // The set is rebuilt whenever its Format, compress setting or size no
    // longer match, so the changed flag needs nothing more.
    mFormatChanged = false;
    const FrameHeader header = frameHeader(length);
    const uint32_t count = PacketSet::countFor(mDestByteSize);
    PacketSet &set = mSets[mWriteSet];
    try {
        if (!set.fits(header, count))
            set.rebuild(header, count);
    } catch (const std::bad_alloc &) {
        logWarning(boost::format("UDP: no memory for the datagrams of %1% byte frames") % mDestByteSize);
        set.rebuild(header, 0);
        return;
    }
    if (!set.fill(data, length))
        return;
    set.setReady(true);
    mSetReady.notify_one();
}

void StreamEncoderUDP::operator()()
{
    boost::unique_lock<boost::mutex> lock(mMutex);
    for (;;) {
        mSetReady.wait(lock, [this] { return mStopping || mSets[mWriteSet].isReady(); });
        if (mStopping)
            return;
        PacketSet &set = mSets[mWriteSet];
        // A frame handed over before an address is set is not sent.
        if (!mAddressSet) {
            set.setReady(false);
            continue;
        }
        if (mAddressChanged) {
            mFrameCounter = 0;
            mAddressChanged = false;
            if (!openSocket()) {
                logWarning(boost::format("UDP: cannot send to %1%:%2%: %3%; this encoder sends nothing more")
                           % multicastGroup % mPort % PosixSocket::errorText());
                return;
            }
        }
        // From here the encoder fills the other set; this one is the sender's.
        mWriteSet = 1 - mWriteSet;
        set.setFrameCounter(mFrameCounter);
        lock.unlock();
        sendSet(set);
        lock.lock();
        set.setReady(false);
        ++mFrameCounter;
    }
}

bool StreamEncoderUDP::openSocket()
{
    mSocket = PosixSocket::openUdp();
    mGroup.sin_port = htons(mPort);
    return mSocket.isOpen() && mSocket.bindAny(0) && mSocket.setMulticastSending(multicastTimeToLive);
}

void StreamEncoderUDP::sendSet(const PacketSet &set)
{
    for (uint32_t i = 0; i < set.usedCount(); ++i) {
        if (mSocket.sendTo(set.datagram(i), set.datagramLength(i), mGroup).status != PosixSocket::Transfer::Moved) {
            // The rest of this frame is not sent; the next goes normally.
            if (!mSendFailureReported)
                logWarning(boost::format("UDP: sending a frame failed: %1%") % PosixSocket::errorText());
            mSendFailureReported = true;
            return;
        }
    }
    mSendFailureReported = false;
}
