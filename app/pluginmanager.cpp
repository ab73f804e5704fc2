#include "pluginmanager.h"

#include "interfaces/interfaceplugin.h"
#include "interfaces/interfacerender.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

void PluginManager::addPath(const QString &folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        if (file.isReadable())
            mFiles.insert(file.fileName().toLower(), file.absoluteFilePath());
    }
}

void PluginManager::loadPlugins()
{
    for (const QString &path : qAsConst(mFiles)) {
        qDebug() << QStringLiteral("Loading Plugin %1").arg(path);
        QPluginLoader *loader = new QPluginLoader(path);
        QObject *instance = loader->load() ? loader->instance() : nullptr;
        if (!instance) {
            qWarning() << loader->errorString();
            delete loader;
            continue;
        }
        instance->setObjectName(path);
        mLoaders.append(loader);

        // The host decides by run-time type casts; interface ids are not compared.
        if (InterfacePlugin *plugin = dynamic_cast<InterfacePlugin *>(instance)) {
            mPlugins.append(plugin);
            if (InterfaceRender *render = dynamic_cast<InterfaceRender *>(instance))
                mRenderPlugins.append(render);
        }
    }
}

void PluginManager::unloadPlugins()
{
    mPlugins.clear();
    mRenderPlugins.clear();
    // A later plug-in may use what an earlier one set up: unload newest first.
    while (!mLoaders.isEmpty()) {
        QPluginLoader *loader = mLoaders.takeLast();
        if (loader->isLoaded() && !loader->unload())
            qDebug() << QStringLiteral("Didn't unload %1").arg(loader->fileName());
        delete loader;
    }
}
