/*
 * Turns datagrams into whole frames on the receiver thread and hands them to one reading thread
 * through three rotating assemblies. addDatagram checks each header, drops late copies of the last
 * completed frame and restarts the filling assembly for another frame. On completion it swaps
 * filling and waiting under the mutex and signals the condition variable. waitForFrame, takeFrame
 * and releaseFrame let the reader see, hold and give back the newest frame, and setReceiving ends
 * any wait.
 */
#include "frameassembler.h"

#include "frames/framelimits.h"
#include "frames/streamformat.h"
#include "streamlog.h"

#include <utility>

FrameAssembler::Datagram FrameAssembler::addDatagram(const uint8_t *datagram, size_t length)
{
    constexpr size_t envelope = FrameHeader::headerSize + FrameHeader::trailerSize;
    FrameHeader header;
    if (length < envelope || !header.read(datagram, length))
        return skip("it is too short or its header is not DVX1 version 1");
    if (!isPlausibleFrameSize(header))
        return skip("its frame size does not fit its format");
    // Checked before the filling assembly because that assembly was cleared on completion, so
    // without this check a straggler of the finished frame would start a new assembly.
    if (mHaveCompleted && mCompleted.frameCounter == header.frameCounter && mCompleted.frameSize == header.frameSize
        && mCompleted.streamFormat() == header.streamFormat() && mCompleted.compressed == header.compressed)
        return Datagram::Skipped; // a late copy of a frame already made

    FrameAssembly &filling = mAssemblies[mFilling];
    // A datagram of another frame abandons the partial one, since only one frame is collected at a
    // time.
    if (!filling.belongsTo(header))
        filling.restart(header);
    switch (filling.addPiece(header.fragmentOffset, datagram + FrameHeader::headerSize, length - envelope)) {
    case FrameAssembly::Piece::Refused:
        return skip("its fragment offset or length does not fit its frame");
    case FrameAssembly::Piece::TooFarAhead:
        return skip("its fragment comes far ahead of its frame's others");
    case FrameAssembly::Piece::Duplicate:
        return Datagram::Skipped;
    case FrameAssembly::Piece::Copied:
        break;
    }
    if (!filling.isComplete())
        return Datagram::Taken;

    mCompleted = header;
    mHaveCompleted = true;
    mSkipReported = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // An older waiting frame the reader never took moves into the filling slot here and is
        // cleared just below, so it is lost.
        std::swap(mFilling, mWaiting);
        mFrameWaiting = true;
    }
    mAssemblies[mFilling].clear();
    mFrameCompleted.notify_one();
    return Datagram::Completed;
}

FrameAssembler::Datagram FrameAssembler::skip(const char *reason)
{
    // One line per run of bad datagrams: a hostile sender must not flood the log.
    if (!mSkipReported)
        logWarning(boost::format("UDP: skipping a datagram: %1%") % reason);
    mSkipReported = true;
    return Datagram::Skipped;
}

void FrameAssembler::setReceiving(bool receiving)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReceiving = receiving;
    }
    mFrameCompleted.notify_all();
}

void FrameAssembler::reset()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAssemblies[mFilling].clear();
    mAssemblies[mWaiting].clear();
    mFrameWaiting = false;
    mHaveCompleted = false;
    mSkipReported = false;
}

bool FrameAssembler::waitForFrame(int timeout, uint8_t *frameCounter)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate also ends the wait when setReceiving(false) clears mReceiving, so a stopped or
    // failed receiver cannot block the reader for ever.
    if (timeout == -1)
        mFrameCompleted.wait(lock, [this] { return frameReady() || !mReceiving; });
    if (!frameReady())
        return false;
    *frameCounter = mAssemblies[mHeld ? mReading : mWaiting].header().frameCounter;
    return true;
}

const FrameAssembly *FrameAssembler::takeFrame()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mHeld) {
        if (!mFrameWaiting)
            return nullptr;
        std::swap(mReading, mWaiting);
        mFrameWaiting = false;
        mHeld = true;
    }
    return &mAssemblies[mReading];
}

void FrameAssembler::releaseFrame()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHeld = false;
}
