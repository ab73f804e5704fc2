/*
 * Receives the frames of one named sender by pairing directory lookups with a mapped segment. open
 * remembers the name and reports the size the directory lists. Each receive call first runs
 * follow, which keeps the current mapping while it holds a frame newer than the last one taken and
 * otherwise asks the directory for the sender's segment and maps it. read copies from the segment
 * and records the frame counter, the generation and any claimed size that was too large.
 * receiveNewPixels and receiveTexture compare generation and counter with what was taken last, so
 * they skip a repeat.
 */
#include "sharereceiver.h"

#include <QOpenGLContext>

namespace share {

ShareReceiver::~ShareReceiver()
{
    release();
}

bool ShareReceiver::open(const std::string &name, std::uint32_t &width, std::uint32_t &height)
{
    // A different name drops the old mapping so follow maps the new sender's segment; the same
    // name keeps it, even when the sender is not found now.
    if (name != mName)
        mSegment.close();
    mName = name;
    SenderInfo info;
    if (!ShareDirectory::findSender(name, info))
        return false;
    width = info.width;
    height = info.height;
    return true;
}

bool ShareReceiver::follow()
{
    // A segment holding a frame not received yet is its sender's current one:
    // the directory is consulted only when no new frame came, which is how a
    // sender made again, or gone, shows. A segment cut short is mapped again
    // at the size it has now.
    const std::uint64_t counter = mSegment.isDamaged() ? 0 : mSegment.frameCounter();
    // Counter 0 (damaged, unsound or nothing written) or a counter equal to mFrame sends follow to
    // the directory; for example, with mFrame 6 a counter of 8 returns at once without a lookup.
    if (counter != 0 && counter != mFrame)
        return true;
    SenderInfo info;
    if (mName.empty() || !ShareDirectory::findSender(mName, info)) {
        mSegment.close();
        // A sender that is not listed is not a problem of its frame, so any earlier NotAFile or
        // TooLarge is cleared.
        mProblem = ShareProblem::None;
        return false;
    }
    // The same generation undamaged keeps the mapping; a new generation or a damaged segment is
    // mapped again from the directory's entry.
    if ((mSegment.generation() == info.generation && !mSegment.isDamaged()) || mSegment.open(info))
        return true;
    mProblem = mSegment.isNotAFile() ? ShareProblem::NotAFile : ShareProblem::None;
    return false;
}

bool ShareReceiver::read(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height)
{
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    const ShareSegment::Copy copy = mSegment.read(pixels, w, h, mFrame, mMaximumBytes, mStop);
    // Every read resets the problem, so TooLarge lasts only while the sender keeps claiming too
    // large a frame.
    mProblem = copy == ShareSegment::Copy::TooLarge ? ShareProblem::TooLarge : ShareProblem::None;
    if (copy == ShareSegment::Copy::TooLarge) {
        mClaimedWidth = w;
        mClaimedHeight = h;
    }
    if (copy != ShareSegment::Copy::Done)
        return false;
    // The generation is taken only on Done, so receiveNewPixels compares against the frame
    // actually copied.
    mReceivedGeneration = mSegment.generation();
    width = w;
    height = h;
    return true;
}

bool ShareReceiver::receivePixels(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height)
{
    return follow() && read(pixels, width, height);
}

bool ShareReceiver::receiveNewPixels(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height)
{
    if (!follow())
        return false;
    // Both must match: a sender made again starts a new generation whose counter may equal mFrame.
    if (mSegment.generation() == mReceivedGeneration && mSegment.frameCounter() == mFrame)
        return false;
    return read(pixels, width, height);
}

bool ShareReceiver::receiveTexture(std::uint32_t &width, std::uint32_t &height)
{
    if (!QOpenGLContext::currentContext() || !follow())
        return false;
    // The texture name is checked too, since release zeroes the recorded generation and frame and
    // deletes the texture.
    if (mTexture.name() && mSegment.generation() == mUploadedGeneration && mSegment.frameCounter() == mUploadedFrame) {
        width = mTexture.width();
        height = mTexture.height();
        return true;
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (!read(mPixels, w, h))
        return false;
    mTexture.upload(mPixels.data(), w, h);
    mUploadedGeneration = mSegment.generation();
    mUploadedFrame = mFrame;
    width = w;
    height = h;
    return true;
}

void ShareReceiver::release()
{
    mTexture.release();
    // Zeroing these makes the next receiveTexture upload and the next receiveNewPixels copy, even
    // for the same frame.
    mUploadedGeneration = mUploadedFrame = 0;
    mReceivedGeneration = 0;
    mSegment.close();
}

} // namespace share
