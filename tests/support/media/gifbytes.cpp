/*
 * Writes GIF files for tests in two ways from one GifLayout. gifBytes drives giflib's encoder,
 * which hands its output to appendBytes to grow a QByteArray, and writes each frame with putFrame.
 * literalGifBytes lays out the same layout byte by byte, padding maps with appendMap and packing
 * pixels with literalLzw. solidFramesGif builds a layout that either writer takes.
 */
#include "gifbytes.h"

#include <gif_lib.h>

#include <algorithm>

namespace {

// giflib's output callback. The QByteArray given to EGifOpen as user data collects the bytes, and
// returning the whole length tells the encoder that all of them were written.
int appendBytes(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

// Null for an empty list, which the encoder gets as no map; the alpha of each colour is dropped.
ColorMapObject *makeMap(const QVector<QRgb> &colours)
{
    if (colours.isEmpty())
        return nullptr;
    QVector<GifColorType> entries;
    for (QRgb colour : colours)
        entries.append(
            GifColorType{GifByteType(qRed(colour)), GifByteType(qGreen(colour)), GifByteType(qBlue(colour))});
    return GifMakeMapObject(colours.size(), entries.constData());
}

void appendLittle16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char((value >> 8) & 0xff));
}

// The fewest bits, at least 1, whose power of two holds count colours: 2 colours give 1, 3 give 2,
// 5 give 3 and 256 give 8.
int mapBits(int count)
{
    int bits = 1;
    while ((1 << bits) < count)
        ++bits;
    return bits;
}

// A map is written with exactly two to the power of its bits entries, so a list of 3 colours is
// written as 4, the last one black.
void appendMap(QByteArray &bytes, const QVector<QRgb> &colours)
{
    for (int i = 0; i < (1 << mapBits(colours.size())); ++i) {
        const QRgb colour = i < colours.size() ? colours[i] : 0;
        bytes.append(char(qRed(colour)));
        bytes.append(char(qGreen(colour)));
        bytes.append(char(qBlue(colour)));
    }
}

// LZW data that uses literal codes only: a clear code before the table
// would grow, so every code keeps the starting width.
QByteArray literalLzw(const QByteArray &indices, int codeSize)
{
    // With codeSize 8 the clear code is 256, end of information is 257 and every code is 9 bits
    // wide.
    const int clear = 1 << codeSize;
    const int width = codeSize + 1;
    // A clear code comes before each run of clear - 2 indices: with codeSize 8 that is at indices
    // 0, 254, 508 and so on.
    const int run = clear - 2;
    QByteArray packed;
    quint32 bitBuffer = 0;
    int bitCount = 0;
    // Codes are packed least significant bit first, and each whole byte leaves as soon as eight
    // bits are held.
    const auto put = [&](int code) {
        bitBuffer |= quint32(code) << bitCount;
        bitCount += width;
        while (bitCount >= 8) {
            packed.append(char(bitBuffer & 0xff));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    for (int i = 0; i < indices.size(); ++i) {
        if (i % run == 0)
            put(clear);
        put(uchar(indices[i]));
    }
    // End of information, then any bits left over go out in one last byte padded with zero bits.
    put(clear + 1);
    if (bitCount > 0)
        packed.append(char(bitBuffer & 0xff));
    QByteArray blocks;
    // The code size byte, then the data in sub-blocks of at most 255 bytes, each led by its
    // length. For example, 600 bytes become 255, 255 and 90.
    blocks.append(char(codeSize));
    for (int at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        blocks.append(char(block.size()));
        blocks.append(block);
    }
    // The zero-length block that ends the image data.
    blocks.append('\0');
    return blocks;
}

// One frame through the encoder: its control block, its descriptor and its
// rows, in the order of the interlaced passes when it is interlaced.
bool putFrame(GifFileType *gif, const GifFrameLayout &frame)
{
    // A delay of -1 writes no control block, so the frame's transparency and disposal are not
    // written either.
    if (frame.delay >= 0) {
        GraphicsControlBlock control;
        control.DisposalMode = frame.disposal;
        control.UserInputFlag = false;
        control.DelayTime = frame.delay;
        control.TransparentColor = frame.transparent;
        GifByteType block[4];
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&control, block)), block) != GIF_OK)
            return false;
    }
    // The encoder keeps a copy of a frame's map until the next frame with a
    // map; one without would leave it behind.
    if (frame.map.isEmpty() && gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    ColorMapObject *map = makeMap(frame.map);
    const bool described = EGifPutImageDesc(gif, frame.rect.left(), frame.rect.top(), frame.rect.width(),
                                            frame.rect.height(), frame.interlaced, map)
        == GIF_OK;
    GifFreeMapObject(map);
    if (!described)
        return false;
    // For a 10-row interlaced frame the rows go out in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    static const int passStart[] = {0, 4, 2, 1};
    static const int passStep[] = {8, 8, 4, 2};
    // A copy gives EGifPutLine writable rows; indices must hold width times height bytes.
    QByteArray indices = frame.indices;
    for (int pass = 0; pass < (frame.interlaced ? 4 : 1); ++pass) {
        const int step = frame.interlaced ? passStep[pass] : 1;
        for (int y = frame.interlaced ? passStart[pass] : 0; y < frame.rect.height(); y += step) {
            auto *row = reinterpret_cast<GifPixelType *>(indices.data() + y * frame.rect.width());
            if (EGifPutLine(gif, row, frame.rect.width()) != GIF_OK)
                return false;
        }
    }
    return true;
}

} // namespace

QByteArray gifBytes(const GifLayout &layout)
{
    QByteArray bytes;
    int error = 0;
    GifFileType *gif = EGifOpen(&bytes, appendBytes, &error);
    if (!gif)
        return QByteArray();
    // A frame with a control block needs the 89a version; without any, the encoder is left free to
    // write 87a.
    const bool controlled = std::any_of(layout.frames.begin(), layout.frames.end(),
                                        [](const GifFrameLayout &frame) { return frame.delay >= 0; });
    EGifSetGifVersion(gif, controlled);
    // The encoder writes the screen from a copy of its map, which it frees on closing.
    ColorMapObject *map = makeMap(layout.map);
    bool written =
        EGifPutScreenDesc(gif, layout.screen.width(), layout.screen.height(), 8, layout.background, map) == GIF_OK;
    GifFreeMapObject(map);
    for (const GifFrameLayout &frame : layout.frames)
        written = written && putFrame(gif, frame);
    // The file is closed even after a failed step, so the encoder is freed; any failure gives an
    // empty array.
    written = EGifCloseFile(gif, &error) == GIF_OK && written;
    return written ? bytes : QByteArray();
}

QByteArray literalGifBytes(const GifLayout &layout)
{
    QByteArray bytes("GIF89a");
    appendLittle16(bytes, layout.screen.width());
    appendLittle16(bytes, layout.screen.height());
    // Global map flag, colour resolution bits all set, and the map's bits minus one: 4 colours
    // give 0xf1, and no map gives 0x70.
    bytes.append(char(layout.map.isEmpty() ? 0x70 : 0xf0 | (mapBits(layout.map.size()) - 1)));
    bytes.append(char(layout.background));
    bytes.append('\0');
    if (!layout.map.isEmpty())
        appendMap(bytes, layout.map);
    for (const GifFrameLayout &frame : layout.frames) {
        if (frame.delay >= 0) {
            bytes.append("\x21\xf9\x04", 3);
            // Disposal in bits 2 to 4 and the transparency flag in bit 0; a negative transparent
            // writes flag 0 and index 0.
            bytes.append(char((frame.disposal << 2) | (frame.transparent >= 0 ? 1 : 0)));
            appendLittle16(bytes, frame.delay);
            bytes.append(char(frame.transparent >= 0 ? frame.transparent : 0));
            bytes.append('\0');
        }
        bytes.append(',');
        appendLittle16(bytes, frame.rect.left());
        appendLittle16(bytes, frame.rect.top());
        appendLittle16(bytes, frame.rect.width());
        appendLittle16(bytes, frame.rect.height());
        // Local map flag and size only; no interlace bit is set, so interlaced changes nothing in
        // this writer.
        bytes.append(char(frame.map.isEmpty() ? 0 : 0x80 | (mapBits(frame.map.size()) - 1)));
        if (!frame.map.isEmpty())
            appendMap(bytes, frame.map);
        // Code size 8 whatever the map holds, so any index from 0 to 255 can be written, even one
        // past the map.
        bytes.append(literalLzw(frame.indices, 8));
    }
    bytes.append(';');
    return bytes;
}

GifLayout solidFramesGif(const QSize &screen, const QVector<QRgb> &colours, const QVector<int> &delays)
{
    GifLayout layout;
    layout.screen = screen;
    layout.map = colours;
    for (int i = 0; i < delays.size(); ++i) {
        GifFrameLayout frame;
        frame.rect = QRect(QPoint(0, 0), screen);
        // Frame i takes index i modulo the colour count: with two colours and three delays the
        // frames use 0, 1 and 0.
        frame.indices = QByteArray(screen.width() * screen.height(), char(i % colours.size()));
        frame.delay = delays[i];
        layout.frames.append(frame);
    }
    return layout;
}
