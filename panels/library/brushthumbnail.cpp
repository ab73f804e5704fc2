#include "brushthumbnail.h"

#include "app/app.h"
#include "app/files/regularfile.h"
#include "app/files/stoppingfile.h"
#include "app/pooltasks.h"
#include "brushrecord.h"
#include "textures/images/texturebrush.h"
#include "textures/mediabudget.h"
#include "textures/texturearrivals.h"
#include "unreadablefiles.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

namespace {

// libpng tells its errors on stderr itself, past the log: a PNG file cut
// short inside a chunk, or before its image data, is told without it.
bool pngCutShort(QFile &file)
{
    if (file.read(8) != QByteArray("\x89PNG\r\n\x1a\n", 8))
        return false;
    bool imageData = false;
    // Chunks: length, type, data and CRC, up to the end of the file.
    for (;;) {
        const QByteArray header = file.read(8);
        if (header.isEmpty())
            return !imageData;
        const qint64 end = file.pos() + qFromBigEndian<quint32>(header.constData()) + 4;
        if (header.size() < 8 || end > file.size())
            return true;
        if (header.mid(4) == "IEND")
            return false;
        imageData = imageData || header.mid(4) == "IDAT";
        file.seek(end);
    }
}

// Why an image of that size and format is refused by the media budget;
// empty when it fits or tells no size. Its most is its texture's making:
// the picture at power-of-two sides in the image's own format, the 8-bit
// RGBA copy OpenGL is handed and the texture's storage with its mipmaps, a
// third more. Reading it takes less: the image as read is no larger than
// that picture.
QString budgetRefusal(const QSize &size, QImage::Format format)
{
    if (size.isEmpty())
        return QString();
    const QSize sides(nextPowerOfTwo(size.width()), nextPowerOfTwo(size.height()));
    const qint64 pixels = qint64(sides.width()) * sides.height();
    const qint64 own = qMax(4, QImage::toPixelFormat(format).bitsPerPixel() / 8);
    return MediaBudget::memoryRefusal(QStringLiteral("its picture of %1 x %2, made %3 x %4 for its texture,")
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(sides.width())
                                          .arg(sides.height()),
                                      pixels * own + pixels * 4 + pixels * 4 * 4 / 3);
}

} // namespace

BrushThumbnail::BrushThumbnail(const QString &fileName, QWidget *parent)
    : Thumbnail(true, parent)
    , mFilePath(fileName)
{
    // The name stands in for the picture until the image is read, and stays
    // when it can't be.
    setEdge(App::brushThumbnailSize());
    showName(fileName);
    setToolTip(QFileInfo(fileName).fileName() + QLatin1Char('\n') + tr("Loading..."));
    startLoading();
}

BrushThumbnail::BrushThumbnail(const BrushRecord &entry, QWidget *parent)
    : Thumbnail(entry.uuid, entry.md5, true, parent)
    , mFilePath(entry.fileName)
    , mThumbnailImage(entry.thumbnail)
    , mSourceSize(entry.size)
{
    showImage();
}

BrushThumbnail::~BrushThumbnail()
{
    // A reading not begun is called off, and one under way stops.
    mLoading.drop();
    if (mAnnounce)
        TextureArrivals::instance()->announce(uuid(), QSharedPointer<Texture>());
}

void BrushThumbnail::lookAtFile()
{
    // Picture files may carry no thumbnail, nor a library entry saved while
    // its image was still being read: the file gives one. Nothing of the
    // file is looked at here, so that a drive that stopped answering holds
    // a file thread, never the start.
    if (mThumbnailImage.isNull())
        startLoading(FileService::Urgency::Background, true);
    else
        locateFile(mFilePath, false, {}, [this](const EntryLocator::Found &found) {
            mMissing = !found.found;
            showImage();
        });
}

BrushThumbnail::ReadImage BrushThumbnail::readImage(const QString &fileName, bool hash)
{
    ReadImage read;
    // A file that could not be read is not read again until it changes.
    const UnreadableFiles unreadable(QStringLiteral("UnreadableBrushImages"));
    read.reason = unreadable.reason(fileName);
    if (!read.reason.isEmpty())
        return read;
    // A pipe named like an image would hold the thread until another program
    // writes to it; a large image stops decoding once the program quits.
    StoppingFile file(fileName);
    QImage image;
    if (RegularFile::open(file, &read.reason)) {
        const bool cutShort = pngCutShort(file);
        if (cutShort || !file.seek(0)) {
            read.reason = cutShort ? tr("The file ends early: it was cut short") : file.errorString();
        } else {
            QImageReader reader(&file, QFileInfo(fileName).suffix().toLatin1());
            // A photo is shown as its EXIF orientation says, as a phone took it.
            reader.setAutoTransform(true);
            // The size the header claims is checked before anything is decoded.
            read.reason = budgetRefusal(reader.size(), reader.imageFormat());
            if (read.reason.isEmpty())
                image = reader.read();
            if (read.reason.isEmpty() && image.isNull())
                read.reason = reader.errorString();
        }
    }
    // A read cut short by the quit says nothing against the file.
    if (PoolTasks::stopping())
        return ReadImage();
    // A reader that told no size is held to the budget before the image grows.
    if (!image.isNull()) {
        read.reason = budgetRefusal(image.size(), image.format());
        if (!read.reason.isEmpty())
            image = QImage();
    }
    if (image.isNull()) {
        qWarning().noquote() << QStringLiteral("Can't read brush image %1: %2").arg(fileName, read.reason);
        unreadable.remember(fileName, read.reason);
        return read;
    }
    unreadable.forget(fileName);
    if (hash)
        read.md5 = App::fileHash(fileName);
    const QSize target(nextPowerOfTwo(image.width()), nextPowerOfTwo(image.height()));
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int edge = App::brushThumbnailSize();
    read.thumbnail = image.height() > image.width() ? image.scaledToHeight(edge, Qt::SmoothTransformation)
                                                    : image.scaledToWidth(edge, Qt::SmoothTransformation);
    read.image = image;
    return read;
}

bool BrushThumbnail::takeImage(const ReadImage &read)
{
    mFailure = read.reason;
    if (read.image.isNull())
        return false;
    takeFileHash(read.md5);
    mBrushImage = read.image;
    mSourceSize = mBrushImage.size();
    if (mThumbnailImage.isNull())
        mThumbnailImage = read.thumbnail;
    return true;
}

void BrushThumbnail::startLoading(FileService::Urgency urgency, bool whenThere)
{
    qDebug().noquote() << QStringLiteral("Loading Brush: %1").arg(mFilePath);
    const QString fileName = mFilePath;
    const bool hash = !fileHashed();
    mReadInBackground = urgency == FileService::Urgency::Background;
    mLoading.ask<ReadImage>(
        fileName, urgency,
        [fileName, hash, whenThere]() {
            if (whenThere && !QFileInfo::exists(fileName)) {
                ReadImage missing;
                missing.missing = true;
                return missing;
            }
            return readImage(fileName, hash);
        },
        [this](const ReadImage &read) { takeRead(read); });
}

void BrushThumbnail::readForUser()
{
    if (!isLoading() || mReadInBackground)
        startLoading();
}

void BrushThumbnail::takeRead(const ReadImage &read)
{
    const bool shown = !mThumbnailImage.isNull();
    mMissing = read.missing;
    const bool made = takeImage(read) && !shown;
    if (made || mMissing)
        showImage();
    else if (!mFailure.isEmpty())
        setToolTip(QFileInfo(mFilePath).fileName() + QLatin1Char('\n') + mFailure);
    if (mAnnounce) {
        mAnnounce = false;
        TextureArrivals::instance()->announce(uuid(), makeTexture());
    }
    if (made)
        emit thumbnailMade(this);
    emit ready(this);
}

void BrushThumbnail::prepareImage()
{
    if (imageReady())
        emit ready(this);
    else
        readForUser();
}

void BrushThumbnail::openForShapes()
{
    if (imageReady()) {
        TextureArrivals::instance()->announce(uuid(), makeTexture());
        return;
    }
    // One announcement reaches every brush that awaits the entry.
    if (mAnnounce) {
        TextureArrivals::instance()->withdraw(uuid());
        return;
    }
    mAnnounce = true;
    readForUser();
}

void BrushThumbnail::runDrag(QDrag *drag)
{
    prepareImage();
    Thumbnail::runDrag(drag);
}

void BrushThumbnail::showImage()
{
    setEdge(App::brushThumbnailSize());
    // An image that could never be read has no picture: its name stands in.
    if (mThumbnailImage.isNull())
        showName(mFilePath);
    else
        setPixmap(QPixmap::fromImage(mThumbnailImage));
    QString tip = QFileInfo(mFilePath).fileName();
    if (!mFailure.isEmpty())
        tip += QLatin1Char('\n') + mFailure;
    else if (mSourceSize.isValid())
        tip += QStringLiteral("\n%1x%2").arg(mSourceSize.width()).arg(mSourceSize.height());
    // An entry kept for a file that is not there (a drive not mounted).
    if (mMissing)
        tip += QLatin1Char('\n') + tr("File not found");
    setToolTip(tip);
}

QSharedPointer<Texture> BrushThumbnail::texture()
{
    if (!mStrongTexture)
        mStrongTexture = makeTexture();
    // An image not read yet comes from the file service; a failed one is
    // read again by a pick (prepareImage).
    if (!mStrongTexture && mFailure.isEmpty())
        readForUser();
    return mStrongTexture;
}

QSharedPointer<Texture> BrushThumbnail::makeTexture()
{
    QSharedPointer<Texture> texture = mWeakTexture.toStrongRef();
    if (texture || mBrushImage.isNull())
        return texture;
    texture.reset(new TextureBrush(mFilePath, mBrushImage));
    texture->setObjectName(objectName());
    mWeakTexture = texture;
    // The texture keeps its own copy.
    mBrushImage = QImage();
    qDebug().noquote() << QStringLiteral("Unloading Brush: %1").arg(mFilePath);
    return texture;
}

void BrushThumbnail::deselect()
{
    mStrongTexture.reset();
    Thumbnail::deselect();
}

BrushRecord BrushThumbnail::record() const
{
    return {uuid(), mFilePath, mThumbnailImage, mSourceSize, md5()};
}
