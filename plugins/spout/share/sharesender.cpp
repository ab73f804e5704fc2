/*
 * Registers a named sender in the directory, owns its segment and writes frames into it, either
 * from memory or from an OpenGL texture. create first takes a generation from the directory, then
 * makes the segment under it, freeing the entry again when the segment cannot be made. sendPixels
 * writes one frame and, a few times a second, tells the directory the sender is alive. sendTexture
 * reads the texture back through a framebuffer and pixel pack buffer that it makes on first use,
 * passes the mapped bytes to sendPixels and restores the bindings it changed. release drops the
 * OpenGL objects (when a context is current), the segment and the directory entry.
 */
#include "sharesender.h"

#include "sharedirectory.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <cerrno>

namespace share {

ShareSender::~ShareSender()
{
    release();
}

bool ShareSender::create(const std::string &name, std::uint32_t width, std::uint32_t height)
{
    release();
    // BadSize is set first so a failed size check reports it; addSender writes its own problem
    // through the pointer.
    mProblem = ShareProblem::BadSize;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return false;
    // Generation 0 means no entry was claimed.
    const std::uint64_t generation = ShareDirectory::addSender(name, width, height, &mProblem);
    if (generation == 0)
        return false;
    if (!mSegment.create(generation, width, height)) {
        // errno tells why the segment could not be made, not what freeing the entry met.
        const int error = errno;
        // The entry is freed so the name is not listed without a segment behind it.
        ShareDirectory::removeSender(generation);
        errno = error;
        mProblem = ShareProblem::NoSharedMemory;
        return false;
    }
    mGeneration = generation;
    mWidth = width;
    mHeight = height;
    return true;
}

void ShareSender::release()
{
    // Without the context the names are only forgotten.
    releaseOpenGl();
    // The names are forgotten even without a context, so a later sendTexture makes new ones in the
    // context current then.
    mFramebuffer = mPixelBuffer = 0;
    mPixelBufferBytes = 0;
    // Generation 0 means nothing was created or it was released already, so a second release does
    // no more.
    if (mGeneration == 0)
        return;
    mSegment.close();
    ShareDirectory::removeSender(mGeneration);
    mGeneration = 0;
    mWidth = mHeight = 0;
}

void ShareSender::releaseOpenGl()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return;
    QOpenGLExtraFunctions *f = context->extraFunctions();
    if (mFramebuffer)
        f->glDeleteFramebuffers(1, &mFramebuffer);
    if (mPixelBuffer)
        f->glDeleteBuffers(1, &mPixelBuffer);
    mFramebuffer = mPixelBuffer = 0;
    mPixelBufferBytes = 0;
}

bool ShareSender::sendPixels(const std::uint8_t *pixels, std::size_t stride, bool bottomUp)
{
    // Rows closer than width * 4 bytes would overlap; a frame that was not written brings no
    // heartbeat.
    if (!mSegment.isOpen() || !pixels || stride < std::size_t(mWidth) * 4 || !mSegment.write(pixels, stride, bottomUp))
        return false;
    // The directory is opened for a heartbeat a few times a second, not every
    // frame: mapping and unmapping it costs the whole program a TLB flush.
    const std::uint64_t now = ShareDirectory::now();
    // kSilentMs / 40 is 250 ms, so at most four beats a second, far inside the 10000 ms after
    // which a sender is taken as gone; the unsigned difference is taken against the time of the
    // last beat.
    if (now - mLastBeat >= kSilentMs / 40) {
        if (mBeat)
            mBeat(mGeneration);
        else
            ShareDirectory::beat(mGeneration);
        mLastBeat = now;
    }
    return true;
}

bool ShareSender::sendTexture(ShareGLuint texture, ShareGLenum target, std::uint32_t width, std::uint32_t height,
                              bool invert)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    // Only the created size is accepted, as the segment holds rows of that size alone.
    if (!mSegment.isOpen() || !context || texture == 0 || width != mWidth || height != mHeight)
        return false;
    QOpenGLExtraFunctions *f = context->extraFunctions();
    const std::size_t bytes = std::size_t(width) * height * 4;
    if (!mFramebuffer)
        f->glGenFramebuffers(1, &mFramebuffer);
    if (!mPixelBuffer)
        f->glGenBuffers(1, &mPixelBuffer);

    GLint previousFramebuffer = 0;
    GLint previousPackAlignment = 4;
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    f->glGetIntegerv(GL_PACK_ALIGNMENT, &previousPackAlignment);
    f->glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
    bool sent = false;
    if (f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        f->glBindBuffer(GL_PIXEL_PACK_BUFFER, mPixelBuffer);
        // The buffer's storage is made again only when the frame size changes.
        if (mPixelBufferBytes != bytes) {
            f->glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
            mPixelBufferBytes = bytes;
        }
        // Rows of width * 4 bytes are always a multiple of 4, so with alignment 4 the rows are
        // packed and width * 4 is the stride passed on.
        f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // With a pack buffer bound, the null pointer is offset 0 in that buffer, so the pixels
        // land there rather than in client memory.
        f->glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        const void *pixels = f->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT);
        if (pixels) {
            // glReadPixels gives the bottom row first, so invert is passed on as bottomUp.
            sent = sendPixels(static_cast<const std::uint8_t *>(pixels), std::size_t(width) * 4, invert);
            f->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        }
        f->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        f->glPixelStorei(GL_PACK_ALIGNMENT, previousPackAlignment);
    }
    // The texture is detached before the previous framebuffer is bound again.
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
    f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    return sent;
}

} // namespace share
