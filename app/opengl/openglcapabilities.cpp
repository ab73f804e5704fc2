/*
 * Reads what the driver offers from a current context into a plain value, and keeps one copy per
 * run that current() hands out by reference and setCurrent() replaces; until it is replaced, the
 * copy holds the struct's defaults.
 */
#include "openglcapabilities.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

namespace {

OpenGLCapabilities currentCapabilities;

} // namespace

OpenGLCapabilities OpenGLCapabilities::read(QOpenGLContext *context)
{
    OpenGLCapabilities capabilities;
    // Both framebuffer answers come from Qt's own checks of the current context, not from this
    // context's pointer.
    capabilities.frameBufferObjects = QOpenGLFramebufferObject::hasOpenGLFramebufferObjects();
    capabilities.frameBufferBlit = QOpenGLFramebufferObject::hasOpenGLFramebufferBlit();
    capabilities.npotTextures = context->functions()->hasOpenGLFeature(QOpenGLFunctions::NPOTTextures);
    if (context->hasExtension(QByteArrayLiteral("GL_EXT_texture_filter_anisotropic"))) {
        QOpenGLFunctions *functions = context->functions();
        GLfloat maximum = 0.0f;
        functions->glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
        // On a failed query maximumAnisotropy stays 0, as if the extension were absent.
        if (functions->glGetError() == GL_NO_ERROR)
            capabilities.maximumAnisotropy = maximum;
    }
    return capabilities;
}

const OpenGLCapabilities &OpenGLCapabilities::current()
{
    return currentCapabilities;
}

void OpenGLCapabilities::setCurrent(const OpenGLCapabilities &capabilities)
{
    currentCapabilities = capabilities;
}
