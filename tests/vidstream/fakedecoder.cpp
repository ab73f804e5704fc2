/*
 * Plays the transport under StreamDecoder. receive stores the newest message and hasNewFrame
 * reports it. acquireReadBuffer moves the message into the held slot, checks its header and
 * returns the payload until releaseReadBuffer frees the slot.
 */
#include "fakedecoder.h"

#include "frames/frameheader.h"

#include <new>

void FakeDecoder::receive(std::vector<uint8_t> message)
{
    mWaiting = std::move(message);
}

bool FakeDecoder::hasNewFrame()
{
    return waitForNewFrame(0);
}

bool FakeDecoder::waitForNewFrame(int)
{
    return mHeld || !mWaiting.empty();
}

const uint8_t *FakeDecoder::acquireReadBuffer(int, uint32_t *size)
{
    *size = 0;
    // This throws before anything is taken, so the waiting message survives for the next acquire.
    if (mFailNextAcquire) {
        mFailNextAcquire = false;
        throw std::bad_alloc();
    }
    if (!mHeld) {
        if (mWaiting.empty())
            return nullptr;
        mHeldMessage = std::move(mWaiting);
        // Clearing leaves the moved-from vector surely empty, so waitForNewFrame turns false.
        mWaiting.clear();
        FrameHeader header;
        if (!header.read(mHeldMessage.data(), mHeldMessage.size())
            || mHeldMessage.size() < FrameHeader::headerSize + FrameHeader::trailerSize)
            return nullptr;
        if (!isAcceptedStream(header.streamFormat(), header.compressed))
            updateFormat(header.streamFormat(), header.compressed);
        if (!mAccepted)
            return nullptr;
        mFrameNumber = header.frameCounter;
        mHeld = true;
    }
    *size = uint32_t(mHeldMessage.size() - FrameHeader::headerSize - FrameHeader::trailerSize);
    return mHeldMessage.data() + FrameHeader::headerSize;
}

void FakeDecoder::releaseReadBuffer()
{
    mHeld = false;
    ++mReleases;
}
