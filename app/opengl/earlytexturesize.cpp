/*
 * Reads the driver's largest texture size, and whether it takes non-power-of-two textures, from
 * the context current on this thread, or else from a throwaway compatibility-profile context made
 * current on an offscreen surface and released before returning.
 */
#include "earlytexturesize.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

int largestOf(QOpenGLContext &context, bool *npotTextures)
{
    QOpenGLFunctions *functions = context.functions();
    if (npotTextures)
        *npotTextures = functions->hasOpenGLFeature(QOpenGLFunctions::NPOTTextures);
    GLint size = 0;
    functions->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // A failed query and a size of zero or less both give 0, the same answer as having no context
    // at all.
    return functions->glGetError() == GL_NO_ERROR && size > 0 ? size : 0;
}

} // namespace

int EarlyTextureSize::read(bool *npotTextures)
{
    if (npotTextures)
        *npotTextures = false;
    // A context already current answers, and stays current.
    if (QOpenGLContext *current = QOpenGLContext::currentContext())
        return largestOf(*current, npotTextures);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    int size = 0;
    // When the context can't be made or made current, size stays 0 and npotTextures keeps the
    // false set above.
    if (context.create() && context.makeCurrent(&surface)) {
        size = largestOf(context, npotTextures);
        context.doneCurrent();
    }
    return size;
}
