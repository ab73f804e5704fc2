// The GIF reader, fed with files of giflib's encoder and files written byte
// by byte: every frame it keeps has the screen's size, and it never keeps
// more frames than the memory allowed.

#include "fuzztarget.h"
#include "media/gifbytes.h"

#include "textures/images/gifanimation.h"

#include <QBuffer>

#include <vector>

namespace {

// Passed to every load as the largest screen or frame side the reader may accept, so a mutated
// file whose screen is wider or taller than 64 fails to load instead of reaching the checks below.
const int MaximumSide = 64;
// Sixteen frames of the largest screen.
const qint64 MaximumBytes = qint64(MaximumSide) * MaximumSide * 4 * 16;

std::vector<uint8_t> bytesOf(const QByteArray &file)
{
    return std::vector<uint8_t>(file.begin(), file.end());
}

// Builds a frame whose indices cycle 0, 1, 2, 3 across its pixels, so a 12 x 10 rectangle gets 120
// indices that use every entry of a four-colour map; a transparent of -1 is how these seeds ask
// for no transparent index.
GifFrameLayout frame(const QRect &rect, int transparent, int disposal)
{
    GifFrameLayout layout;
    layout.rect = rect;
    for (int i = 0; i < rect.width() * rect.height(); ++i)
        layout.indices.append(char(i % 4));
    layout.delay = 5;
    layout.transparent = transparent;
    layout.disposal = disposal;
    return layout;
}

} // namespace

// A failed load returns at once because rejecting bad input is allowed; only a file that loads is
// held to the rules, and any breach traps so the fuzzer records the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    GifAnimation animation;
    QString why;
    if (!animation.load(buffer, MaximumSide, why, MaximumBytes))
        return 0;
    const QSize screen = animation.screenSize();
    // The byte total is reckoned in 64 bits: sixteen 64 x 64 frames come to exactly 262,144 bytes
    // and pass, while a seventeenth frame would go over and trap.
    if (animation.frames().size() != animation.delays().size()
        || qint64(animation.frames().size()) * screen.width() * screen.height() * 4 > MaximumBytes)
        __builtin_trap();
    for (const QImage &image : animation.frames()) {
        if (image.size() != screen)
            __builtin_trap();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    const QVector<QRgb> colours{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    GifLayout layered;
    layered.screen = QSize(12, 10);
    layered.map = colours;
    layered.background = 2;
    layered.frames = {frame(QRect(0, 0, 12, 10), -1, 0), frame(QRect(2, 3, 6, 5), 3, 2),
                      frame(QRect(4, 0, 8, 9), 1, 1)};
    layered.frames[1].map = {qRgb(9, 9, 9), qRgb(90, 90, 90)};
    GifLayout interlaced = layered;
    for (GifFrameLayout &each : interlaced.frames)
        each.interlaced = true;
    GifLayout offScreen = layered;
    // The added frame at (10, 8) and 6 x 6 runs past the 12 x 10 screen, and this layout is
    // written byte by byte with literalGifBytes.
    offScreen.frames.append(frame(QRect(10, 8, 6, 6), -1, 0));
    // A negative delay, which the timing test expects to read back as 0.
    offScreen.frames[0].delay = -1;
    return {bytesOf(gifBytes(solidFramesGif(QSize(8, 4), colours, {10, 0, 20}))), bytesOf(gifBytes(layered)),
            bytesOf(gifBytes(interlaced)), bytesOf(literalGifBytes(offScreen))};
}
