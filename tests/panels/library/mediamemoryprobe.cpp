// A process of its own for the media memory test: with a small media budget
// it adds one file to a texture library, waits for its tile, picks it and
// prints one line: the resident bytes before the file was added, the peak
// of resident bytes after the pick, and 1 when the pick took the texture
// the adding opened (the file was decoded once), else 0.
//     mediamemoryprobe FILE BUDGET
#include "app/app.h"
#include "media/texturetiles.h"
#include "testenvironment.h"
#include "textures/mediabudget.h"
#include "textures/texture.h"

#include <QFile>

#include <cstdio>

namespace {

// A field of /proc/self/status in bytes: VmRSS now, VmHWM its peak.
qint64 statusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    TestEnvironment environment;
    App app(argc, argv);
    if (argc != 3)
        return 2;
    MediaBudget::setMaximumBytes(QByteArray(argv[2]).toLongLong());
    // The driver asked for its largest texture before, not within, the measure.
    App::instance()->knowMaximumTextureSize();
    App::instance()->setMaximumTextureSize(16384);
    TextureWidget panel;

    // The peak from here on.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        return 3;
    clearRefs.close();
    const qint64 before = statusBytes("VmRSS");
    TextureThumbnail *tile = opened(panel.loadTexture(QString::fromLocal8Bit(argv[1])));
    const QWeakPointer<Texture> loaded = tile->loadedTexture();
    pick(panel, tile);
    const QSharedPointer<Texture> picked = tile->loadedTexture();
    const bool once = picked && picked == loaded.toStrongRef();
    std::printf("%lld %lld %d\n", static_cast<long long>(before), static_cast<long long>(statusBytes("VmHWM")),
                once ? 1 : 0);
    return picked ? 0 : 1;
}
