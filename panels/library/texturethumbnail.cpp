#include "texturethumbnail.h"

#include "app/app.h"
#include "textures/texture.h"
#include "textures/texturearrivals.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaProperty>

#include <memory>

TextureThumbnail::TextureThumbnail(const QString &fileName, QWidget *parent)
    : Thumbnail(parent != nullptr, nullptr)
    , mFilePath(fileName)
{
    qDebug().noquote() << QStringLiteral("Loading Texture: %1").arg(fileName);
    setEdge(App::textureThumbnailSize());
    // The name stands in for the picture until the file is open, and stays
    // when it can't be played.
    showName(fileName);
    startLoading(App::textureThumbnailSize());
}

TextureThumbnail::TextureThumbnail(const QString &fileName, const QImage &thumbnail, const QSize &size,
                                   const QUuid &uuid, const QUuid &md5, QWidget *parent)
    : Thumbnail(uuid, md5, parent != nullptr, nullptr)
    , mFilePath(fileName)
    , mThumbnailImage(thumbnail)
    , mSourceSize(size)
{
    setEdge(App::textureThumbnailSize());
    // An entry of a file that was never played has no picture: its name
    // stands in, as when it was added.
    if (mThumbnailImage.isNull())
        showName(fileName);
    else
        setPixmap(QPixmap::fromImage(mThumbnailImage));
    updateToolTip();
}

TextureThumbnail::~TextureThumbnail()
{
    const bool announce = opening();
    mAsk.drop();
    if (announce)
        TextureArrivals::instance()->announce(uuid(), QSharedPointer<Texture>());
}

void TextureThumbnail::startLoading(int edge)
{
    // What the user asked for: a Load's or a picture's file, or a pick.
    mAskOpens = true;
    mAsk.ask<TextureLoader::Loaded>(mFilePath, FileService::Urgency::User,
                                    TextureLoader::opening(mFilePath, mVolume, !fileHashed(), edge),
                                    [this](const TextureLoader::Loaded &loaded) { takeOpened(loaded); });
    TextureArrivals::instance()->expect(uuid());
    updateToolTip();
}

void TextureThumbnail::takeOpened(const TextureLoader::Loaded &loaded)
{
    mFailure = loaded.reason;
    mOpenedStamp = loaded.stamp;
    // An opening for a picture tells whether the file is there; one for a
    // Load tells its failure alone.
    if (loaded.texture || mMarkMissing)
        mMissing = !loaded.texture && !loaded.found;
    mMarkMissing = false;
    if (loaded.texture) {
        takeFileHash(loaded.md5);
        loaded.texture->setObjectName(objectName());
        watchDamage(loaded.texture.data());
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
    qDebug().noquote()
        << QStringLiteral("Texture opened: %1%2").arg(mFilePath, loaded.texture ? QString() : " (failed)");
    TextureArrivals::instance()->announce(uuid(), loaded.texture);
    emit ready(this);
}

void TextureThumbnail::prepareTexture()
{
    mHold = true;
    if (opening())
        return;
    if (mFailure.isEmpty()) {
        startLoading(0);
        return;
    }
    // A file that failed says why once; picking it again does not reopen it
    // until it changed (copied in, mounted, replaced). The file service looks
    // at it, so that a drive that stopped answering holds up no pick; a look
    // of an earlier pick is given up.
    if (App::instance()->quitting())
        return;
    mAskOpens = false;
    const QString fileName = mFilePath;
    mAsk.ask<FileStamp>(
        fileName, FileService::Urgency::User, [fileName]() { return FileStamp::of(fileName); },
        [this](const FileStamp &stamp) {
            if (stamp == mOpenedStamp)
                emit ready(this);
            else
                startLoading(0);
        });
}

void TextureThumbnail::openTexture()
{
    if (mCarriedTexture && !opening()) {
        reuseCarried();
        return;
    }
    if (opening() || hasTexture())
        return;
    // Whether the file is there is told by the opening on a file thread.
    mFailure.clear();
    mMarkMissing = true;
    startLoading(0);
}

void TextureThumbnail::carry()
{
    // A look of an earlier switch still under way hands its texture on.
    if (!opening())
        mCarriedTexture = loadedTexture();
}

void TextureThumbnail::letCarriedGo()
{
    if (!opening() && !isLocating())
        mCarriedTexture.reset();
}

void TextureThumbnail::takeCarried(TextureThumbnail &other)
{
    mCarriedTexture = std::move(other.mCarriedTexture);
    mOpenedStamp = other.mOpenedStamp;
    other.mWeakTexture.clear();
    other.mStrongTexture.reset();
    other.mKeptTexture.reset();
}

void TextureThumbnail::reuseCarried()
{
    // Nobody takes the texture before the file is known to be the one it
    // was opened from.
    mWeakTexture.clear();
    mStrongTexture.reset();
    mKeptTexture.reset();
    mAskOpens = true;
    const QString fileName = mFilePath;
    mAsk.ask<FileStamp>(
        fileName, FileService::Urgency::User, [fileName]() { return FileStamp::of(fileName); },
        [this](const FileStamp &stamp) {
            const QSharedPointer<Texture> carried = std::move(mCarriedTexture);
            if (stamp != mOpenedStamp) {
                qDebug().noquote() << QStringLiteral("Texture changed since it was opened: %1").arg(mFilePath);
                // The opening expects the entry again.
                TextureArrivals::instance()->withdraw(uuid());
                openTexture();
                return;
            }
            // Named after this entry, which the shapes' records store.
            carried->setObjectName(objectName());
            mWeakTexture = carried;
            if (mHold)
                mStrongTexture = carried;
            updateToolTip();
            qDebug().noquote() << QStringLiteral("Texture kept open: %1").arg(mFilePath);
            TextureArrivals::instance()->announce(uuid(), carried);
            emit ready(this);
        });
    TextureArrivals::instance()->expect(uuid());
    updateToolTip();
}

void TextureThumbnail::updateToolTip()
{
    const QString name = QFileInfo(mFilePath).fileName();
    const bool known = !mThumbnailImage.isNull() || mSourceSize.isValid();
    QString tip;
    if (!mMissing && !opening() && !mFailure.isEmpty()) {
        tip = name + QLatin1Char('\n') + mFailure;
    } else if (mMissing || known) {
        tip = QStringLiteral("%1\n%2x%3").arg(name).arg(mSourceSize.width()).arg(mSourceSize.height());
        if (mMissing)
            tip += QLatin1Char('\n') + tr("File not found");
        else if (!mDamage.isEmpty())
            tip += QLatin1Char('\n') + mDamage;
    } else if (opening()) {
        tip = name + QLatin1Char('\n') + tr("Loading...");
    } else {
        tip = name;
    }
    setToolTip(tip);
}

void TextureThumbnail::watchDamage(Texture *texture)
{
    const QMetaObject *meta = texture->metaObject();
    const int index = meta->indexOfProperty("damage");
    if (index < 0)
        return;
    const QMetaProperty property = meta->property(index);
    takeDamage(property.read(texture).toString());
    connect(texture, property.notifySignal(), this,
            metaObject()->method(metaObject()->indexOfSlot("takeDamage(QString)")));
}

void TextureThumbnail::takeDamage(const QString &damage)
{
    if (damage.isEmpty() || damage == mDamage)
        return;
    mDamage = damage;
    updateToolTip();
}

void TextureThumbnail::setFilePath(const QString &fileName)
{
    mFilePath = fileName;
    if (mThumbnailImage.isNull())
        showName(fileName);
    updateToolTip();
}

void TextureThumbnail::setMissing(bool missing)
{
    mMissing = missing;
    updateToolTip();
}

QSharedPointer<Texture> TextureThumbnail::texture()
{
    if (!mStrongTexture) {
        mStrongTexture = mWeakTexture.toStrongRef();
        mKeptTexture.reset();
        if (mStrongTexture)
            mVolume = mStrongTexture->volume();
        else if (!opening() && mFailure.isEmpty())
            // Nothing of the file is touched here: the file service opens it,
            // and those who await it (TextureArrivals, whenTextureReady)
            // take it as it comes. A file that failed keeps its reason until
            // a pick finds it changed.
            openTexture();
    }
    return mStrongTexture;
}

void TextureThumbnail::whenTextureReady(QObject *context, const std::function<void()> &then)
{
    if (hasTexture() || (!opening() && !mFailure.isEmpty())) {
        then();
        return;
    }
    openTexture();
    const auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(this, &TextureThumbnail::ready, context, [once, then]() {
        disconnect(*once);
        then();
    });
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
