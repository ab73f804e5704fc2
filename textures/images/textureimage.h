#ifndef TEXTUREIMAGE_H
#define TEXTUREIMAGE_H

#include "gifanimation.h"
#include "textureobject.h"
#include "textures/texture.h"

// The texture of a GIF file. Every frame is decoded and composed once at
// construction; playing only switches between the prepared pictures and
// uploads the one shown (as BGRA) when it changed. A GIF of one frame is a
// still texture. A file that can't be read leaves an empty imageSize.
class TextureImage : public Texture
{
    Q_OBJECT

public:
    explicit TextureImage(const QString &fileName);
    ~TextureImage() override;

    QSize textureSize() const override { return mTextureSize; }
    QSize imageSize() const override { return mImageSize; }
    const uchar *imageData() const override;
    int bytesPerLine() const override { return mImage.bytesPerLine(); }
    QImage::Format imageFormat() const override { return mImage.format(); }
    void bind() override;
    void release() override;
    bool isAnimated() const override { return mAnimation.frames().size() > 1; }
    void update(qint64 time, bool async) override;
    QString name() const override { return mFileName; }

private:
    QString mFileName;
    GifAnimation mAnimation;
    QImage mImage;
    QSize mImageSize;
    QSize mTextureSize;
    int mCurrentIndex = 0;
    int mUploadedIndex = -1;
    TextureObject mTexture;
};

#endif // TEXTUREIMAGE_H
