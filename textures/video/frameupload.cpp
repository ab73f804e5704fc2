/*
 * Wraps one OpenGL 2D texture for pictures. create allocates its storage, sets clamping, linear
 * filtering, optional automatic mipmaps and anisotropy, then unbinds it. bind and release wrap
 * drawing. upload and uploadCompressed write into whichever texture is bound, so bind comes first.
 * upload copies rows with glTexSubImage2D, either whole or in bands with a callback between them.
 */
#include "frameupload.h"

#include "app/app.h"
#include "textures/gltexturebin.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions_2_1>

#include <cmath>

namespace {

constexpr GLenum textureMaxAnisotropy = 0x84FE;
// An upload in bands copies about this much a band.
constexpr int bandBytes = 4 * 1024 * 1024;

// The levels of a full mipmap chain over the size.
GLsizei mipmapLevels(const QSize &size)
{
    // For 1920x1080, log2(1920) is about 10.9, which floors to 10, plus 1 gives 11 levels; qMax
    // keeps an empty size at one level.
    return GLsizei(std::floor(std::log2(double(qMax(1, qMax(size.width(), size.height())))))) + 1;
}

} // namespace

FrameUpload::~FrameUpload()
{
    GLTextureBin::dispose(mTexture);
}

bool FrameUpload::create(QOpenGLFunctions_2_1 *f, const QSize &storage, GLenum format, bool mipmaps, bool blocksLater)
{
    f->glGenTextures(1, &mTexture);
    if (!mTexture) {
        qWarning() << "Couldn't allocate a new OpenGL texture";
        return false;
    }
    mFormat = format;
    mMipmaps = mipmaps;
    f->glBindTexture(GL_TEXTURE_2D, mTexture);
    QOpenGLContext *context = QOpenGLContext::currentContext();
    // Storage from glTexStorage2D is immutable, so when compressed blocks will later replace it,
    // the mutable glTexImage2D path is taken instead.
    if (!blocksLater && context->hasExtension(QByteArrayLiteral("GL_ARB_texture_storage")))
        context->extraFunctions()->glTexStorage2D(GL_TEXTURE_2D, mipmaps ? mipmapLevels(storage) : 1,
                                                  format == GL_RGB ? GL_RGB8 : GL_RGBA8, storage.width(),
                                                  storage.height());
    else
        f->glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), storage.width(), storage.height(), 0, format,
                        GL_UNSIGNED_BYTE, nullptr);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (mipmaps)
        f->glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    const App *app = App::instance();
    if (app && app->anisotropicLevel() > 1 && context->hasExtension("GL_EXT_texture_filter_anisotropic"))
        f->glTexParameterf(GL_TEXTURE_2D, textureMaxAnisotropy, GLfloat(app->anisotropicLevel()));
    f->glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void FrameUpload::bind(QOpenGLFunctions_2_1 *f)
{
    f->glEnable(GL_TEXTURE_2D);
    f->glBindTexture(GL_TEXTURE_2D, mTexture);
}

int FrameUpload::upload(QOpenGLFunctions_2_1 *f, const uchar *data, const QSize &size, int bytesPerLine,
                        const std::function<bool()> &betweenBands)
{
    // Straight from the picture's rows, which the reader has ready before the
    // upload.
    const int bandRows = betweenBands ? qMax(1, bandBytes / qMax(1, bytesPerLine)) : size.height();
    // The mipmaps are made once, with the last band.
    const bool banded = bandRows < size.height();
    // With 7680-byte rows (1920 RGBA pixels), a band is 4194304 / 7680 = 546 rows, so 1080 rows go
    // up as 546 and then 534. Generation stays off until the last band, so the levels are built
    // once rather than per band.
    if (banded && mMipmaps)
        f->glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    // Rows are read as packed, width times pixel bytes apart, even for RGB widths that are not a
    // multiple of four; the default of 4 is restored after the loop.
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool whole = true;
    for (int row = 0; row < size.height(); row += bandRows) {
        // The callback runs before every band but the first; false leaves the remaining rows
        // unwritten.
        if (row > 0 && !betweenBands()) {
            whole = false;
            break;
        }
        const int rows = qMin(bandRows, size.height() - row);
        if (banded && mMipmaps && row + rows == size.height())
            f->glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, size.width(), rows, mFormat, GL_UNSIGNED_BYTE,
                           data + qptrdiff(row) * bytesPerLine);
    }
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A cut-short banded upload still switches generation back on for later uploads.
    if (banded && mMipmaps && !whole)
        f->glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    // Zero marks the picture as not uploaded, so the caller uploads it again.
    return whole ? bytesPerLine * size.height() : 0;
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
