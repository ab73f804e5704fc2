#ifndef OPENGLCAPABILITIES_H
#define OPENGLCAPABILITIES_H

class QOpenGLContext;

// What the OpenGL driver offers beyond version 2.1, read by the application
// once per run with its first context; all absent until then.
struct OpenGLCapabilities
{
    // Framebuffer objects, and blits between them (needed to resolve multisampled pictures).
    bool frameBufferObjects = false;
    bool frameBufferBlit = false;
    // The largest anisotropic filtering level; 0 without the extension.
    float maximumAnisotropy = 0.0f;
    // Textures whose sides are not powers of two; without them texture
    // storage is padded up to powers of two.
    bool npotTextures = false;

    // Reads them from the context, which must be current.
    static OpenGLCapabilities read(QOpenGLContext *context);
    // The capabilities of this run's driver.
    static const OpenGLCapabilities &current();
    static void setCurrent(const OpenGLCapabilities &capabilities);
};

#endif // OPENGLCAPABILITIES_H
