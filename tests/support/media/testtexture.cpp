/*
 * Gives a texture whose GL object is made only on the first bind, from its image painted into the
 * top left of a transparent storage of the storage size. Every GL call goes through the current
 * context's 2.1 functions, so with no current context, bind, release and the destructor do
 * nothing.
 */
#include "testtexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QPainter>

namespace {

QOpenGLFunctions_2_1 *functions()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? context->versionFunctions<QOpenGLFunctions_2_1>() : nullptr;
}

} // namespace

TestTexture::TestTexture(const QImage &image, const QSize &storageSize, GLenum target)
    : mImage(image)
    , mStorageSize(storageSize.isValid() ? storageSize : image.size())
    , mTarget(target)
{
}

TestTexture::~TestTexture()
{
    QOpenGLFunctions_2_1 *f = functions();
    if (mTextureId && f)
        f->glDeleteTextures(1, &mTextureId);
}

void TestTexture::bind()
{
    QOpenGLFunctions_2_1 *f = functions();
    if (!f)
        return;
    // The texture object is made once; later binds reuse the id.
    if (!mTextureId) {
        QImage storage(mStorageSize, QImage::Format_RGBA8888);
        storage.fill(Qt::transparent);
        QPainter painter(&storage);
        // Source mode copies the image's alpha as it is instead of blending it over the
        // transparent fill.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, mImage);
        painter.end();
        // Flipped so the rows sit bottom up, as the rectangle kinds keep them.
        if (mTarget == GL_TEXTURE_RECTANGLE)
            storage = storage.mirrored(false, true);
        f->glGenTextures(1, &mTextureId);
        f->glBindTexture(mTarget, mTextureId);
        f->glTexParameteri(mTarget, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        f->glTexParameteri(mTarget, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        f->glTexImage2D(mTarget, 0, GL_RGBA8, storage.width(), storage.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        storage.constBits());
    }
    f->glEnable(mTarget);
    f->glBindTexture(mTarget, mTextureId);
}

void TestTexture::release()
{
    QOpenGLFunctions_2_1 *f = functions();
    if (!f)
        return;
    f->glBindTexture(mTarget, 0);
    f->glDisable(mTarget);
}

void TestTexture::update(qint64 time, bool async)
{
    Q_UNUSED(async)
    mClock.restartIfDue(time);
}

void TestTexture::rewind()
{
    ++mRewindCount;
    Texture::rewind();
}
