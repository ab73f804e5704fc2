#include "claimedsize.h"

namespace {

// The CRC-32 of PNG chunks (ISO 3309), bit by bit.
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

QByteArray claimingSize(const QByteArray &file, const QSize &size)
{
    QByteArray bytes = file;
    const auto put16 = [&bytes](int at, int value) {
        bytes[at] = char(value >> 8);
        bytes[at + 1] = char(value & 0xFF);
    };
    if (bytes.startsWith("\x89PNG")) {
        // The header chunk: length, "IHDR", width and height, then its CRC.
        put16(18, size.width());
        put16(22, size.height());
        const quint32 crc = crc32Of(bytes.mid(12, 17));
        for (int i = 0; i < 4; ++i)
            bytes[29 + i] = char(crc >> (24 - 8 * i));
        return bytes;
    }
    // JPEG: the first start-of-frame segment holds the precision, then height
    // and width. FFmpeg takes a claim for damage when the file is far too
    // small for it: comments after the start of image fill it up.
    const int frame = bytes.indexOf("\xFF\xC0");
    if (frame < 0)
        return QByteArray();
    put16(frame + 5, size.height());
    put16(frame + 7, size.width());
    const QByteArray comment = QByteArray("\xFF\xFE\xFF\xFF", 4) + QByteArray(65533, ' ');
    for (qint64 filled = 0; filled < qint64(size.width()) * size.height() / 192; filled += comment.size())
        bytes.insert(2, comment);
    return bytes;
}
