#include "sharetexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace share {

void ShareTexture::upload(const std::uint8_t *pixels, std::uint32_t width, std::uint32_t height)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return;
    QOpenGLFunctions *f = context->functions();
    GLint previousTexture = 0;
    GLint previousAlignment = 4;
    f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    f->glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    if (!mTexture)
        f->glGenTextures(1, &mTexture);
    f->glBindTexture(GL_TEXTURE_2D, mTexture);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (width != mWidth || height != mHeight) {
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels);
        mWidth = width;
        mHeight = height;
    } else {
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    f->glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
}

void ShareTexture::bind()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (context && mTexture)
        context->functions()->glBindTexture(GL_TEXTURE_2D, mTexture);
}

void ShareTexture::unbind()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (context)
        context->functions()->glBindTexture(GL_TEXTURE_2D, 0);
}

void ShareTexture::release()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (context && mTexture)
        context->functions()->glDeleteTextures(1, &mTexture);
    mTexture = 0;
    mWidth = mHeight = 0;
}

} // namespace share
