#ifndef EXAMPLEPLUGIN_H
#define EXAMPLEPLUGIN_H

#include "interfaces/interfaceplugin.h"
#include "interfaces/interfacerender.h"

#include <QObject>

// A plug-in to copy when writing a new one: the root object of the library
// implements InterfacePlugin to be handed the application, and InterfaceRender
// to be called on every frame. It only logs when it starts, sees its first
// frame and stops.
class ExamplePlugin : public QObject, public InterfacePlugin, public InterfaceRender
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID InterfacePlugin_metadata_iid)
    Q_INTERFACES(InterfacePlugin InterfaceRender)

public:
    void initialise(InterfaceApp *app) override;
    void deinitialise() override;
    void render(qint64 time, QOpenGLFramebufferObject *outputFbo, QWindow *outputWindow) override;

private:
    // Valid from initialise to deinitialise; docks made here take
    // app->mainWindow() as their parent.
    InterfaceApp *mApp = nullptr;
    bool mFirstFrameSeen = false;
};

#endif // EXAMPLEPLUGIN_H
