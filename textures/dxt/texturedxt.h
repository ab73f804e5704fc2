#ifndef TEXTUREDXT_H
#define TEXTUREDXT_H

#include "dxtheader.h"
#include "textures/images/textureobject.h"
#include "textures/texture.h"

#include <QFile>

// The texture of a DXT video file. Playing reads the frame of the current
// position from the file when it changes and hands its blocks to OpenGL
// unchanged: one read and one compressed upload per frame change. The CPU
// picture (for thumbnails) is decompressed only when asked for. A file that
// can't be read or has a damaged header leaves the texture inert with an
// empty imageSize.
class TextureDxt : public Texture
{
    Q_OBJECT

public:
    explicit TextureDxt(const QString &fileName);
    ~TextureDxt() override;

    QSize textureSize() const override { return mHeader.paddedSize(); }
    QSize imageSize() const override { return mHeader.size(); }
    // The current frame without its padding, its alpha composed over green.
    const uchar *imageData() const override;
    int bytesPerLine() const override { return mHeader.size().width() * 3; }
    QImage::Format imageFormat() const override { return QImage::Format_RGB888; }
    void bind() override;
    void release() override;
    bool isAnimated() const override { return true; }
    void update(qint64 time, bool async) override;
    QString name() const override { return mFileName; }

private:
    bool readFrame(qint64 index);

    QString mFileName;
    QFile mFile;
    DxtHeader mHeader;
    QByteArray mFrameData;
    mutable QByteArray mRgba;
    mutable QByteArray mRgb;
    TextureObject mTexture;
    qint64 mCurrentIndex = -1;
    qint64 mUploadedIndex = -1;
    mutable qint64 mDecodedIndex = -1;
};

#endif // TEXTUREDXT_H
