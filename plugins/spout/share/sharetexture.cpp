/*
 * Keeps one RGBA 2D texture that receives frames in the current OpenGL context. uploadRows makes
 * the texture on first use and records its share group, makes storage again when the size changes,
 * copies the rows with glTexSubImage2D and restores the texture binding and unpack alignment it
 * found. makeStorage chooses immutable storage where the context offers it and mutable storage
 * otherwise. release deletes the texture only in a context of the share group it was made in, and
 * otherwise only forgets it.
 */
#include "sharetexture.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>

namespace share {

void ShareTexture::upload(const std::uint8_t *pixels, std::uint32_t width, std::uint32_t height)
{
    uploadRows(pixels, width, height, 0, height);
}

void ShareTexture::uploadRows(const std::uint8_t *pixels, std::uint32_t width, std::uint32_t height,
                              std::uint32_t firstRow, std::uint32_t rows)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context)
        return;
    QOpenGLFunctions *f = context->functions();
    GLint previousTexture = 0;
    GLint previousAlignment = 4;
    f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    f->glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    if (!mTexture) {
        f->glGenTextures(1, &mTexture);
        // The share group recorded here is where release may delete the name.
        mGroup = context->shareGroup();
    }
    f->glBindTexture(GL_TEXTURE_2D, mTexture);
    // Rows of width * 4 bytes need no padding at alignment 4.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Width and height are 0 after release, so the first upload always makes storage.
    if (width != mWidth || height != mHeight)
        makeStorage(context, width, height);
    f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(firstRow), GLsizei(width), GLsizei(rows), GL_RGBA, GL_UNSIGNED_BYTE,
                       pixels + std::size_t(firstRow) * width * 4);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    f->glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
}

void ShareTexture::makeStorage(QOpenGLContext *context, std::uint32_t width, std::uint32_t height)
{
    QOpenGLFunctions *f = context->functions();
    // Storage made with glTexStorage2D, where the driver has it, keeps
    // other contexts of the share group drawing while it is made (Mesa's
    // glTexImage2D holds them up while it clears a large one); as it cannot
    // change size, another size takes a texture anew.
    const bool immutable = context->format().version() >= qMakePair(4, 2)
        || context->hasExtension(QByteArrayLiteral("GL_ARB_texture_storage"));
    // A nonzero width means storage exists already; immutable storage cannot change size, so the
    // texture is deleted and made anew.
    if (immutable && mWidth != 0) {
        f->glDeleteTextures(1, &mTexture);
        f->glGenTextures(1, &mTexture);
        f->glBindTexture(GL_TEXTURE_2D, mTexture);
    }
    // A new texture name starts with the default mipmap minification filter, which with a single
    // level would leave it incomplete, so the filters are set on each new storage.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (immutable)
        context->extraFunctions()->glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, GLsizei(width), GLsizei(height));
    else
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        nullptr);
    mWidth = width;
    mHeight = height;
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
    // Binds 0 whatever texture is bound, not only this one.
    if (context)
        context->functions()->glBindTexture(GL_TEXTURE_2D, 0);
}

void ShareTexture::release()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    // In another share group the name means nothing here, so it is only forgotten, not deleted.
    if (context && mTexture && context->shareGroup() == mGroup)
        context->functions()->glDeleteTextures(1, &mTexture);
    mTexture = 0;
    mWidth = mHeight = 0;
}

} // namespace share
