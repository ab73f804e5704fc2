#ifndef BENCHGLCONTEXT_H
#define BENCHGLCONTEXT_H

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>

#include <cstdio>

// An OpenGL 2.1 compatibility context made current on an offscreen surface,
// as the program draws with; benchmarks create it after the application.
class BenchGLContext
{
public:
    BenchGLContext()
    {
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        mSurface.setFormat(format);
        mSurface.create();
        mContext.setFormat(format);
        if (!mContext.create() || !mContext.makeCurrent(&mSurface)) {
            std::fprintf(stderr, "No OpenGL context: run on a display with OpenGL 2.1\n");
            return;
        }
        mFunctions = mContext.versionFunctions<QOpenGLFunctions_2_1>();
        if (!mFunctions || !mFunctions->initializeOpenGLFunctions()) {
            std::fprintf(stderr, "No OpenGL 2.1 functions\n");
            mFunctions = nullptr;
        }
    }
    ~BenchGLContext() { mContext.doneCurrent(); }

    // Null when no context could be made current.
    QOpenGLFunctions_2_1 *functions() const { return mFunctions; }

private:
    QOffscreenSurface mSurface;
    QOpenGLContext mContext;
    QOpenGLFunctions_2_1 *mFunctions = nullptr;
};

#endif // BENCHGLCONTEXT_H
