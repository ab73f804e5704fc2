#ifndef GRADIENTTHUMBNAIL_H
#define GRADIENTTHUMBNAIL_H

#include "thumbnail.h"

#include <QGradientStops>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QSharedPointer>
#include <QWeakPointer>

class TextureGradient;

// A gradient of the library: its stops, a diagonal preview, and the
// one-dimensional texture made from the stops. Every change of the stops
// makes the next texture anew, so brushes keep the version they took.
class GradientThumbnail : public Thumbnail
{
    Q_OBJECT

public:
    // A stored gradient; its uuid is its identity in every stored form.
    GradientThumbnail(const QGradientStops &stops, const QUuid &uuid, QWidget *parent);
    // A new gradient: black at 0, white at 1.
    explicit GradientThumbnail(QWidget *parent);

    bool isTexture() const override { return true; }
    QSharedPointer<Texture> texture() override;

    QGradientStops stops() const { return mGradient.stops(); }
    void setStops(const QGradientStops &stops);
    // The textures made from this tile that something still holds, oldest first.
    QList<QSharedPointer<TextureGradient>> liveTextures() const;

public slots:
    void deselect() override;
    // Repaints the preview from the stops; the next texture is made anew.
    void updateGradient();

private:
    void setUp();

    QLinearGradient mGradient;
    QImage mPreview;
    QSharedPointer<Texture> mStrongTexture;
    QList<QWeakPointer<TextureGradient>> mMadeTextures;
    bool mTextureStale = false;
};

#endif // GRADIENTTHUMBNAIL_H
