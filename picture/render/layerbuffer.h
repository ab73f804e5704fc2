#ifndef LAYERBUFFER_H
#define LAYERBUFFER_H

#include <QImage>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QVector>
#include <qopengl.h>

class GraphicsViewport;
class QOpenGLFramebufferObject;
class QOpenGLFunctions_2_1;

// One off-screen image of the viewport's size. It is kept from one tick to the
// next and cleared only after invalidate(), so a layer can add to its image.
// The image lives in a framebuffer object (optionally multisampled, resolved by
// a blit), or, without framebuffers, is drawn into the current framebuffer and
// read back into a power-of-two texture.
class LayerBuffer : public QObject
{
    Q_OBJECT

public:
    explicit LayerBuffer(QObject *parent = nullptr);
    ~LayerBuffer() override;

    // Binds the image for drawing with the GL viewport over the buffer's size;
    // end() resolves the image and restores the framebuffer and viewport.
    void begin(GraphicsViewport *viewport);
    void end(GraphicsViewport *viewport);
    // The unit square with this buffer's texture coordinates; the caller binds the texture.
    void draw();
    // The unit square textured with this buffer's image on unit 0, combined
    // with the current colour by the texture environment mode; unbinds after.
    void drawTextured(GLint mode);
    // The unit square with this buffer's coordinates on unit 0 and the other's on unit 1.
    void drawPair(LayerBuffer *other);
    // The unit square showing a whole framebuffer's texture upright on unit 0,
    // replacing the current colour; unbinds after.
    static void drawFramebufferTexture(GLuint texture);
    void copyFrom(GraphicsViewport *viewport, LayerBuffer *source, bool keepBound);
    void invalidate() { mDirty = true; }
    void freeResources();

    GLuint texture() const;
    // The image read back, top row first, with straight colours: at its own
    // size, or scaled to another (aspect ignored) on the OpenGL side so that
    // only that many pixels are read. Null without a framebuffer.
    QImage toImage() const;
    QImage toImage(const QSize &size) const;
    QSize size() const { return mSize; }
    QSizeF texCoordScale() const { return mTexCoordScale; }
    // Samples of the multisampled framebuffer in front of the image; 0 without one.
    int samples() const;
    bool usesFrameBuffer() const { return mTextureFbo != nullptr; }
    // Goes up whenever the image may have changed: a drawing ended, or the
    // resources were freed.
    quint64 version() const { return mVersion; }
    // Appends what tells an image apart to a composite's signature: which
    // buffer (or none), its texture and its version.
    static void addSignature(QVector<quint64> &signature, const LayerBuffer *image);

    static QSize potSquare(const QSize &size);

private:
    void texCoords(float *coords) const;
    bool hasResources() const;
    void clearImage(QOpenGLFunctions_2_1 *f);
    void createFrameBuffers(int samples);
    void readBack(QOpenGLFunctions_2_1 *f);

    QSize mSize;
    QVector<uchar> mPixels;
    QOpenGLFramebufferObject *mMultisampleFbo = nullptr;
    QOpenGLFramebufferObject *mTextureFbo = nullptr;
    QSize mTextureSize;
    QSizeF mTexCoordScale;
    bool mCompleted = false;
    GLuint mTexture = 0;
    bool mDirty = true;
    quint64 mVersion = 0;
    // What the resources were made for: a change of either rebuilds them.
    bool mMadeForFrameBuffer = false;
    int mMultisampleCount = 0;
    // State saved by begin() and restored by end().
    bool mBegun = false;
    GLint mSavedFramebuffer = 0;
    GLint mSavedViewport[4] = {0, 0, 0, 0};
};

#endif // LAYERBUFFER_H
