#ifndef TEXTUREGRADIENT_H
#define TEXTUREGRADIENT_H

#include "textures/texture.h"

#include <QGradientStops>
#include <QImage>

class QOpenGLTexture;

// A colour gradient as a one-dimensional texture of 256 texels, painted from
// its stops when built and uploaded at its first bind; it never changes.
class TextureGradient : public Texture
{
    Q_OBJECT

public:
    explicit TextureGradient(const QGradientStops &stops);
    ~TextureGradient() override;

    QSize textureSize() const override { return QSize(Width, 1); }
    QSize imageSize() const override { return QSize(Width, 1); }
    const uchar *imageData() const override { return mImage.constBits(); }
    int bytesPerLine() const override { return mImage.bytesPerLine(); }
    QImage::Format imageFormat() const override { return QImage::Format_RGB32; }
    // With a context current: uploads on the first call, then enables
    // GL_TEXTURE_1D and binds the texture.
    void bind() override;
    void release() override;
    bool isAnimated() const override { return false; }
    QString name() const override { return QString(); }

    // The stops it was painted from.
    const QGradientStops &stops() const { return mStops; }

    static constexpr int Width = 256;

private:
    void upload();

    QGradientStops mStops;
    QImage mImage;
    QOpenGLTexture *mTexture = nullptr;
};

#endif // TEXTUREGRADIENT_H
