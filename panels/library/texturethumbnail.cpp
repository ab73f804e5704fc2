#include "texturethumbnail.h"

#include "app/app.h"
#include "textures/texture.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

TextureThumbnail::TextureThumbnail(const QString &fileName, QWidget *parent)
    : Thumbnail(parent != nullptr, nullptr)
    , mFilePath(fileName)
{
    qDebug().noquote() << QStringLiteral("Loading Texture: %1").arg(fileName);
    setEdge();
    // The name stands in for the picture until the file is open, and stays
    // when it can't be played.
    setWordWrap(true);
    setText(QFileInfo(fileName).fileName());
    startLoading(App::textureThumbnailSize());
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

void TextureThumbnail::startLoading(int edge)
{
    mLoading = new QFutureWatcher<TextureLoader::Loaded>(this);
    QFutureWatcher<TextureLoader::Loaded> *loading = mLoading;
    connect(loading, &QFutureWatcherBase::finished, this, [this, loading]() {
        if (loading == mLoading)
            finishLoading();
    });
    mLoading->setFuture(TextureLoader::start(mFilePath, mVolume, !fileHashed(), edge));
    updateToolTip();
}

void TextureThumbnail::finishLoading()
{
    if (!mLoading)
        return;
    mLoading->waitForFinished();
    const TextureLoader::Loaded loaded = mLoading->result();
    mLoading->deleteLater();
    mLoading = nullptr;
    takeFileHash(loaded.md5);
    mFailure = loaded.reason;
    if (loaded.texture) {
        loaded.texture->setObjectName(objectName());
        mWeakTexture = loaded.texture;
        mSourceSize = loaded.texture->imageSize();
        if (mThumbnailImage.isNull() && !loaded.thumbnail.isNull()) {
            mThumbnailImage = loaded.thumbnail;
            setPixmap(QPixmap::fromImage(mThumbnailImage));
        }
        // Held as the pick's, or kept for a pick to come until the panel lets it go.
        (mHold ? mStrongTexture : mKeptTexture) = loaded.texture;
    }
    updateToolTip();
    emit ready(this);
}

void TextureThumbnail::prepareTexture()
{
    mHold = true;
    mFailure.clear();
    if (!mLoading)
        startLoading(0);
}

void TextureThumbnail::updateToolTip()
{
    const QString name = QFileInfo(mFilePath).fileName();
    const bool known = !mThumbnailImage.isNull() || mSourceSize.isValid();
    QString tip;
    if (!mMissing && !mLoading && !mFailure.isEmpty()) {
        tip = name + QLatin1Char('\n') + mFailure;
    } else if (mMissing || known) {
        tip = QStringLiteral("%1\n%2x%3").arg(name).arg(mSourceSize.width()).arg(mSourceSize.height());
        if (mMissing)
            tip += QLatin1Char('\n') + tr("File not found");
    } else if (mLoading) {
        tip = name + QLatin1Char('\n') + tr("Loading...");
    } else {
        return;
    }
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
    setMissing(!QFileInfo::exists(mFilePath));
    if (mMissing) {
        qWarning().noquote() << notFound(mFilePath);
        return false;
    }
    hashFileOnce(mFilePath);
    mFailure.clear();
    mStrongTexture = TextureLoader::open(mFilePath, &mFailure);
    updateToolTip();
    if (!mStrongTexture)
        return false;
    mStrongTexture->setVolume(mVolume);
    mStrongTexture->setObjectName(objectName());
    mWeakTexture = mStrongTexture;
    mSourceSize = mStrongTexture->imageSize();
    return true;
}

QSharedPointer<Texture> TextureThumbnail::texture()
{
    if (!mStrongTexture) {
        mStrongTexture = mWeakTexture.toStrongRef();
        mKeptTexture.reset();
        if (mStrongTexture) {
            mVolume = mStrongTexture->volume();
        } else if (!mFailure.isEmpty()) {
            // Its last opening failed; the next pick tries again.
            return QSharedPointer<Texture>();
        } else if (mLoading) {
            // Somebody needs it now: the opening under way gives it.
            mHold = true;
            finishLoading();
            return mStrongTexture;
        } else if (!loadTexture()) {
            return QSharedPointer<Texture>();
        }
    }
    return mStrongTexture;
}

QSharedPointer<Texture> TextureThumbnail::loadedTexture() const
{
    return mStrongTexture ? mStrongTexture : mWeakTexture.toStrongRef();
}

void TextureThumbnail::letGo()
{
    mKeptTexture.reset();
}

void TextureThumbnail::deselect()
{
    mHold = false;
    mStrongTexture.reset();
    mKeptTexture.reset();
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
