/*
 * Gathers plug-in files by lower-cased name, loads each in name order, sorts the instances into
 * plug-ins and render plug-ins, and calls initialise behind an on-disk guard: a stamp of the file
 * is written before the call and removed after, so a crash leaves it for the next start to skip.
 * Unloading empties the lists, then unloads libraries newest first.
 */
#include "pluginmanager.h"

#include "interfaces/interfaceplugin.h"
#include "interfaces/interfacerender.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QSettings>

void PluginManager::addPath(const QString &folder)
{
    // Files differing only in case share a key, so the one from the later call replaces the
    // earlier.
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
        // A library that fails to load or yields no root instance has its loader deleted at once,
        // and it is never kept.
        QObject *instance = loader->load() ? loader->instance() : nullptr;
        if (!instance) {
            qWarning() << loader->errorString();
            delete loader;
            continue;
        }
        // The path as object name is how initialisePlugins() later finds the file to stamp.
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

void PluginManager::initialisePlugins(InterfaceApp *app)
{
    // The plug-in being initialised is on disk until it returns, so a start
    // after a crash inside it knows which one it was.
    QSettings settings;
    const QString initialising = QStringLiteral("PluginGuard/Initialising");
    const QString skippedKey = QStringLiteral("PluginGuard/Skipped");
    QStringList skipped = settings.value(skippedKey).toStringList();
    // A stamp still under the Initialising key means the program died inside that plug-in's
    // initialise, so it joins the skipped ones.
    if (settings.contains(initialising))
        skipped << settings.value(initialising).toString();
    // Only stamps matching a plug-in this time are written back, so those of changed or removed
    // files drop out.
    QStringList stillSkipped;
    // A copy is iterated because drop() removes from mPlugins during the loop.
    const QList<InterfacePlugin *> plugins = mPlugins;
    for (InterfacePlugin *plugin : plugins) {
        const QString path = dynamic_cast<QObject *>(plugin)->objectName();
        const QString stamp = fileStamp(path);
        if (skipped.contains(stamp)) {
            qWarning().noquote() << QStringLiteral("Plug-in %1 did not come back from initialise at an earlier "
                                                   "start; it is skipped until its file changes")
                                        .arg(path);
            stillSkipped << stamp;
            drop(plugin);
            continue;
        }
        qDebug().noquote() << QStringLiteral("Initialising plug-in %1").arg(path);
        settings.setValue(initialising, stamp);
        // The stamp reaches disk before initialise runs, so it survives a crash inside the call.
        settings.sync();
        plugin->initialise(app);
        settings.remove(initialising);
    }
    settings.remove(initialising);
    settings.setValue(skippedKey, stillSkipped);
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

QString PluginManager::fileStamp(const QString &path)
{
    const QFileInfo file(path);
    // A 2048-byte file changed at epoch millisecond 1000 at /p/a.so gives "2048 1000 /p/a.so"; any
    // change of size or time makes a new stamp.
    return QStringLiteral("%1 %2 %3").arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch()).arg(path);
}

void PluginManager::drop(InterfacePlugin *plugin)
{
    mPlugins.removeOne(plugin);
    mRenderPlugins.removeOne(dynamic_cast<InterfaceRender *>(plugin));
}
