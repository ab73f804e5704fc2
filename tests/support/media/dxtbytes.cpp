/*
 * Builds DXT video files for tests by hand. dxtFileBytes pads the size to whole blocks with
 * dxtPadded and writes the header with dxtHeaderBytes. It then appends one compressed frame per
 * colour from dxtFrameBytes. Every frame has the padded size, so the frames follow the header back
 * to back with no length between them.
 */
#include "dxtbytes.h"

#include <QtEndian>

#include <squish.h>

#include <vector>

QByteArray dxtHeaderBytes(quint32 magic, quint32 version, const QSize &size, const QSize &padded, quint16 frameRate,
                          quint16 fileFlags)
{
    // The header is 24 bytes, zeroed first: the fields fill bytes 0 to 19, so the last four stay
    // zero.
    QByteArray bytes(24, '\0');
    const auto data = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint32>(magic, data);
    qToLittleEndian<quint32>(version, data + 4);
    qToLittleEndian<quint16>(quint16(size.width()), data + 8);
    qToLittleEndian<quint16>(quint16(size.height()), data + 10);
    qToLittleEndian<quint16>(quint16(padded.width()), data + 12);
    qToLittleEndian<quint16>(quint16(padded.height()), data + 14);
    qToLittleEndian<quint16>(frameRate, data + 16);
    qToLittleEndian<quint16>(fileFlags, data + 18);
    return bytes;
}

QByteArray dxtFrameBytes(const QSize &padded, const QColor &colour, int squishFlags)
{
    // Four bytes a pixel, in the RGBA order libsquish reads, all of the same colour.
    std::vector<uchar> rgba(size_t(padded.width()) * padded.height() * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = uchar(colour.red());
        rgba[i + 1] = uchar(colour.green());
        rgba[i + 2] = uchar(colour.blue());
        rgba[i + 3] = uchar(colour.alpha());
    }
    // GetStorageRequirements sizes the buffer before CompressImage fills it: 8 x 8 in DXT1 is four
    // blocks of 8 bytes, 32 bytes.
    QByteArray blocks(squish::GetStorageRequirements(padded.width(), padded.height(), squishFlags), '\0');
    squish::CompressImage(rgba.data(), padded.width(), padded.height(), blocks.data(), squishFlags);
    return blocks;
}

QByteArray dxtFileBytes(const QSize &size, quint16 frameRate, quint16 fileFlags, int squishFlags,
                        const QVector<QColor> &colours)
{
    const QSize padded = dxtPadded(size);
    QByteArray bytes = dxtHeaderBytes(0x44585456, 1, size, padded, frameRate, fileFlags);
    for (const QColor &colour : colours)
        bytes += dxtFrameBytes(padded, colour, squishFlags);
    return bytes;
}

QSize dxtPadded(const QSize &size)
{
    // For example 10 x 5 becomes 12 x 8, while 8 x 4 stays as it is.
    return QSize((size.width() + 3) / 4 * 4, (size.height() + 3) / 4 * 4);
}
