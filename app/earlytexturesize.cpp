/*
 * Asks the OpenGL driver for GL_MAX_TEXTURE_SIZE by making a temporary compatibility-profile
 * context current on an offscreen surface built from the default format.
 */
#include "earlytexturesize.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

int EarlyTextureSize::read()
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    GLint size = 0;
    if (context.create() && context.makeCurrent(&surface)) {
        QOpenGLFunctions *functions = context.functions();
        functions->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        // A GL error makes the queried value meaningless, so it counts as unknown.
        if (functions->glGetError() != GL_NO_ERROR)
            size = 0;
        context.doneCurrent();
    }
    // A failed context leaves size at 0.
    return size > 0 ? size : 0;
}
