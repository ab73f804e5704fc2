#ifndef SHARERECEIVER_H
#define SHARERECEIVER_H

#include "sharedirectory.h"
#include "sharesegment.h"
#include "sharetexture.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace share {

// Receives the frames of one named sender. It looks the sender up whenever
// no new frame has come, so it follows the sender when it is made again
// under the same name, at any size. The texture calls need a current OpenGL
// context; the others do not, and may run on any one thread at a time.
class ShareReceiver
{
public:
    ShareReceiver() = default;
    ~ShareReceiver();
    ShareReceiver(const ShareReceiver &) = delete;
    ShareReceiver &operator=(const ShareReceiver &) = delete;

    // Remembers the name; true with the sender's size when it is running.
    bool open(const std::string &name, std::uint32_t &width, std::uint32_t &height);
    // Frames whose rows would take more bytes than this are refused
    // (problem() says TooLarge); by default any frame is taken.
    void setMaximumBytes(std::uint64_t bytes) { mMaximumBytes = bytes; }
    // While *stop is set (by any thread), a copy stops at its next row and
    // brings no frame: nobody wants it any more. Null: copies always end.
    void setStop(const std::atomic<bool> *stop) { mStop = stop; }
    // Copies the sender's newest whole frame: rows of width * 4 RGBA bytes,
    // top row first. False when the sender is gone, its segment is damaged,
    // refused (see problem) or it has sent nothing yet.
    bool receivePixels(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height);
    // The same, but false with nothing copied when the newest frame is the
    // one received last.
    bool receiveNewPixels(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height);
    // Brings the newest frame into the receiver's own texture (row 0 is the
    // top row); a frame already there is not uploaded again.
    bool receiveTexture(std::uint32_t &width, std::uint32_t &height);
    // Binds the texture to GL_TEXTURE_2D of the active unit, and unbinds it.
    void bind() { mTexture.bind(); }
    void unbind() { mTexture.unbind(); }
    // Closes the segment and deletes the texture (when a context is current).
    void release();

    ShareGLuint texture() const { return mTexture.name(); }
    // The frame counter of the frame last received.
    std::uint64_t frame() const { return mFrame; }
    // Why the last receive found its sender's frame unfit: NotAFile (no
    // regular file stands at its segment's name) or TooLarge (a frame
    // larger than allowed, of the size claimedWidth x claimedHeight);
    // None otherwise.
    ShareProblem problem() const { return mProblem; }
    std::uint32_t claimedWidth() const { return mClaimedWidth; }
    std::uint32_t claimedHeight() const { return mClaimedHeight; }

private:
    // Maps the segment the directory names for the sender now.
    bool follow();
    // Copies the frame of the segment followed.
    bool read(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height);

    std::string mName;
    ShareSegment mSegment;
    std::vector<std::uint8_t> mPixels;
    std::uint64_t mFrame = 0;
    std::uint64_t mReceivedGeneration = 0;
    std::uint64_t mUploadedGeneration = 0;
    std::uint64_t mUploadedFrame = 0;
    std::uint64_t mMaximumBytes = std::numeric_limits<std::uint64_t>::max();
    const std::atomic<bool> *mStop = nullptr;
    ShareProblem mProblem = ShareProblem::None;
    std::uint32_t mClaimedWidth = 0;
    std::uint32_t mClaimedHeight = 0;
    ShareTexture mTexture;
};

} // namespace share

#endif // SHARERECEIVER_H
