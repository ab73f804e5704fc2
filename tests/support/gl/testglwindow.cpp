/*
 * A test window that renders on each exposure. The first render while exposed takes a context from
 * App and has App set up OpenGL with it. Each render then clears to opaque black, calls the paint
 * function with the size in device pixels, swaps and counts itself.
 */
#include "testglwindow.h"

#include "app/app.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

TestGLWindow::TestGLWindow(const Paint &paint)
    : mPaint(paint)
{
    setSurfaceType(QWindow::OpenGLSurface);
    resize(64, 64);
}

void TestGLWindow::exposeEvent(QExposeEvent *)
{
    renderNow();
}

void TestGLWindow::renderNow()
{
    if (!isExposed())
        return;
    if (!mContext) {
        QOpenGLContext *context = App::instance()->createContext(this);
        // With no context the window stays unrendered, and the next render tries again.
        if (!context)
            return;
        mContext = context;
        mContext->makeCurrent(this);
        mFunctions = mContext->versionFunctions<QOpenGLFunctions_2_1>();
        if (mFunctions)
            mFunctions->initializeOpenGLFunctions();
        App::instance()->initialiseOpenGL(this);
    }
    // Renders arriving while the check's message box is up find no usable context.
    if (!App::instance()->openGLInitialised())
        return;
    mContext->makeCurrent(this);
    // In device pixels: 64 × 64 at a ratio of 2 gives 128 × 128.
    const QSize size = this->size() * devicePixelRatio();
    mFunctions->glViewport(0, 0, size.width(), size.height());
    mFunctions->glClearColor(0, 0, 0, 1);
    mFunctions->glClear(GL_COLOR_BUFFER_BIT);
    if (mPaint)
        mPaint(mFunctions, size);
    mContext->swapBuffers(this);
    ++mRenders;
}
