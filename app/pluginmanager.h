#ifndef PLUGINMANAGER_H
#define PLUGINMANAGER_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class InterfaceApp;
class InterfacePlugin;
class InterfaceRender;
class QPluginLoader;

// Finds the plug-in files of the "plugins" folders, loads them once at start-up
// and unloads them at shut-down. Every library that yields a root instance
// stays loaded until then; only instances that are an InterfacePlugin are
// called, and those that are also an InterfaceRender are rendered every tick.
class PluginManager : public QObject
{
public:
    // Adds the readable files of the folder; a file of the same lower-cased
    // name added by an earlier call is replaced.
    void addPath(const QString &folder);
    // Loads every file added, in order of the lower-cased file names.
    void loadPlugins();
    // Calls every plug-in's initialise, in load order, naming each in the log
    // first. A plug-in that did not come back from initialise at an earlier
    // start (the program died in it) is skipped with a warning, and is
    // neither rendered nor deinitialised, until its file changes.
    void initialisePlugins(InterfaceApp *app);
    // Unloads the libraries in the reverse of their load order.
    void unloadPlugins();

    const QList<InterfacePlugin *> &plugins() const { return mPlugins; }
    const QList<InterfaceRender *> &renderPlugins() const { return mRenderPlugins; }

private:
    // A plug-in file as it is now: its size and time of change, then its path.
    static QString fileStamp(const QString &path);
    void drop(InterfacePlugin *plugin);

    // Loaders whose library yielded a root instance, in load order.
    QList<QPluginLoader *> mLoaders;
    // Lower-cased file name -> absolute path of the file to load.
    QMap<QString, QString> mFiles;
    QList<InterfacePlugin *> mPlugins;
    QList<InterfaceRender *> mRenderPlugins;
};

#endif // PLUGINMANAGER_H
