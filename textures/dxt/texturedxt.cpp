#include "texturedxt.h"

#include "dxtcompressor.h"
#include "textures/mediabudget.h"
#include "textures/textureloader.h"
#include "textures/thumbnailscaler.h"
#include "textures/tickwait.h"

#include "app/opengl/openglfunctions.h"
#include "interfaces/interfaceapp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QOpenGLFunctions_2_1>

namespace {

InterfaceApp *application()
{
    return qobject_cast<InterfaceApp *>(QCoreApplication::instance());
}

GLenum glFormat(int fileFlags)
{
    switch (DxtCompressor::kind(fileFlags)) {
    case DxtCompressor::Kind::Dxt3:
        return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case DxtCompressor::Kind::Dxt5:
        return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    case DxtCompressor::Kind::Dxt1:
        break;
    }
    return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
}

// What the texture holds of a file: the blocks of the frame shown and of
// those its reader reads ahead, and for thumbnails the frame decompressed,
// its picture without alpha and what making the tile's picture of it takes.
qint64 memoryClaim(const DxtHeader &header)
{
    const QSize padded = header.paddedSize();
    const QSize size = header.size();
    return header.frameBytes() * (1 + DxtReader::Frames) + qint64(padded.width()) * padded.height() * 4
        + qint64(size.width()) * size.height() * 3 + ThumbnailScaler::workingBytes(size);
}

} // namespace

TextureDxt::TextureDxt(const QString &fileName)
    : mFileName(fileName)
{
    InterfaceApp *app = application();
    QString why = app ? QString() : QStringLiteral("no application");
    if (app && mReader->open(fileName, app->maximumTextureSize(), why)) {
        const DxtHeader &header = mReader->header();
        why = MediaBudget::memoryRefusal(
            QStringLiteral("its frames of %1 x %2").arg(header.size().width()).arg(header.size().height()),
            memoryClaim(header));
    }
    if (!why.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Couldn't load %1: %2").arg(fileName, why);
        return;
    }
    if (!mReader->readNow(0, mFrameData)) {
        qWarning().noquote() << QStringLiteral("Couldn't load %1: its first frame can't be read").arg(fileName);
        return;
    }
    mHeader = mReader->header();
    // Position 0 is where the texture was made.
    mClock.restartIfDue(globalTime());
    mCurrentIndex = 0;
    mLastUpdate = QDateTime::currentMSecsSinceEpoch();
    TextureLoader::joinTick(this);
}

TextureDxt::~TextureDxt()
{
    if (!mHeader.size().isEmpty())
        TextureLoader::leaveTick(this);
    // Not waited for: a reader held in a read the system holds never ends.
    mReader->leave(mReader);
}

void TextureDxt::update(qint64 time, bool)
{
    if (mHeader.size().isEmpty())
        return;
    const qint64 now = globalTime();
    const bool moving = mClock.restartIfDue(now) || !mPaused;
    // Paused, a frame asked for before (after a rewind) is still taken.
    if (useCount() == 0 || (!moving && mAskedIndex < 0))
        return;
    qint64 index = mAskedIndex;
    if (moving) {
        const qint64 count = mReader->frameCount();
        if (count < 1)
            return;
        index = mHeader.frameAt(mClock.elapsed(now), count);
    }
    mAskedIndex = -1;
    if (index == mCurrentIndex)
        return;
    // A reader that answers brings the frame within the tick's wait; a frame
    // still not read keeps the one shown, and a later tick takes it. The
    // tick waits with AsyncTextures too: nothing of this texture runs on the
    // thread pool, and a tick that did not wait would show the frame before
    // its own.
    if (!mReader->take(index, mFrameData, TickWait::deadline(time, false))) {
        mAskedIndex = index;
        return;
    }
    mCurrentIndex = index;
    mLastUpdate = time;
}

void TextureDxt::bind()
{
    QOpenGLFunctions_2_1 *f = currentOpenGLFunctions();
    if (!f || mCurrentIndex < 0)
        return;
    const QSize padded = mHeader.paddedSize();
    const GLenum format = glFormat(mHeader.flags());
    if (!mTexture.isCreated()) {
        if (!mTexture.create(f))
            return;
        // The storage is made once with the first frame; later frames
        // replace its blocks in place.
        f->glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, padded.width(), padded.height(), 0, mFrameData.size(),
                                  mFrameData.constData());
        mUploadedIndex = -1;
    }
    mTexture.bind(f);
    if (mUploadedIndex != mCurrentIndex) {
        f->glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, padded.width(), padded.height(), format, mFrameData.size(),
                                     mFrameData.constData());
        if (InterfaceApp *app = application()) {
            app->addTextureUploads(1);
            app->addTextureBytes(mFrameData.size());
        }
        mUploadedIndex = mCurrentIndex;
    }
}

void TextureDxt::release()
{
    if (QOpenGLFunctions_2_1 *f = currentOpenGLFunctions())
        TextureObject::release(f);
}

const uchar *TextureDxt::imageData() const
{
    if (mCurrentIndex < 0)
        return nullptr;
    if (mDecodedIndex != mCurrentIndex) {
        const QSize padded = mHeader.paddedSize();
        const QSize size = mHeader.size();
        mRgba.resize(padded.width() * padded.height() * 4);
        mRgb.resize(size.width() * size.height() * 3);
        DxtCompressor::decompress(reinterpret_cast<const uchar *>(mFrameData.constData()), padded.width(),
                                  padded.height(), mHeader.flags(), reinterpret_cast<uchar *>(mRgba.data()));
        // Alpha composes the colour over pure green: an opaque pixel keeps
        // its colour, a transparent one shows green.
        for (int y = 0; y < size.height(); ++y) {
            auto in = reinterpret_cast<const uchar *>(mRgba.constData()) + y * padded.width() * 4;
            auto out = reinterpret_cast<uchar *>(mRgb.data()) + y * size.width() * 3;
            for (int x = 0; x < size.width(); ++x, in += 4, out += 3) {
                const int alpha = in[3];
                out[0] = uchar((in[0] * alpha + 127) / 255);
                out[1] = uchar((in[1] * alpha + 255 * (255 - alpha) + 127) / 255);
                out[2] = uchar((in[2] * alpha + 127) / 255);
            }
        }
        mDecodedIndex = mCurrentIndex;
    }
    return reinterpret_cast<const uchar *>(mRgb.constData());
}
