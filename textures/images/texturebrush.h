#ifndef TEXTUREBRUSH_H
#define TEXTUREBRUSH_H

#include "textures/texture.h"

#include <QImage>

class QOpenGLTexture;

// A brush image: a still picture with power-of-two sides in a mipmapped
// OpenGL texture. It is uploaded at its first bind, with the context
// current, so making one needs no context.
class TextureBrush : public Texture
{
    Q_OBJECT

public:
    TextureBrush(const QString &fileName, const QImage &image);
    ~TextureBrush() override;

    QSize textureSize() const override { return mImage.size(); }
    QSize imageSize() const override { return mSize; }
    const uchar *imageData() const override { return mImage.constBits(); }
    int bytesPerLine() const override { return mImage.bytesPerLine(); }
    QImage::Format imageFormat() const override { return mImage.format(); }
    void bind() override;
    void release() override;
    bool isAnimated() const override { return false; }
    QString name() const override { return mFileName; }

private:
    void upload();

    QString mFileName;
    QImage mImage;
    QOpenGLTexture *mTexture = nullptr;
    QSize mSize;
};

#endif // TEXTUREBRUSH_H
