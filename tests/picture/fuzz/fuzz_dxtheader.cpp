// The DXT video file reader's header checks, frame choice and frame
// decompression, fed with files written by hand and mutations of them.

#include "fuzztarget.h"
#include "media/dxtbytes.h"

#include "textures/dxt/dxtcompressor.h"
#include "textures/dxt/dxtheader.h"

#include <QByteArray>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    DxtHeader header;
    QString why;
    // A rejected header ends the run quietly; only headers that pass the checks go on to frame
    // choice.
    if (!header.read(file.left(DxtHeader::byteSize), file.size(), 256, why))
        return 0;
    const qint64 count = header.frameCount(file.size());
    // The first argument is taken from the input length, so inputs of different sizes pick
    // different frames; 100 bytes gives 97700.
    const qint64 index = header.frameAt(qint64(size) * 977, count);
    const qint64 offset = header.frameOffset(index);
    // Traps when the chosen frame starts before the file or runs past its end. A passing header
    // must therefore keep every frame it selects inside the file before decompress reads it.
    if (offset < 0 || offset + header.frameBytes() > file.size())
        __builtin_trap();
    // Four bytes for each pixel of the padded size, which is the area decompress writes.
    std::vector<uchar> rgba(size_t(header.paddedSize().width()) * header.paddedSize().height() * 4);
    DxtCompressor::decompress(reinterpret_cast<const uchar *>(file.constData() + offset), header.paddedSize().width(),
                              header.paddedSize().height(), header.flags(), rgba.data());
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    // Three files with different sizes, flag values and frame colours; the last has seven stray
    // bytes after its frames, so the reader meets trailing data.
    const QByteArray files[] = {
        dxtFileBytes(QSize(18, 14), 25000, 0x01, 0x01, {Qt::red, Qt::green}),
        dxtFileBytes(QSize(8, 4), 0, 0x04 | 0x08, 0x04 | 0x20, {Qt::blue}),
        dxtFileBytes(QSize(5, 9), 29970, 0x02, 0x02, {Qt::white, Qt::black, Qt::gray}) + QByteArray(7, 'x'),
    };
    for (const QByteArray &file : files)
        seeds.emplace_back(file.cbegin(), file.cend());
    return seeds;
}
