#include "frameupload.h"

#include "app/app.h"
#include "textures/gltexturebin.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

#include <cstring>

namespace {

constexpr GLenum textureMaxAnisotropy = 0x84FE;

} // namespace

FrameUpload::~FrameUpload()
{
    GLTextureBin::dispose(mTexture, mPixelBuffer);
}

bool FrameUpload::create(QOpenGLFunctions_2_1 *f, const QSize &storage, GLenum format, bool mipmaps, bool streaming)
{
    f->glGenTextures(1, &mTexture);
    if (!mTexture) {
        qWarning() << "Couldn't allocate a new OpenGL texture";
        return false;
    }
    mFormat = format;
    f->glBindTexture(GL_TEXTURE_2D, mTexture);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), storage.width(), storage.height(), 0, format, GL_UNSIGNED_BYTE,
                    nullptr);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (mipmaps)
        f->glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    const App *app = App::instance();
    if (app && app->anisotropicLevel() > 1
        && QOpenGLContext::currentContext()->hasExtension("GL_EXT_texture_filter_anisotropic"))
        f->glTexParameterf(GL_TEXTURE_2D, textureMaxAnisotropy, GLfloat(app->anisotropicLevel()));
    f->glBindTexture(GL_TEXTURE_2D, 0);
    // Moving pictures go through a pixel buffer, so the copy into OpenGL's
    // memory does not wait for the texture.
    if (streaming)
        f->glGenBuffers(1, &mPixelBuffer);
    return true;
}

void FrameUpload::bind(QOpenGLFunctions_2_1 *f)
{
    f->glEnable(GL_TEXTURE_2D);
    f->glBindTexture(GL_TEXTURE_2D, mTexture);
}

int FrameUpload::upload(QOpenGLFunctions_2_1 *f, const uchar *data, const QSize &size, int bytesPerLine)
{
    const int bytes = bytesPerLine * size.height();
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const void *pixels = data;
    if (mPixelBuffer) {
        f->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, mPixelBuffer);
        // The store is made once, for the picture's size.
        if (bytes != mPixelBufferBytes) {
            f->glBufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
            mPixelBufferBytes = bytes;
        }
        void *mapped = f->glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
        if (mapped) {
            std::memcpy(mapped, data, size_t(bytes));
            f->glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
            pixels = nullptr;
        } else {
            f->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        }
    }
    f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), mFormat, GL_UNSIGNED_BYTE, pixels);
    // Later uploads of other textures read from client memory again.
    if (mPixelBuffer)
        f->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return bytes;
}

int FrameUpload::uploadCompressed(QOpenGLFunctions_2_1 *f, GLenum format, const QSize &size, const char *blocks,
                                  int bytes)
{
    f->glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, size.width(), size.height(), 0, bytes, blocks);
    return bytes;
}

void FrameUpload::release(QOpenGLFunctions_2_1 *f)
{
    f->glBindTexture(GL_TEXTURE_2D, 0);
    f->glDisable(GL_TEXTURE_2D);
}
