// A process of its own for the media memory test: with a small media budget
// it adds one file to a texture library, waits for its tile, picks it, plays
// that many pictures of it (none when not given) and prints one line: the
// resident bytes before the file was added, the peak of resident bytes
// after the play, and 1 when the pick took the texture the adding opened
// (the file was decoded once), 0 when it took another, - when the file was
// refused.
//     mediamemoryprobe FILE BUDGET [PICTURES]
#include "app/app.h"
#include "globaltime.h"
#include "media/texturetiles.h"
#include "testenvironment.h"
#include "textures/mediabudget.h"
#include "textures/texture.h"
#include "textures/videolibrary.h"

#include <QFile>
#include <QtTest>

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

// Plays the video at ten pictures a second until that many pictures came,
// each waited for; false when one does not come.
bool play(Texture &texture, int count)
{
    texture.addUse(1);
    quint16 shown = 0;
    for (int pictures = 0, ms = 0; pictures < count; ++pictures, ms += 100) {
        setGlobalTime(ms);
        const auto changed = [&texture, &shown, ms]() {
            texture.update(ms, false);
            const int bytes = texture.bytesPerLine() * texture.imageSize().height();
            const quint16 sum = qChecksum(reinterpret_cast<const char *>(texture.imageData()), uint(bytes));
            return std::exchange(shown, sum) != sum;
        };
        if (!QTest::qWaitFor(changed, 30000))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    TestEnvironment environment;
    App app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    const int pictures = argc == 4 ? QByteArray(argv[3]).toInt() : 0;
    MediaBudget::setMaximumBytes(QByteArray(argv[2]).toLongLong());
    // The driver asked for its largest texture before, not within, the measure.
    App::instance()->knowMaximumTextureSize();
    App::instance()->setMaximumTextureSize(16384);
    // FFmpeg's libraries too, which the program loads once, for all files:
    // opening nothing loads them.
    VideoLibrary::open(QString());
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
    if (picked && !play(*picked, pictures))
        return 4;
    const char *once = !picked ? "-" : picked == loaded.toStrongRef() ? "1" : "0";
    std::printf("%lld %lld %s\n", static_cast<long long>(before), static_cast<long long>(statusBytes("VmHWM")), once);
    return 0;
}
