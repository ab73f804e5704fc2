/*
 * Loads a GIF through GifAnimation at construction and shows one prepared frame at a time. update
 * picks the frame for the elapsed clock time. bind creates the GL texture once at mTextureSize and
 * re-uploads only when the shown frame changed. Animated images join the loader's tick while they
 * live.
 */
#include "textureimage.h"

#include "textures/textureloader.h"

#include "app/opengl/openglfunctions.h"
#include "interfaces/interfaceapp.h"

#include <QCoreApplication>
#include <QDebug>
#include <QOpenGLFunctions_2_1>

namespace {

InterfaceApp *application()
{
    return qobject_cast<InterfaceApp *>(QCoreApplication::instance());
}

} // namespace

TextureImage::TextureImage(const QString &fileName)
    : mFileName(fileName)
{
    InterfaceApp *app = application();
    QString why;
    // On failure mImage stays null and the sizes stay empty, so bind does nothing.
    if (!app || !mAnimation.load(fileName, app->maximumTextureSize(), why)) {
        qWarning().noquote() << QStringLiteral("Couldn't load %1: %2").arg(fileName, why);
        return;
    }
    mImage = mAnimation.frames().first();
    app->fitTextureSize(mAnimation.screenSize(), mImageSize, mTextureSize);
    if (isAnimated())
        TextureLoader::joinTick(this);
}

TextureImage::~TextureImage()
{
    if (isAnimated())
        TextureLoader::leaveTick(this);
}

const uchar *TextureImage::imageData() const
{
    return mImage.isNull() ? nullptr : mImage.constBits();
}

void TextureImage::update(qint64 time, bool async)
{
    Q_UNUSED(async)
    const qint64 now = globalTime();
    if (!mClock.restartIfDue(now) && mPaused)
        return;
    // Frames are switched only while the texture is in use and has more than one frame.
    if (useCount() == 0 || !isAnimated())
        return;
    const int index = mAnimation.frameAt(mClock.elapsed(now));
    // Only a real change swaps the picture and stamps mLastUpdate.
    if (index != mCurrentIndex) {
        mImage = mAnimation.frames()[index];
        mLastUpdate = time;
        mCurrentIndex = index;
    }
}

void TextureImage::bind()
{
    QOpenGLFunctions_2_1 *f = currentOpenGLFunctions();
    if (!f || mImage.isNull())
        return;
    // Storage is allocated once without data. Frames are written into its corner with
    // glTexSubImage2D, and -1 forces the first upload.
    if (!mTexture.isCreated()) {
        if (!mTexture.create(f))
            return;
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mTextureSize.width(), mTextureSize.height(), 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, nullptr);
        mUploadedIndex = -1;
    }
    mTexture.bind(f);
    if (mUploadedIndex != mCurrentIndex) {
        // ARGB32 rows are 4-byte aligned, so alignment 4 matches them.
        f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mImage.width(), mImage.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                           mImage.constBits());
        if (InterfaceApp *app = application()) {
            app->addTextureUploads(1);
            app->addTextureBytes(int(mImage.sizeInBytes()));
        }
        mUploadedIndex = mCurrentIndex;
    }
}

void TextureImage::release()
{
    if (QOpenGLFunctions_2_1 *f = currentOpenGLFunctions())
        TextureObject::release(f);
}
