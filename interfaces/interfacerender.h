#ifndef INTERFACERENDER_H
#define INTERFACERENDER_H

#include <QtGlobal>
#include <QtPlugin>

class QOpenGLFramebufferObject;
class QWindow;

// The per-frame hook of a plug-in, called on the GUI thread with the host's
// OpenGL context current.
class InterfaceRender
{
public:
    virtual ~InterfaceRender() {}

    // Called on every tick after the output window has composed the frame:
    // time is the tick's global time in ms, outputFbo holds the composed frame
    // (redrawn on the next tick, so copy it here to keep it), outputWindow is
    // the output window. Both may be null while no output exists.
    virtual void render(qint64 time, QOpenGLFramebufferObject *outputFbo, QWindow *outputWindow) = 0;
};

#define InterfaceRender_iid "com.dorvex.Quenwick.InterfaceRender/1.2"
Q_DECLARE_INTERFACE(InterfaceRender, InterfaceRender_iid)

#endif // INTERFACERENDER_H
