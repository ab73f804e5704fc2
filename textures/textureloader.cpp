#include "textureloader.h"

#include "app/app.h"
#include "app/log/warningcollector.h"
#include "app/pooltasks.h"
#include "interfaces/interfaceapp.h"
#include "texture.h"
#include "textures/dxt/texturedxt.h"
#include "textures/images/textureimage.h"
#include "thumbnailscaler.h"
#include "videolibrary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

namespace {

// The textures this (non-GUI) thread built that wait to join the tick.
thread_local QList<Texture *> builtHere;

InterfaceApp *application()
{
    return qobject_cast<InterfaceApp *>(QCoreApplication::instance());
}

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A texture goes where it lives: at once on its own thread, else by the
// event loop of the GUI thread, which the tick shares.
void deleteTexture(Texture *texture)
{
    if (texture->thread() == QThread::currentThread())
        delete texture;
    else
        texture->deleteLater();
}

// The first warning of a failed load without the file's name, which the
// user sees beside it anyway: what follows "<file>: " when the warning says
// it that way, the whole warning less the name otherwise.
QString reasonOf(const QStringList &warnings, const QString &fileName)
{
    if (warnings.isEmpty())
        return QCoreApplication::translate("TextureLoader", "no picture could be read from it");
    QString reason = warnings.first();
    const QString named = fileName + QLatin1String(": ");
    const int at = reason.indexOf(named);
    if (at >= 0)
        return reason.mid(at + named.size()).simplified();
    reason.remove(fileName);
    reason.replace(QLatin1String(" :"), QLatin1String(":"));
    return reason.simplified();
}

// A file opened before any window has drawn keeps its own size: the
// driver's limit is read first (on the GUI thread; a no-op elsewhere).
void knowTextureSize()
{
    if (App *app = App::instance())
        app->knowMaximumTextureSize();
}

} // namespace

void TextureLoader::joinTick(Texture *texture)
{
    if (!onGuiThread())
        builtHere.append(texture);
    else if (InterfaceApp *app = application())
        app->addUpdatingTexture(texture);
}

void TextureLoader::leaveTick(Texture *texture)
{
    if (!onGuiThread())
        builtHere.removeAll(texture);
    else if (InterfaceApp *app = application())
        app->removeUpdatingTexture(texture);
}

void TextureLoader::handOver()
{
    for (Texture *texture : qAsConst(builtHere)) {
        // Gone by then when the GUI thread dropped it first.
        const QPointer<Texture> built(texture);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [built]() {
                if (built)
                    joinTick(built);
            },
            Qt::QueuedConnection);
    }
    builtHere.clear();
}

QSharedPointer<Texture> TextureLoader::own(Texture *texture)
{
    return texture ? QSharedPointer<Texture>(texture, &deleteTexture) : QSharedPointer<Texture>();
}

QString TextureLoader::notFound(const QString &fileName)
{
    const QFileInfo file(fileName);
    return QStringLiteral("%1: the file was not found at %2")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
}

QSharedPointer<Texture> TextureLoader::open(const QString &fileName, QString *reason)
{
    return QFileInfo::exists(fileName) ? openFound(fileName, reason) : openMissing(fileName, reason);
}

QSharedPointer<Texture> TextureLoader::openMissing(const QString &fileName, QString *reason)
{
    // Every kind would say so in words of its own.
    qWarning().noquote() << notFound(fileName);
    if (reason)
        *reason = QCoreApplication::translate("TextureLoader", "the file was not found");
    return QSharedPointer<Texture>();
}

QSharedPointer<Texture> TextureLoader::openFound(const QString &fileName, QString *reason)
{
    knowTextureSize();
    const WarningCollector warnings;
    QSharedPointer<Texture> texture;
    if (fileName.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))
        texture = own(new TextureImage(fileName));
    else if (fileName.endsWith(QLatin1String(".dxt"), Qt::CaseInsensitive))
        texture = own(new TextureDxt(fileName));
    else
        texture = VideoLibrary::open(fileName);
    if (texture && texture->imageSize().isEmpty())
        texture.reset();
    if (!texture && reason)
        *reason = reasonOf(warnings.warnings(), fileName);
    return texture;
}

TextureLoader::Loaded TextureLoader::load(const QString &fileName, double volume, bool hash, int edge)
{
    Loaded loaded;
    // One look at the file tells both: on a slow share each look costs.
    const QFileInfo file(fileName);
    loaded.stamp = FileStamp::of(file);
    loaded.found = file.exists();
    if (hash && loaded.found)
        loaded.md5 = App::fileHash(fileName);
    loaded.texture = loaded.found ? openFound(fileName, &loaded.reason) : openMissing(fileName, &loaded.reason);
    // An opening stopped (the program quits, the tile went) says nothing of the file.
    if (!loaded.texture && PoolTasks::stopping())
        loaded.reason.clear();
    if (loaded.texture) {
        Texture *texture = loaded.texture.data();
        texture->setVolume(volume);
        loaded.thumbnail = ThumbnailScaler::scale(texture->imageData(), texture->imageSize(), texture->bytesPerLine(),
                                                  texture->imageFormat(), edge);
    }
    // Only now may the tick update it; it lives on the GUI thread from here.
    if (loaded.texture && QCoreApplication::instance())
        loaded.texture->moveToThread(QCoreApplication::instance()->thread());
    handOver();
    return loaded;
}

std::function<TextureLoader::Loaded()> TextureLoader::opening(const QString &fileName, double volume, bool hash,
                                                              int edge)
{
    knowTextureSize();
    return [fileName, volume, hash, edge]() { return load(fileName, volume, hash, edge); };
}
