#include "exampleplugin.h"

#include "interfaces/interfaceapp.h"

#include <QDebug>

void ExamplePlugin::initialise(InterfaceApp *app)
{
    // Register docks, texture sources and file participants here.
    mApp = app;
    qDebug() << "Example plug-in initialised";
}

void ExamplePlugin::deinitialise()
{
    // Disconnect from the application: no call comes after this one.
    mApp = nullptr;
    qDebug() << "Example plug-in deinitialised";
}

void ExamplePlugin::render(qint64 time, QOpenGLFramebufferObject *outputFbo, QWindow *outputWindow)
{
    // The composed frame is redrawn on the next tick: copy it here to keep it.
    Q_UNUSED(outputFbo)
    Q_UNUSED(outputWindow)
    if (mFirstFrameSeen)
        return;
    mFirstFrameSeen = true;
    qDebug() << QStringLiteral("Example plug-in rendered its first frame at %1").arg(time);
}
