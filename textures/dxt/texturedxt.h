#ifndef TEXTUREDXT_H
#define TEXTUREDXT_H

#include "dxtreader.h"
#include "textures/images/textureobject.h"
#include "textures/texture.h"

#include <memory>

// The texture of a DXT video file. Playing takes the frame of the current
// position, which its reader reads from the file on a thread of its own, and
// hands its blocks to OpenGL unchanged: one read and one compressed upload
// per frame change. A tick waits for a frame being read a little at most
// (TickWait), with AsyncTextures as without; a frame not read by then leaves
// the one shown. The CPU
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
    QString mFileName;
    // Held apart from the texture: a texture that goes while its reader is
    // held in a read the system holds (a hung network mount) leaves it to
    // that thread.
    const std::shared_ptr<DxtReader> mReader = std::make_shared<DxtReader>();
    // Empty while the file can't be played.
    DxtHeader mHeader;
    QByteArray mFrameData;
    mutable QByteArray mRgba;
    mutable QByteArray mRgb;
    TextureObject mTexture;
    qint64 mCurrentIndex = -1;
    // The frame asked of the reader and not taken yet; -1 when none.
    qint64 mAskedIndex = -1;
    qint64 mUploadedIndex = -1;
    mutable qint64 mDecodedIndex = -1;
};

#endif // TEXTUREDXT_H
