#ifndef BENCHCONTEXT_H
#define BENCHCONTEXT_H

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

#include <cstdio>

// The OpenGL 2.1 compatibility context a benchmark draws with, on an
// offscreen surface, current from makeCurrent until the object goes.
class BenchContext
{
public:
    ~BenchContext()
    {
        if (mFunctions)
            mContext.doneCurrent();
    }

    // The context's functions, or null with the reason on standard error.
    QOpenGLFunctions_2_1 *makeCurrent()
    {
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        mSurface.setFormat(format);
        mSurface.create();
        mContext.setFormat(format);
        if (!mContext.create() || !mContext.makeCurrent(&mSurface)) {
            std::fprintf(stderr, "No OpenGL context: run on a display with OpenGL 2.1\n");
            return nullptr;
        }
        mFunctions = mContext.versionFunctions<QOpenGLFunctions_2_1>();
        if (!mFunctions || !mFunctions->initializeOpenGLFunctions()) {
            std::fprintf(stderr, "No OpenGL 2.1 functions\n");
            mFunctions = nullptr;
        }
        return mFunctions;
    }

private:
    QOffscreenSurface mSurface;
    QOpenGLContext mContext;
    QOpenGLFunctions_2_1 *mFunctions = nullptr;
};

#endif // BENCHCONTEXT_H
