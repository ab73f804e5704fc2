#ifndef PLUGINMANAGER_H
#define PLUGINMANAGER_H

#include <QStringList>

// Finds and loads the plug-ins of the "plugins" folders.
class PluginManager
{
public:
    void addPath(const QString &path);
    void loadPlugins();
    void unloadPlugins();

    const QStringList &paths() const { return mPaths; }

private:
    QStringList mPaths;
};

#endif // PLUGINMANAGER_H
