#include "pluginmanager.h"

void PluginManager::addPath(const QString &path)
{
    mPaths.append(path);
}

void PluginManager::loadPlugins()
{
}

void PluginManager::unloadPlugins()
{
}
