/*
 * A library tile that paints a linear gradient from one corner of a square preview to the opposite
 * corner. Each change of the stops repaints the preview and marks the texture stale, so the next
 * texture() call makes a new TextureGradient. The tile holds the current texture strongly while it
 * is selected and only weakly after that. It also keeps a weak reference to every texture it has
 * made, so liveTextures() can report the versions that brushes still hold.
 */
#include "gradientthumbnail.h"

#include "app/app.h"
#include "textures/images/texturegradient.h"

#include <QPainter>

GradientThumbnail::GradientThumbnail(const QGradientStops &stops, const QUuid &uuid, QWidget *parent)
    : Thumbnail(uuid, uuid, true, parent)
{
    setUp();
    setStops(stops);
}

GradientThumbnail::GradientThumbnail(QWidget *parent)
    : Thumbnail(true, parent)
{
    setUp();
}

void GradientThumbnail::setUp()
{
    // The preview is square, with an edge of App::gradientThumbnailSize().
    const int edge = App::gradientThumbnailSize();
    mPreview = QImage(edge, edge, QImage::Format_RGB32);
    mGradient.setStart(0, 0);
    mGradient.setFinalStop(edge, edge);
    updateGradient();
    setAlignment(Qt::AlignCenter);
    setMinimumSize(edge, edge);
    setMaximumSize(edge, edge);
    // No texture exists yet, so there is nothing stale; texture() still makes one, because none is
    // held.
    mTextureStale = false;
}

void GradientThumbnail::setStops(const QGradientStops &stops)
{
    mGradient.setStops(stops);
    updateGradient();
}

void GradientThumbnail::updateGradient()
{
    // Opaque black under stops that are not opaque.
    mPreview.fill(Qt::black);
    QPainter painter(&mPreview);
    painter.fillRect(mPreview.rect(), QBrush(mGradient));
    painter.end();
    setPixmap(QPixmap::fromImage(mPreview));
    mTextureStale = true;
}

QSharedPointer<Texture> GradientThumbnail::texture()
{
    // When the stops have not changed, a texture that something else still holds is taken back
    // through the weak pointer, so selecting the tile again hands out the same texture.
    if (!mStrongTexture && !mTextureStale)
        mStrongTexture = mWeakTexture.toStrongRef();
    if (!mStrongTexture || mTextureStale) {
        QSharedPointer<TextureGradient> texture(new TextureGradient(mGradient.stops()));
        // The texture takes the tile's object name, which GradientWidget reads back as the uuid of
        // that version.
        texture->setObjectName(objectName());
        mStrongTexture = texture;
        mWeakTexture = mStrongTexture;
        // The list records every texture made, in order, so that liveTextures() returns them
        // oldest first.
        mMadeTextures.append(texture);
        mTextureStale = false;
    }
    return mStrongTexture;
}

QList<QSharedPointer<TextureGradient>> GradientThumbnail::liveTextures() const
{
    QList<QSharedPointer<TextureGradient>> live;
    for (const QWeakPointer<TextureGradient> &made : mMadeTextures) {
        if (QSharedPointer<TextureGradient> texture = made.toStrongRef())
            live.append(texture);
    }
    return live;
}

void GradientThumbnail::deselect()
{
    // Once the strong pointer is dropped, only brushes keep the current texture alive.
    mStrongTexture.reset();
    // Forget the textures nothing holds any more.
    QList<QWeakPointer<TextureGradient>> alive;
    // Weak pointers whose texture is gone are dropped, so the list does not keep growing across
    // edits.
    for (const QWeakPointer<TextureGradient> &made : qAsConst(mMadeTextures)) {
        if (!made.isNull())
            alive.append(made);
    }
    mMadeTextures = alive;
    Thumbnail::deselect();
}
