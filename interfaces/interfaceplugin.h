#ifndef INTERFACEPLUGIN_H
#define INTERFACEPLUGIN_H

#include <QtPlugin>

class InterfaceApp;

// The entry of a plug-in: the root object of a plug-in library implements it
// to be handed the application interface when the main window is built.
class InterfacePlugin
{
public:
    virtual ~InterfacePlugin() {}

    // Called once, in load order, at the end of the main window's construction.
    // The plug-in may register docks, texture sources and participants here.
    virtual void initialise(InterfaceApp *app) = 0;
    // Called once, in load order, while the main window closes; the host makes
    // no further call into the plug-in afterwards.
    virtual void deinitialise() = 0;
};

// The id a plug-in declares in its Q_PLUGIN_METADATA.
#define InterfacePlugin_metadata_iid "com.dorvex.Quenwick.InterfacePlugin"
#define InterfacePlugin_iid "com.dorvex.Quenwick.InterfacePlugin/1.0"
Q_DECLARE_INTERFACE(InterfacePlugin, InterfacePlugin_iid)

#endif // INTERFACEPLUGIN_H
