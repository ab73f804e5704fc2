/*
 * Loads the separately built video module by path beside the executable and forwards file names to
 * its two entry points, wrapping the texture it returns in a shared pointer through
 * TextureLoader::own.
 */
#include "videolibrary.h"

#include "texture.h"
#include "textureloader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>

namespace {

using OpenVideoTexture = Texture *(*)(const QString &fileName);
using OpenVideoConverter = QObject *(*)(const QString &fileName);

// An entry of the video module, loaded at the first call; it stays loaded for the rest of the run.
QFunctionPointer moduleEntry(const char *name)
{
    // QLibrary adds the platform's library prefix and suffix to the bare name.
    QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quenwickvideo")));
    const QFunctionPointer function = module.resolve(name);
    if (!function)
        qWarning().noquote() << "Couldn't load the video module:" << module.errorString();
    return function;
}

} // namespace

QSharedPointer<Texture> VideoLibrary::open(const QString &fileName)
{
    // Resolved once per entry; a failed load leaves it null for the rest of the run and is not
    // retried.
    static const auto entry = reinterpret_cast<OpenVideoTexture>(moduleEntry("quenwickOpenVideoTexture"));
    return entry ? TextureLoader::own(entry(fileName)) : QSharedPointer<Texture>();
}

QObject *VideoLibrary::openConverter(const QString &fileName)
{
    static const auto entry = reinterpret_cast<OpenVideoConverter>(moduleEntry("quenwickOpenVideoConverter"));
    return entry ? entry(fileName) : nullptr;
}
