/*
 * Builds, reads, checks and writes the fixed-size little-endian header of a DXT video file, and
 * derives frame sizes, frame counts and the frame for a playback time from it. read checks the
 * magic, the picture size against the budget, the padding and the file's room for a whole frame in
 * that order, reporting the first failure in why. It changes the header only when every check
 * passes. Frame sizes come from DxtCompressor, so the header and the compressor agree on block
 * bytes.
 */
#include "dxtheader.h"

#include "dxtcompressor.h"
#include "textures/mediabudget.h"

#include <QtEndian>

namespace {

int roundUpToBlocks(int side)
{
    // Rounds up to a multiple of 4: 33 becomes 36, while 32 stays 32.
    return (side + 3) / 4 * 4;
}

} // namespace

DxtHeader DxtHeader::forPicture(const QSize &size, quint16 frameRate, quint16 flags)
{
    DxtHeader header;
    header.mVersion = currentVersion;
    // The sides are stored in 16 bits, so a side above 65535 is truncated.
    header.mWidth = quint16(size.width());
    header.mHeight = quint16(size.height());
    header.mPaddedWidth = quint16(roundUpToBlocks(size.width()));
    header.mPaddedHeight = quint16(roundUpToBlocks(size.height()));
    header.mFrameRate = frameRate;
    header.mFlags = flags;
    return header;
}

bool DxtHeader::read(const QByteArray &bytes, qint64 fileSize, int maximumSide, QString &why)
{
    if (bytes.size() < byteSize) {
        why = QStringLiteral("the file is shorter than its header");
        return false;
    }
    const auto data = reinterpret_cast<const uchar *>(bytes.constData());
    if (qFromLittleEndian<quint32>(data) != magic) {
        why = QStringLiteral("the file does not start with \"VTXD\"");
        return false;
    }
    DxtHeader header;
    header.mVersion = qFromLittleEndian<quint32>(data + 4);
    header.mWidth = qFromLittleEndian<quint16>(data + 8);
    header.mHeight = qFromLittleEndian<quint16>(data + 10);
    header.mPaddedWidth = qFromLittleEndian<quint16>(data + 12);
    header.mPaddedHeight = qFromLittleEndian<quint16>(data + 14);
    header.mFrameRate = qFromLittleEndian<quint16>(data + 16);
    header.mFlags = qFromLittleEndian<quint16>(data + 18);

    // sizeRefusal returns an empty string when the size is acceptable, and the reason otherwise.
    why = MediaBudget::sizeRefusal(QStringLiteral("the picture"), header.size(), maximumSide);
    if (!why.isEmpty())
        return false;
    // The padded sides must be exactly the picture sides rounded up to whole blocks, so frameBytes
    // can trust them.
    if (header.mPaddedWidth != roundUpToBlocks(header.mWidth)
        || header.mPaddedHeight != roundUpToBlocks(header.mHeight)) {
        why = QStringLiteral("the padded size %1 x %2 does not fit the picture size %3 x %4")
                  .arg(header.mPaddedWidth)
                  .arg(header.mPaddedHeight)
                  .arg(header.mWidth)
                  .arg(header.mHeight);
        return false;
    }
    // Checked last, because frameCount depends on the padded size and flags read above.
    if (header.frameCount(fileSize) < 1) {
        why = QStringLiteral("the file holds no whole frame");
        return false;
    }
    *this = header;
    return true;
}

QByteArray DxtHeader::toBytes() const
{
    QByteArray bytes(byteSize, '\0');
    const auto data = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint32>(magic, data);
    qToLittleEndian<quint32>(mVersion, data + 4);
    qToLittleEndian<quint16>(mWidth, data + 8);
    qToLittleEndian<quint16>(mHeight, data + 10);
    qToLittleEndian<quint16>(mPaddedWidth, data + 12);
    qToLittleEndian<quint16>(mPaddedHeight, data + 14);
    qToLittleEndian<quint16>(mFrameRate, data + 16);
    qToLittleEndian<quint16>(mFlags, data + 18);
    return bytes;
}

qint64 DxtHeader::frameBytes() const
{
    return DxtCompressor::frameBytes(mPaddedWidth, mPaddedHeight, mFlags);
}

qint64 DxtHeader::frameCount(qint64 fileSize) const
{
    const qint64 bytes = frameBytes();
    // The file must be larger than its header. A trailing partial frame is dropped by the integer
    // division.
    return bytes > 0 && fileSize > byteSize ? (fileSize - byteSize) / bytes : 0;
}

qint64 DxtHeader::frameAt(qint64 elapsedMs, qint64 frameCount) const
{
    if (frameCount < 1)
        return 0;
    // Whole frames after elapsedMs at mFrameRate / 1000 frames a second,
    // counted exactly in integers, a million milliseconds at a time so the
    // product never overflows.
    const qint64 perMillion = 1000000;
    // A whole million milliseconds is exactly mFrameRate frames per million, so this term needs no
    // rounding and stays small once reduced modulo frameCount.
    const qint64 whole = (elapsedMs / perMillion) % frameCount * mFrameRate % frameCount;
    // Example: at 1234567 ms, with a rate of 30000 and 100 frames, whole is 30000 % 100 = 0 and
    // part is 234567 × 30000 / 1000000 = 7037, which is 37 mod 100, so the result is frame 37,
    // matching 1234.567 s × 30 = 37037.
    const qint64 part = (elapsedMs % perMillion) * mFrameRate / perMillion % frameCount;
    const qint64 index = (whole + part) % frameCount;
    // A negative elapsedMs leaves a negative remainder, which is moved into 0 … frameCount − 1.
    return index < 0 ? index + frameCount : index;
}
