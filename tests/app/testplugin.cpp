// A plug-in for the plug-in host tests, built three times: with
// TEST_PLUGIN_ENTRY it is an InterfacePlugin, with TEST_PLUGIN_RENDER an
// InterfaceRender. It logs every call with its file name so the tests can
// check which instances are called, and in which order. With
// TEST_PLUGIN_CRASH its initialise takes the program down.

#include "interfaces/interfaceapp.h"
#include "interfaces/interfaceplugin.h"
#include "interfaces/interfacerender.h"

#include <QDebug>
#include <QDockWidget>
#include <QFileInfo>
#include <QMainWindow>
#include <QObject>

#include <cstdlib>

class TestPlugin : public QObject
#ifdef TEST_PLUGIN_ENTRY
    ,
                   public InterfacePlugin
#endif
#ifdef TEST_PLUGIN_RENDER
    ,
                   public InterfaceRender
#endif
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID InterfacePlugin_metadata_iid)
#if defined(TEST_PLUGIN_ENTRY) && defined(TEST_PLUGIN_RENDER)
    Q_INTERFACES(InterfacePlugin InterfaceRender)
#elif defined(TEST_PLUGIN_RENDER)
    Q_INTERFACES(InterfaceRender)
#endif

public:
    ~TestPlugin() override
    {
        note("unloaded");
    }

#ifdef TEST_PLUGIN_ENTRY
    void initialise(InterfaceApp *app) override
    {
        note("initialise");
#ifdef TEST_PLUGIN_CRASH
        std::abort();
#endif
        // Reaches the main window through the interface, as a real plug-in does.
        auto *dock = new QDockWidget(QStringLiteral("Test dock"), app->mainWindow());
        app->registerDockWidget(dock);
    }
    void deinitialise() override
    {
        note("deinitialise");
    }
#endif
#ifdef TEST_PLUGIN_RENDER
    void render(qint64 time, QOpenGLFramebufferObject *, QWindow *) override
    {
        note(QStringLiteral("render %1").arg(time));
    }
#endif

private:
    void note(const QString &call) const
    {
        qDebug().noquote() << QStringLiteral("plugin %1 %2").arg(QFileInfo(objectName()).fileName(), call);
    }
};

#include "testplugin.moc"
