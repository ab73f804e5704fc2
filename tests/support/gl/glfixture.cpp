/*
 * Sets up an OpenGL 2.1 compatibility context on an offscreen surface, with a framebuffer object
 * to draw into and read back. initialise must succeed before any drawing call, since those calls
 * use the functions and framebuffer it makes. beginDrawing and drawBoundTexture draw with the
 * fixed-function pipeline, which is why the compatibility profile is asked for.
 */
#include "glfixture.h"

#include <cstdlib>

GLFixture::~GLFixture()
{
    // The framebuffer object is deleted while its context is current, before the context itself is
    // destroyed.
    if (mContext && makeCurrent()) {
        mFramebuffer.reset();
        doneCurrent();
    }
}

bool GLFixture::initialise(const QSize &size, QOpenGLContext *shareContext)
{
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    mSurface.setFormat(format);
    mSurface.create();
    mContext.reset(new QOpenGLContext());
    mContext->setFormat(format);
    if (shareContext)
        mContext->setShareContext(shareContext);
    if (!mContext->create() || !makeCurrent())
        return false;
    // This is null when the context gives no 2.1 functions.
    mFunctions = mContext->versionFunctions<QOpenGLFunctions_2_1>();
    if (!mFunctions || !mFunctions->initializeOpenGLFunctions())
        return false;
    mFramebuffer.reset(new QOpenGLFramebufferObject(size));
    return mFramebuffer->isValid();
}

bool GLFixture::makeCurrent()
{
    return mContext->makeCurrent(&mSurface);
}

void GLFixture::doneCurrent()
{
    mContext->doneCurrent();
}

void GLFixture::beginDrawing()
{
    mFramebuffer->bind();
    mFunctions->glViewport(0, 0, mFramebuffer->width(), mFramebuffer->height());
    mFunctions->glMatrixMode(GL_PROJECTION);
    mFunctions->glLoadIdentity();
    // Here y runs down: the vertex (0,0) lands on the top-left pixel, and (1,1) lands on the
    // bottom-right one.
    mFunctions->glOrtho(0, 1, 1, 0, -1, 1);
    mFunctions->glMatrixMode(GL_MODELVIEW);
    mFunctions->glLoadIdentity();
}

QImage GLFixture::readPixels() const
{
    return mFramebuffer->toImage(true).convertToFormat(QImage::Format_ARGB32);
}

void GLFixture::drawBoundTexture()
{
    beginDrawing();
    mFunctions->glClearColor(0, 0, 0, 0);
    mFunctions->glClear(GL_COLOR_BUFFER_BIT);
    mFunctions->glEnable(GL_TEXTURE_2D);
    // GL_REPLACE keeps the current colour from tinting the texture's colours.
    mFunctions->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    mFunctions->glBegin(GL_QUADS);
    mFunctions->glTexCoord2d(0, 0);
    mFunctions->glVertex2d(0, 0);
    mFunctions->glTexCoord2d(1, 0);
    mFunctions->glVertex2d(1, 0);
    mFunctions->glTexCoord2d(1, 1);
    mFunctions->glVertex2d(1, 1);
    mFunctions->glTexCoord2d(0, 1);
    mFunctions->glVertex2d(0, 1);
    mFunctions->glEnd();
    mFunctions->glDisable(GL_TEXTURE_2D);
    mFunctions->glFlush();
}

bool fuzzyColour(QRgb actual, QRgb expected, int tolerance)
{
    // Every channel, alpha too, must lie within tolerance: 0xff102030 beside 0xff112030 passes at
    // 1.
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance
        && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance
        && std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

QString pixelReport(const QImage &image, int x, int y, QRgb expected)
{
    return QStringLiteral("pixel %1,%2 is %3, expected %4")
        .arg(x)
        .arg(y)
        .arg(image.pixel(x, y), 8, 16)
        .arg(expected, 8, 16);
}
