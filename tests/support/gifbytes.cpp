/*
 * Builds GIF files in memory for tests by two routes. gifBytes hands a GifLayout to giflib's
 * encoder, which writes into a QByteArray through appendBytes. literalGifBytes writes each block
 * by hand and packs the pixels with literalLzw. solidFramesGif makes a layout of full-screen,
 * one-colour frames that either route can write.
 */
#include "gifbytes.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>

namespace {

// UserData is the array given to EGifOpen; returning length tells the encoder every byte was
// taken.
int appendBytes(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

// An empty list gives no map, so the screen or frame is written without one.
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

// Low byte first, as GIF stores it: 300 gives 0x2c, 0x01.
void appendLittle16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char((value >> 8) & 0xff));
}

// The fewest bits, at least 1, whose power of two holds count entries: 1 or 2 give 1, and 5 gives
// 3.
int mapBits(int count)
{
    int bits = 1;
    while ((1 << bits) < count)
        ++bits;
    return bits;
}

void appendMap(QByteArray &bytes, const QVector<QRgb> &colours)
{
    // A table's size is a power of two, so the colours are padded with black: 3 colours write 4
    // entries.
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
    const int clear = 1 << codeSize;
    const int width = codeSize + 1;
    // After a clear, the decoder adds one entry per code but the first, starting at clear + 2. A
    // clear every clear - 2 indices keeps the next free code below 2 * clear: at codeSize 8, 254
    // indices take it to 511, under 512.
    const int run = clear - 2;
    QByteArray packed;
    quint32 bitBuffer = 0;
    int bitCount = 0;
    // Codes go in low bit first: a clear of 256 then index 5, 9 bits each, give 0x00, 0x0b and 2
    // bits over.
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
    // The end code, then any leftover bits as a last, zero-padded byte.
    put(clear + 1);
    if (bitCount > 0)
        packed.append(char(bitBuffer & 0xff));
    QByteArray blocks;
    // The minimum code size, then sub-blocks of at most 255 bytes each led by its length, then an
    // empty block.
    blocks.append(char(codeSize));
    for (int at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        blocks.append(char(block.size()));
        blocks.append(block);
    }
    blocks.append('\0');
    return blocks;
}

} // namespace

QByteArray gifBytes(const GifLayout &layout)
{
    QByteArray bytes;
    int error = 0;
    GifFileType *gif = EGifOpen(&bytes, appendBytes, &error);
    if (!gif)
        return QByteArray();
    gif->SWidth = layout.screen.width();
    gif->SHeight = layout.screen.height();
    gif->SColorResolution = 8;
    gif->SBackGroundColor = layout.background;
    gif->SColorMap = makeMap(layout.map);
    for (int i = 0; i < layout.frames.size(); ++i) {
        const GifFrameLayout &frame = layout.frames[i];
        SavedImage *image = GifMakeSavedImage(gif, nullptr);
        image->ImageDesc.Left = frame.rect.left();
        image->ImageDesc.Top = frame.rect.top();
        image->ImageDesc.Width = frame.rect.width();
        image->ImageDesc.Height = frame.rect.height();
        image->ImageDesc.Interlace = frame.interlaced;
        image->ImageDesc.ColorMap = makeMap(frame.map);
        // The encoder stores the rows of an interlaced frame in the order of
        // its passes itself.
        image->RasterBits = static_cast<GifByteType *>(std::malloc(size_t(frame.indices.size())));
        std::memcpy(image->RasterBits, frame.indices.constData(), size_t(frame.indices.size()));
        // A negative delay writes no graphics control block; otherwise a transparent of -1 means
        // no transparent index, as giflib reads it.
        if (frame.delay >= 0) {
            GraphicsControlBlock control;
            control.DisposalMode = frame.disposal;
            control.UserInputFlag = false;
            control.DelayTime = frame.delay;
            control.TransparentColor = frame.transparent;
            EGifGCBToSavedExtension(&control, gif, i);
        }
    }
    // Closing the encoder (EGifSpew does it when all went well) frees the
    // screen's colour map but leaves the frames to their maker.
    GifFileType frames{};
    // This zeroed copy keeps the frame list past the close, so GifFreeSavedImages can release the
    // frames afterwards.
    frames.SavedImages = gif->SavedImages;
    frames.ImageCount = gif->ImageCount;
    const bool written = EGifSpew(gif) == GIF_OK;
    if (!written)
        EGifCloseFile(gif, &error);
    GifFreeSavedImages(&frames);
    return written ? bytes : QByteArray();
}

QByteArray literalGifBytes(const GifLayout &layout)
{
    QByteArray bytes("GIF89a");
    appendLittle16(bytes, layout.screen.width());
    appendLittle16(bytes, layout.screen.height());
    // Colour resolution of 8 bits, plus the table flag and size: 3 colours give mapBits 2, so
    // 0xf1.
    bytes.append(char(layout.map.isEmpty() ? 0x70 : 0xf0 | (mapBits(layout.map.size()) - 1)));
    bytes.append(char(layout.background));
    bytes.append('\0');
    if (!layout.map.isEmpty())
        appendMap(bytes, layout.map);
    for (const GifFrameLayout &frame : layout.frames) {
        if (frame.delay >= 0) {
            bytes.append("\x21\xf9\x04", 3);
            // Disposal goes in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with a
            // transparent index gives 0x09.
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
        bytes.append(char(frame.map.isEmpty() ? 0 : 0x80 | (mapBits(frame.map.size()) - 1)));
        if (!frame.map.isEmpty())
            appendMap(bytes, frame.map);
        // A code size of 8 makes every index byte a literal code.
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
        // Frame i is filled with colour i modulo the count, so colours must not be empty when
        // delays isn't.
        frame.indices = QByteArray(screen.width() * screen.height(), char(i % colours.size()));
        frame.delay = delays[i];
        layout.frames.append(frame);
    }
    return layout;
}
