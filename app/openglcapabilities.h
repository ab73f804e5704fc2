#ifndef OPENGLCAPABILITIES_H
#define OPENGLCAPABILITIES_H

// What the OpenGL driver offers beyond version 2.1, as read once per run
// with the first context; all absent until then.
struct OpenGLCapabilities
{
    // Framebuffer objects, and blits between them (needed to resolve multisampled pictures).
    bool frameBufferObjects = false;
    bool frameBufferBlit = false;
    // The largest anisotropic filtering level; 0 without the extension.
    float maximumAnisotropy = 0.0f;
};

#endif // OPENGLCAPABILITIES_H
