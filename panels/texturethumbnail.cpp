/*
 * Builds and manages the library tile of one media file. The first constructor reads the file once
 * through loadTexture to make the scaled picture and record the size, then drops the texture. The
 * second takes a stored picture and size and reads nothing. texture() later gives a texture from,
 * in order: the tile's own strong reference, the weak one that brushes may keep alive, or a fresh
 * load. deselect drops the strong one. The volume is kept in mVolume while no texture is held, and
 * is copied into or out of a texture as it is made or found.
 */
#include "texturethumbnail.h"

#include "app/app.h"
#include "textures/texture.h"
#include "textures/texturedxt.h"
#include "textures/textureimage.h"
#include "textures/videolibrary.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// The texture kind follows the file's ending, whatever its case: GIF
// animations, DXT video files, and FFmpeg for every other file. Null when
// the video module can't be loaded.
QSharedPointer<Texture> makeTexture(const QString &fileName)
{
    if (fileName.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
        return QSharedPointer<Texture>(new TextureImage(fileName));
    if (fileName.endsWith(QLatin1String(".dxt"), Qt::CaseInsensitive))
        return QSharedPointer<Texture>(new TextureDxt(fileName));
    return VideoLibrary::open(fileName);
}

} // namespace

TextureThumbnail::TextureThumbnail(const QString &fileName, QWidget *parent)
    : Thumbnail(parent != nullptr, nullptr)
    , mFilePath(fileName)
{
    qDebug().noquote() << QStringLiteral("Loading Texture: %1").arg(fileName);
    setEdge();
    if (!loadTexture())
        return;
    const int edge = App::textureThumbnailSize();
    // The frame wraps the texture's own pixels without copying; it is read only before the texture
    // is released, and the scaled image owns its data.
    const QImage frame(mStrongTexture->imageData(), mStrongTexture->imageSize().width(),
                       mStrongTexture->imageSize().height(), mStrongTexture->bytesPerLine(),
                       mStrongTexture->imageFormat());
    if (!frame.isNull()) {
        // The longer side is scaled to the edge with the ratio kept: a 1920x1080 frame with an
        // edge of 128 becomes 128x72.
        mThumbnailImage = frame.height() > frame.width() ? frame.scaledToHeight(edge, Qt::SmoothTransformation)
                                                         : frame.scaledToWidth(edge, Qt::SmoothTransformation);
        setPixmap(QPixmap::fromImage(mThumbnailImage));
    }
    updateToolTip();
    // Nobody needs the decoder until the tile is picked.
    mStrongTexture.reset();
}

TextureThumbnail::TextureThumbnail(const QString &fileName, const QImage &thumbnail, const QSize &size,
                                   const QUuid &uuid, const QUuid &md5, QWidget *parent)
    : Thumbnail(uuid, md5, parent != nullptr, nullptr)
    , mFilePath(fileName)
    , mThumbnailImage(thumbnail)
    , mSourceSize(size)
{
    setEdge();
    setPixmap(QPixmap::fromImage(mThumbnailImage));
    updateToolTip();
}

void TextureThumbnail::setEdge()
{
    const int edge = App::textureThumbnailSize();
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setMinimumSize(edge, edge);
    setMaximumSize(edge, edge);
}

void TextureThumbnail::updateToolTip()
{
    // Returns only when there is neither a picture, nor a valid size, nor the missing mark.
    if (mThumbnailImage.isNull() && !mSourceSize.isValid() && !mMissing)
        return;
    QString tip = QStringLiteral("%1\n%2x%3")
                      .arg(QFileInfo(mFilePath).fileName())
                      .arg(mSourceSize.width())
                      .arg(mSourceSize.height());
    if (mMissing)
        tip += QLatin1Char('\n') + tr("File not found");
    setToolTip(tip);
}

void TextureThumbnail::setMissing(bool missing)
{
    mMissing = missing;
    updateToolTip();
}

QString TextureThumbnail::notFound(const QString &fileName)
{
    const QFileInfo file(fileName);
    return QStringLiteral("%1: the file was not found at %2")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
}

bool TextureThumbnail::loadTexture()
{
    // Checked again at every load, so a file that has come back clears the missing mark.
    setMissing(!QFileInfo::exists(mFilePath));
    if (mMissing) {
        qWarning().noquote() << notFound(mFilePath);
        return false;
    }
    // Hashed before a texture is made, so a file no decoder can play is still hashed.
    hashFileOnce(mFilePath);
    mStrongTexture = makeTexture(mFilePath);
    if (!mStrongTexture)
        return false;
    // The stored volume goes into the new texture before its size is checked.
    mStrongTexture->setVolume(mVolume);
    // An empty size counts as unplayable: the texture is dropped and mSourceSize keeps its earlier
    // value.
    if (mStrongTexture->imageSize().isEmpty()) {
        mStrongTexture.reset();
        return false;
    }
    mStrongTexture->setObjectName(objectName());
    // The weak copy lets texture() find the same texture again after deselect while a brush still
    // holds it.
    mWeakTexture = mStrongTexture;
    mSourceSize = mStrongTexture->imageSize();
    return true;
}

QSharedPointer<Texture> TextureThumbnail::texture()
{
    if (!mStrongTexture) {
        // Found again through a brush: the volume is taken from it, since it may have changed
        // while this tile held no reference.
        mStrongTexture = mWeakTexture.toStrongRef();
        if (mStrongTexture)
            mVolume = mStrongTexture->volume();
        else if (!loadTexture())
            return QSharedPointer<Texture>();
    }
    return mStrongTexture;
}

QSharedPointer<Texture> TextureThumbnail::loadedTexture() const
{
    return mStrongTexture ? mStrongTexture : mWeakTexture.toStrongRef();
}

void TextureThumbnail::deselect()
{
    // Frees the decoder unless a brush still holds the texture.
    mStrongTexture.reset();
    Thumbnail::deselect();
}

double TextureThumbnail::volume() const
{
    return mStrongTexture ? mStrongTexture->volume() : mVolume;
}

void TextureThumbnail::setVolume(double volume)
{
    mVolume = volume;
    if (mStrongTexture)
        mStrongTexture->setVolume(volume);
}
