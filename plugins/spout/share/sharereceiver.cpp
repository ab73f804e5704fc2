#include "sharereceiver.h"

#include "sharedirectory.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace share {

ShareReceiver::~ShareReceiver()
{
    release();
}

bool ShareReceiver::open(const std::string &name, std::uint32_t &width, std::uint32_t &height)
{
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
    if (counter != 0 && counter != mFrame)
        return true;
    SenderInfo info;
    if (mName.empty() || !ShareDirectory::findSender(mName, info)) {
        mSegment.close();
        return false;
    }
    return (mSegment.generation() == info.generation && !mSegment.isDamaged()) || mSegment.open(info.generation);
}

bool ShareReceiver::receivePixels(std::vector<std::uint8_t> &pixels, std::uint32_t &width, std::uint32_t &height)
{
    return follow() && mSegment.read(pixels, width, height, mFrame);
}

bool ShareReceiver::receiveTexture(std::uint32_t &width, std::uint32_t &height)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context || !follow())
        return false;
    if (mTexture && mSegment.generation() == mUploadedGeneration && mSegment.frameCounter() == mUploadedFrame) {
        width = mTextureWidth;
        height = mTextureHeight;
        return true;
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (!mSegment.read(mPixels, w, h, mFrame))
        return false;
    QOpenGLFunctions *f = context->functions();
    GLint previousTexture = 0;
    GLint previousAlignment = 4;
    f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    f->glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    if (!mTexture)
        f->glGenTextures(1, &mTexture);
    f->glBindTexture(GL_TEXTURE_2D, mTexture);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (w != mTextureWidth || h != mTextureHeight) {
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        mPixels.data());
        mTextureWidth = w;
        mTextureHeight = h;
    } else {
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
    }
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    f->glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    mUploadedGeneration = mSegment.generation();
    mUploadedFrame = mFrame;
    width = w;
    height = h;
    return true;
}

void ShareReceiver::bind()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (context && mTexture)
        context->functions()->glBindTexture(GL_TEXTURE_2D, mTexture);
}

void ShareReceiver::unbind()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (context)
        context->functions()->glBindTexture(GL_TEXTURE_2D, 0);
}

void ShareReceiver::release()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (context && mTexture)
        context->functions()->glDeleteTextures(1, &mTexture);
    mTexture = 0;
    mTextureWidth = mTextureHeight = 0;
    mUploadedGeneration = mUploadedFrame = 0;
    mSegment.close();
}

} // namespace share
