#include "videolibrary.h"

#include "texture.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>

namespace {

using OpenVideoTexture = Texture *(*)(const QString &fileName);

// Loads the module once; it stays loaded for the rest of the run.
OpenVideoTexture moduleEntry()
{
    static const OpenVideoTexture entry = [] {
        QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quenwickvideo")));
        const auto function = reinterpret_cast<OpenVideoTexture>(module.resolve("quenwickOpenVideoTexture"));
        if (!function)
            qWarning().noquote() << "Couldn't load the video module:" << module.errorString();
        return function;
    }();
    return entry;
}

} // namespace

QSharedPointer<Texture> VideoLibrary::open(const QString &fileName)
{
    const OpenVideoTexture entry = moduleEntry();
    return entry ? QSharedPointer<Texture>(entry(fileName)) : QSharedPointer<Texture>();
}
