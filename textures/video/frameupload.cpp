#include "frameupload.h"

#include "app/app.h"
#include "textures/gltexturebin.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

namespace {

constexpr GLenum textureMaxAnisotropy = 0x84FE;

} // namespace

FrameUpload::~FrameUpload()
{
    GLTextureBin::dispose(mTexture);
}

bool FrameUpload::create(QOpenGLFunctions_2_1 *f, const QSize &storage, GLenum format, bool mipmaps)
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
    return true;
}

void FrameUpload::bind(QOpenGLFunctions_2_1 *f)
{
    f->glEnable(GL_TEXTURE_2D);
    f->glBindTexture(GL_TEXTURE_2D, mTexture);
}

int FrameUpload::upload(QOpenGLFunctions_2_1 *f, const uchar *data, const QSize &size, int bytesPerLine)
{
    // Straight from the picture's rows, which the reader has ready before the
    // upload.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), mFormat, GL_UNSIGNED_BYTE, data);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return bytesPerLine * size.height();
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
