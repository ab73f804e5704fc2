// GIF decoding and frame composition, fed with files giflib's encoder wrote,
// hand-written ones, and mutations of them.

#include "fuzztarget.h"
#include "media/gifbytes.h"

#include "textures/images/gifanimation.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Copies the input so the buffer owns bytes that live for the whole run.
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    GifAnimation animation;
    QString why;
    if (!animation.load(buffer, 48, why))
        return 0;
    // Elapsed values run from zero to a very large one. Any of them must give an index inside the
    // frame list and a frame as big as the logical screen.
    for (qint64 elapsed : {0LL, 99LL, 1000LL, 123456789LL}) {
        const int index = animation.frameAt(elapsed);
        if (index < 0 || index >= animation.frames().size()
            || animation.frames()[index].size() != animation.screenSize())
            __builtin_trap();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    // Three frames in two colours; frames[2] is changed below, so the layout must hold at least
    // three.
    GifLayout layout = solidFramesGif(QSize(6, 4), {qRgb(255, 0, 0), qRgb(0, 255, 0)}, {10, 0, 20});
    layout.background = 1;
    // Frame 1 covers only a 3x2 patch at (2,1), filled by its six indices, with index 1
    // transparent and disposal 2. Composing must still give full-screen frames.
    layout.frames[1].rect = QRect(2, 1, 3, 2);
    layout.frames[1].indices = QByteArray("\0\1\1\0\1\0", 6);
    layout.frames[1].transparent = 1;
    layout.frames[1].disposal = 2;
    // Frame 2 brings its own four-colour map in place of the shared one.
    layout.frames[2].map = {qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(9, 9, 9)};
    std::vector<std::vector<uint8_t>> seeds;
    // The same layout is written twice, once by each writer, giving two seeds.
    for (const QByteArray &file : {gifBytes(layout), literalGifBytes(layout)})
        seeds.emplace_back(file.cbegin(), file.cend());
    return seeds;
}
