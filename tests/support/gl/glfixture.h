#ifndef GLFIXTURE_H
#define GLFIXTURE_H

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QScopedPointer>
#include <QString>

// A small OpenGL set-up for rendering tests: an offscreen surface, a context
// (optionally shared with another), a framebuffer to draw into and read back.
class GLFixture
{
public:
    ~GLFixture();

    bool initialise(const QSize &size, QOpenGLContext *shareContext = nullptr);
    bool makeCurrent();
    void doneCurrent();

    QOpenGLContext *context() const { return mContext.data(); }
    QOpenGLFunctions_2_1 *functions() const { return mFunctions; }
    QOpenGLFramebufferObject *framebuffer() const { return mFramebuffer.data(); }

    // Binds the framebuffer with a viewport over all of it and the picture's
    // projection: the unit square, (0,0) top left.
    void beginDrawing();
    // The framebuffer's pixels, top row first, not premultiplied.
    QImage readPixels() const;
    // Clears the framebuffer to transparent black and draws the texture
    // bound to GL_TEXTURE_2D over all of it, its colours as they are.
    void drawBoundTexture();

private:
    QOffscreenSurface mSurface;
    QScopedPointer<QOpenGLContext> mContext;
    QScopedPointer<QOpenGLFramebufferObject> mFramebuffer;
    QOpenGLFunctions_2_1 *mFunctions = nullptr;
};

// Colour channels within a tolerance (1/255 by default).
bool fuzzyColour(QRgb actual, QRgb expected, int tolerance = 1);
// What a failed pixel check says: where the pixel is, its colour and the colour expected.
QString pixelReport(const QImage &image, int x, int y, QRgb expected);

#endif // GLFIXTURE_H
