#ifndef SHARESENDER_H
#define SHARESENDER_H

#include "sharedirectory.h"
#include "sharesegment.h"
#include "sharetexture.h"

#include <cstdint>
#include <functional>
#include <string>

namespace share {

// A named sender: other processes list it and receive its frames. The
// texture-sending call needs a current OpenGL context; the pixel-sending call
// does not.
class ShareSender
{
public:
    ShareSender() = default;
    ~ShareSender();
    ShareSender(const ShareSender &) = delete;
    ShareSender &operator=(const ShareSender &) = delete;

    // Enters the name in the directory with a segment for frames of that
    // size; false when the name is empty, longer than 255 bytes or used by a
    // live sender, the directory is busy or full, or shared memory cannot be
    // had (problem() says which). Releases a sender made before.
    bool create(const std::string &name, std::uint32_t width, std::uint32_t height);
    void release();
    bool isCreated() const { return mSegment.isOpen(); }
    // Why the last create failed; None after one that succeeded.
    ShareProblem problem() const { return mProblem; }

    // Sends one frame of the created size: rows of width * 4 RGBA bytes,
    // stride bytes apart, top row first (bottom row first with bottomUp);
    // false when the segment was cut short by another process.
    bool sendPixels(const std::uint8_t *pixels, std::size_t stride, bool bottomUp = false);
    // Sends the texture's picture, read back through a pixel buffer object.
    // OpenGL's rows run bottom row first, so invert gives an upright picture
    // for a texture drawn the OpenGL way. The framebuffer bound before is
    // bound again afterwards.
    bool sendTexture(ShareGLuint texture, ShareGLenum target, std::uint32_t width, std::uint32_t height, bool invert);

    std::uint32_t width() const { return mWidth; }
    std::uint32_t height() const { return mHeight; }

    // Drops the OpenGL objects of sendTexture; the context they were made in
    // must be current. release does it when a context is current.
    void releaseOpenGl();
    // How the sender's signs of life reach the directory, a few times a
    // second while it sends: by default ShareDirectory::beat at once; a
    // sender that must not wait for the directory hands it to another thread.
    void setBeat(std::function<void(std::uint64_t generation)> beat) { mBeat = std::move(beat); }

private:
    ShareSegment mSegment;
    std::uint64_t mGeneration = 0;
    // When the directory last heard from this sender (ShareDirectory::now).
    std::uint64_t mLastBeat = 0;
    std::uint32_t mWidth = 0;
    std::uint32_t mHeight = 0;
    ShareGLuint mFramebuffer = 0;
    ShareGLuint mPixelBuffer = 0;
    std::size_t mPixelBufferBytes = 0;
    ShareProblem mProblem = ShareProblem::None;
    std::function<void(std::uint64_t)> mBeat;
};

} // namespace share

#endif // SHARESENDER_H
