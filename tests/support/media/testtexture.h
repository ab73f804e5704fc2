#ifndef TESTTEXTURE_H
#define TESTTEXTURE_H

#include "textures/texture.h"

#include <QImage>
#include <qopengl.h>

// A still texture made from a QImage for tests: the image sits in the top
// left of a storage of its own size or larger (padding), on a 2D or a
// rectangle target. Rectangle storage holds the rows bottom up, as the
// rectangle kinds keep them.
class TestTexture : public Texture
{
    Q_OBJECT

public:
    explicit TestTexture(const QImage &image = QImage(), const QSize &storageSize = QSize(),
                         GLenum target = GL_TEXTURE_2D);
    ~TestTexture() override;

    QSize textureSize() const override { return mStorageSize; }
    QSize imageSize() const override { return mImage.size(); }
    const uchar *imageData() const override { return mImage.isNull() ? nullptr : mImage.constBits(); }
    int bytesPerLine() const override { return mImage.bytesPerLine(); }
    QImage::Format imageFormat() const override { return mImage.format(); }
    void bind() override;
    void release() override;
    bool isAnimated() const override { return mAnimated; }
    QString name() const override { return QStringLiteral("test texture"); }
    // Restarts the playback clock when due, as the time-based kinds do.
    void update(qint64 time, bool async) override;
    // Counts the calls, then keeps the base behaviour.
    void rewind() override;

    void setAnimated(bool on) { mAnimated = on; }
    void setLastUpdate(qint64 time) { mLastUpdate = time; }
    GLuint textureId() const { return mTextureId; }
    GLenum target() const { return mTarget; }
    int rewindCount() const { return mRewindCount; }
    qint64 frameOffset() const { return mClock.frameOffset(globalTime(), mPaused); }

private:
    QImage mImage;
    QSize mStorageSize;
    GLenum mTarget;
    GLuint mTextureId = 0;
    bool mAnimated = false;
    int mRewindCount = 0;
};

#endif // TESTTEXTURE_H
