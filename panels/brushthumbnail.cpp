/*
 * A library tile for one brush image. Built from a path, it reads the image at once, resizes it to
 * power-of-two sides, scales a thumbnail from it and shows it; built from a stored record, it
 * takes the stored thumbnail and size and reads the file only when the thumbnail is missing.
 * texture() turns the image into a TextureBrush on demand, holds it strongly until deselect and
 * weakly after, and drops its own image copy once the texture exists.
 */
#include "brushthumbnail.h"

#include "app/app.h"
#include "brushrecord.h"
#include "textures/texturebrush.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageReader>

BrushThumbnail::BrushThumbnail(const QString &fileName, QWidget *parent)
    : Thumbnail(true, parent)
    , mFilePath(fileName)
{
    qDebug().noquote() << QStringLiteral("Loading Brush: %1").arg(fileName);
    // An unreadable file leaves the tile with no pixmap and no tooltip.
    if (!loadImage())
        return;
    makeThumbnail();
    showImage();
}

BrushThumbnail::BrushThumbnail(const BrushRecord &entry, QWidget *parent)
    : Thumbnail(entry.uuid, entry.md5, true, parent)
    , mFilePath(entry.fileName)
    , mThumbnailImage(entry.thumbnail)
    , mSourceSize(entry.size)
{
    // Picture files may carry no thumbnail: the file gives one.
    if (mThumbnailImage.isNull() && QFileInfo::exists(mFilePath) && loadImage())
        makeThumbnail();
    showImage();
}

void BrushThumbnail::makeThumbnail()
{
    const int edge = App::brushThumbnailSize();
    // The longer side is scaled to the edge; e.g. a 256x512 image with an edge of 50 becomes
    // 25x50, and a square one goes by its width.
    mThumbnailImage = mBrushImage.height() > mBrushImage.width()
        ? mBrushImage.scaledToHeight(edge, Qt::SmoothTransformation)
        : mBrushImage.scaledToWidth(edge, Qt::SmoothTransformation);
}

void BrushThumbnail::showImage()
{
    const int edge = App::brushThumbnailSize();
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setMinimumSize(edge, edge);
    setMaximumSize(edge, edge);
    setPixmap(QPixmap::fromImage(mThumbnailImage));
    QString tip = QStringLiteral("%1\n%2x%3")
                      .arg(QFileInfo(mFilePath).fileName())
                      .arg(mSourceSize.width())
                      .arg(mSourceSize.height());
    // An entry kept for a file that is not there (a drive not mounted).
    if (!QFileInfo::exists(mFilePath))
        tip += QLatin1Char('\n') + tr("File not found");
    setToolTip(tip);
}

bool BrushThumbnail::loadImage()
{
    QImageReader reader(mFilePath);
    mBrushImage = reader.read();
    if (mBrushImage.isNull()) {
        qWarning().noquote() << QStringLiteral("Can't read brush image %1: %2").arg(mFilePath, reader.errorString());
        return false;
    }
    hashFileOnce(mFilePath);
    // The image is stretched to these sides without keeping its aspect ratio, so every brush
    // texture has power-of-two sides.
    const QSize target(nextPowerOfTwo(mBrushImage.width()), nextPowerOfTwo(mBrushImage.height()));
    if (target != mBrushImage.size())
        mBrushImage = mBrushImage.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The tooltip and the record show this resized size, not the file's own.
    mSourceSize = mBrushImage.size();
    return true;
}

QSharedPointer<Texture> BrushThumbnail::texture()
{
    if (mStrongTexture)
        return mStrongTexture;
    // Another holder may still keep the texture alive, in which case it is reused without reading
    // the file.
    mStrongTexture = mWeakTexture.toStrongRef();
    if (mStrongTexture)
        return mStrongTexture;
    if (mBrushImage.isNull()) {
        qDebug().noquote() << QStringLiteral("Loading Brush: %1").arg(mFilePath);
        if (!loadImage())
            return QSharedPointer<Texture>();
    }
    mStrongTexture.reset(new TextureBrush(mFilePath, mBrushImage));
    mStrongTexture->setObjectName(objectName());
    mWeakTexture = mStrongTexture;
    // The texture keeps its own copy.
    mBrushImage = QImage();
    qDebug().noquote() << QStringLiteral("Unloading Brush: %1").arg(mFilePath);
    return mStrongTexture;
}

void BrushThumbnail::deselect()
{
    // Only the strong hold goes; the weak one still lets texture() recover the texture while any
    // other holder keeps it.
    mStrongTexture.reset();
    Thumbnail::deselect();
}

BrushRecord BrushThumbnail::record() const
{
    return {uuid(), mFilePath, mThumbnailImage, mSourceSize, md5()};
}
