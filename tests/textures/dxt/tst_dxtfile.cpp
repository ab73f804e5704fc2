// The DXT video file's header, byte by byte, its checks, the frame choice,
// and the block compression against libsquish's own.

#include "media/dxtbytes.h"
#include "textures/dxt/dxtcompressor.h"
#include "textures/dxt/dxtheader.h"

#include <QRandomGenerator>
#include <QtTest>

#include <squish.h>

#include <vector>

class TestDxtFile : public QObject
{
    Q_OBJECT

private slots:
    void headerLayout();
    void paddedSize();
    void frameChoice_data();
    void frameChoice();
    void damagedHeader_data();
    void damagedHeader();
    void laterVersionReads();
    void trailingBytesIgnored();
    void squishFlags_data();
    void squishFlags();
    void compressionMatchesLibsquish_data();
    void compressionMatchesLibsquish();
    void stopEndsRowsAtTheNextBlock();
};

namespace {

// Stored little-endian, so the file's first four bytes read "VTXD", as headerLayout checks.
const quint32 magic = 0x44585456;
// The largest side read() accepts: a width of 4097 is refused.
const int maximumSide = 4096;

std::vector<uchar> randomPicture(const QSize &size)
{
    std::vector<uchar> rgba(size_t(size.width()) * size.height() * 4);
    // A fixed seed, so every run compresses the same picture.
    QRandomGenerator random(17);
    for (uchar &byte : rgba)
        byte = uchar(random.bounded(256));
    return rgba;
}

} // namespace

void TestDxtFile::headerLayout()
{
    // Flags 0x01 | 0x08 make 0x09 in the bytes. A DXT1 frame is 1280/4 × 720/4 = 57600 blocks × 8
    // bytes = 460800 bytes.
    const DxtHeader header = DxtHeader::forPicture(QSize(1280, 720), 25000, 0x01 | 0x08);
    const QByteArray expected = dxtHeaderBytes(magic, 1, QSize(1280, 720), QSize(1280, 720), 25000, 0x09);
    QCOMPARE(header.toBytes(), expected);
    QCOMPARE(expected.left(4), QByteArray("VTXD"));
    QCOMPARE(header.frameBytes(), qint64(460800));

    DxtHeader read;
    QString why;
    // The file size is the 24-byte header plus exactly one whole frame.
    QVERIFY2(read.read(expected, 24 + 460800, maximumSide, why), qPrintable(why));
    QCOMPARE(read.toBytes(), expected);
}

void TestDxtFile::paddedSize()
{
    // Each side is padded up to a whole 4-pixel block: 1918 × 1078 becomes 1920 × 1080.
    const DxtHeader header = DxtHeader::forPicture(QSize(1918, 1078), 25000, 0x01);
    QCOMPARE(header.size(), QSize(1918, 1078));
    QCOMPARE(header.paddedSize(), QSize(1920, 1080));
    // Bytes 12 to 15 hold the padded size as two 16-bit little-endian values, 1920 and 1080.
    QCOMPARE(header.toBytes().mid(12, 4), QByteArray("\x80\x07\x38\x04", 4));
}

void TestDxtFile::frameChoice_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("index");
    // The rows follow index = elapsed × rate / 1000000 mod count, with rate in thousandths of a
    // frame per second. 1000 ms at 25000 gives 25. With 10 frames that wraps to 5. 39 ms gives
    // 0.975, cut to 0. 29970 × 1001 / 1000000 is just under 30, so 29; 1002 ms gives 30.
    QTest::newRow("25 fps, 1000 ms") << 25000 << qint64(100) << qint64(1000) << qint64(25);
    QTest::newRow("25 fps, 1000 ms, 10 frames") << 25000 << qint64(10) << qint64(1000) << qint64(5);
    QTest::newRow("25 fps, 39 ms") << 25000 << qint64(100) << qint64(39) << qint64(0);
    QTest::newRow("25 fps, 40 ms") << 25000 << qint64(100) << qint64(40) << qint64(1);
    QTest::newRow("29.97 fps, 1001 ms") << 29970 << qint64(100) << qint64(1001) << qint64(29);
    QTest::newRow("29.97 fps, 1002 ms") << 29970 << qint64(100) << qint64(1002) << qint64(30);
    // A zero rate stays on frame 0 however much time has passed.
    QTest::newRow("rate 0") << 0 << qint64(100) << qint64(123456) << qint64(0);
    // 31536000000 × 65535 is about 2.07e15, which still fits in 64 bits, so the expected index is
    // computed the same way in qint64.
    QTest::newRow("a year in") << 65535 << qint64(7) << qint64(31536000000)
                               << qint64(31536000000LL * 65535 / 1000000 % 7);
}

void TestDxtFile::frameChoice()
{
    QFETCH(int, rate);
    QFETCH(qint64, count);
    QFETCH(qint64, elapsed);
    QFETCH(qint64, index);
    const DxtHeader header = DxtHeader::forPicture(QSize(8, 8), quint16(rate), 0x01);
    QCOMPARE(header.frameAt(elapsed, count), index);
}

void TestDxtFile::damagedHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("fileSize");
    const QSize size(18, 14);
    const QSize padded(20, 16);
    // A padded 20 × 16 DXT1 frame is 5 × 4 blocks × 8 bytes = 160 bytes.
    const qint64 frame = 5 * 4 * 8;
    const auto header = [&](quint32 m, const QSize &s, const QSize &p, quint16 flags) {
        return dxtHeaderBytes(m, 1, s, p, 25000, flags);
    };
    // One byte short of the 24-byte header.
    QTest::newRow("short") << header(magic, size, padded, 1).left(23) << qint64(23);
    // The magic is off by one.
    QTest::newRow("magic") << header(0x44585457, size, padded, 1) << 24 + frame;
    QTest::newRow("width 0") << header(magic, QSize(0, 14), QSize(0, 16), 1) << 24 + frame;
    QTest::newRow("height 0") << header(magic, QSize(18, 0), QSize(20, 0), 1) << 24 + frame;
    // The file size fits a whole frame of 1025 × 1 blocks, so only the side limit can reject this
    // header.
    QTest::newRow("width above maximum") << header(magic, QSize(4097, 4), QSize(4100, 4), 1) << qint64(24 + 1025 * 8);
    // The padded width is narrower than the picture.
    QTest::newRow("width above padded") << header(magic, size, QSize(16, 16), 1) << 24 + frame;
    QTest::newRow("padded 0") << header(magic, size, QSize(0, 0), 1) << 24 + frame;
    // Wider than 18 rounded up to a whole block, which is 20. The size fits its 6 × 4-block frame,
    // so only that rule rejects it.
    QTest::newRow("padded too wide") << header(magic, size, QSize(24, 16), 1) << qint64(24 + 6 * 4 * 8);
    // 18 × 14 is not made of whole 4-pixel blocks.
    QTest::newRow("padded not whole blocks") << header(magic, size, QSize(18, 14), 1) << 24 + frame;
    QTest::newRow("no whole frame") << header(magic, size, padded, 1) << 24 + frame - 1;
    // Flag 0x04 takes 16 bytes a block, so the 160 bytes hold only half of a 320-byte frame.
    QTest::newRow("no whole DXT5 frame") << header(magic, size, padded, 4) << 24 + frame;
}

void TestDxtFile::damagedHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, fileSize);
    DxtHeader header = DxtHeader::forPicture(QSize(8, 8), 1000, 0x02);
    const QByteArray before = header.toBytes();
    QString why;
    QVERIFY(!header.read(bytes, fileSize, maximumSide, why));
    QVERIFY(!why.isEmpty());
    QCOMPARE(header.toBytes(), before);
}

void TestDxtFile::laterVersionReads()
{
    // A later version is accepted. 8 × 4 DXT1 is 2 blocks × 8 = 16 bytes.
    const QByteArray bytes = dxtHeaderBytes(magic, 2, QSize(8, 4), QSize(8, 4), 10000, 0x01);
    DxtHeader header;
    QString why;
    QVERIFY2(header.read(bytes, 24 + 16, maximumSide, why), qPrintable(why));
    QCOMPARE(header.version(), quint32(2));
    QCOMPARE(header.frameRate(), quint16(10000));
}

void TestDxtFile::trailingBytesIgnored()
{
    // 8 × 8 at 16 bytes a block is 4 × 16 = 64 bytes. Of 3 × 64 + 63 data bytes, the partial 63
    // are not a frame, and frame 2 starts 2 × 64 bytes past the header.
    const DxtHeader header = DxtHeader::forPicture(QSize(8, 8), 25000, 0x04);
    QCOMPARE(header.frameBytes(), qint64(64));
    QCOMPARE(header.frameCount(24 + 3 * 64 + 63), qint64(3));
    QCOMPARE(header.frameOffset(2), qint64(24 + 128));
}

void TestDxtFile::squishFlags_data()
{
    QTest::addColumn<int>("fileFlags");
    QTest::addColumn<int>("squishFlags");
    QTest::addColumn<bool>("perceptual");
    QTest::addColumn<int>("blockBytes");
    // Rows pair file flag bits with the libsquish flags they map to. The perceptual metric is
    // given unless the uniform bit 0x40 is set.
    QTest::newRow("DXT1") << 0x01 << int(squish::kDxt1) << true << 8;
    QTest::newRow("DXT3 cluster fit") << (0x02 | 0x08) << int(squish::kDxt3 | squish::kColourClusterFit) << true << 16;
    QTest::newRow("DXT5 range fit") << (0x04 | 0x10) << int(squish::kDxt5 | squish::kColourRangeFit) << true << 16;
    QTest::newRow("iterative cluster fit")
        << (0x01 | 0x100) << int(squish::kDxt1 | squish::kColourIterativeClusterFit) << true << 8;
    QTest::newRow("uniform metric") << (0x01 | 0x40) << int(squish::kDxt1) << false << 8;
    QTest::newRow("perceptual metric") << (0x04 | 0x20) << int(squish::kDxt5) << true << 16;
    QTest::newRow("weight by alpha") << (0x01 | 0x80) << int(squish::kDxt1 | squish::kWeightColourByAlpha) << true << 8;
    // With two kinds set, the lower bit's kind is used.
    QTest::newRow("first kind wins") << (0x02 | 0x04) << int(squish::kDxt3) << true << 16;
    // With no kind bit, DXT1 is used.
    QTest::newRow("no kind") << 0x08 << int(squish::kDxt1 | squish::kColourClusterFit) << true << 8;
    // Bits with no meaning are dropped, not passed on.
    QTest::newRow("unknown bits dropped") << (0x04 | 0x200 | 0x8000) << int(squish::kDxt5) << true << 16;
}

void TestDxtFile::squishFlags()
{
    QFETCH(int, fileFlags);
    QFETCH(int, squishFlags);
    QFETCH(bool, perceptual);
    QFETCH(int, blockBytes);
    const DxtCompressor::SquishSettings settings = DxtCompressor::squishSettings(fileFlags);
    QCOMPARE(settings.flags, squishFlags);
    QCOMPARE(settings.metric != nullptr, perceptual);
    if (perceptual) {
        QCOMPARE(settings.metric[0], 0.2126f);
        QCOMPARE(settings.metric[1], 0.7152f);
        QCOMPARE(settings.metric[2], 0.0722f);
    }
    QCOMPARE(DxtCompressor::blockBytes(fileFlags), blockBytes);
    // 20 × 16 is 5 × 4 = 20 blocks.
    QCOMPARE(DxtCompressor::frameBytes(20, 16, fileFlags), qint64(20) * blockBytes);
}

void TestDxtFile::compressionMatchesLibsquish_data()
{
    QTest::addColumn<int>("fileFlags");
    QTest::addColumn<int>("threads");
    QTest::newRow("DXT1, one thread") << 0x01 << 1;
    QTest::newRow("DXT1, 3 threads") << 0x01 << 3;
    QTest::newRow("DXT5 range fit, 8 threads") << (0x04 | 0x10) << 8;
    // 60 pixels make 15 block rows, fewer than the 64 threads.
    QTest::newRow("DXT3, more threads than block rows") << 0x02 << 64;
}

void TestDxtFile::compressionMatchesLibsquish()
{
    QFETCH(int, fileFlags);
    QFETCH(int, threads);
    // 132 × 60 is 33 × 15 whole blocks.
    const QSize size(132, 60);
    const std::vector<uchar> rgba = randomPicture(size);
    const DxtCompressor::SquishSettings settings = DxtCompressor::squishSettings(fileFlags);
    // libsquish compresses the whole picture on its own as the reference.
    QByteArray expected(squish::GetStorageRequirements(size.width(), size.height(), settings.flags), '\0');
    squish::CompressImage(rgba.data(), size.width(), size.height(), expected.data(), settings.flags, settings.metric);

    // Filled with 0x55, so any block left unwritten would differ from the reference.
    QByteArray blocks(int(DxtCompressor::frameBytes(size.width(), size.height(), fileFlags)), '\x55');
    DxtCompressor compressor(fileFlags, threads);
    compressor.compress(rgba.data(), size.width(), size.height(), reinterpret_cast<uchar *>(blocks.data()));
    QCOMPARE(blocks.size(), expected.size());
    QVERIFY(blocks == expected);
}

// A stop asked between blocks leaves the rest of the band as it was: the
// blocks before it are compressed, none after.
void TestDxtFile::stopEndsRowsAtTheNextBlock()
{
    const QSize size(132, 60);
    const std::vector<uchar> rgba = randomPicture(size);
    const DxtCompressor compressor(0x01, 1);
    QByteArray whole(int(DxtCompressor::frameBytes(size.width(), size.height(), 0x01)), '\x55');
    // A check that never asks to stop: the call must finish and answer true.
    QVERIFY(compressor.compressRows(rgba.data(), size.width(), 0, size.height() / 4,
                                    reinterpret_cast<uchar *>(whole.data()), [] { return false; }));
    const int blockBytes = DxtCompressor::blockBytes(0x01);
    const int compressedBlocks = 40;
    // The check counts its calls and asks to stop on the one made with asked at 40. That makes 41
    // calls with 40 blocks done. The first 40 × 8 = 320 bytes then match the full run and the rest
    // stays 0x55.
    int asked = 0;
    QByteArray cut(whole.size(), '\x55');
    // A stopped run answers false.
    QVERIFY(!compressor.compressRows(rgba.data(), size.width(), 0, size.height() / 4,
                                     reinterpret_cast<uchar *>(cut.data()),
                                     [&asked] { return asked++ == compressedBlocks; }));
    QCOMPARE(asked, compressedBlocks + 1);
    QCOMPARE(cut.left(compressedBlocks * blockBytes), whole.left(compressedBlocks * blockBytes));
    QCOMPARE(cut.mid(compressedBlocks * blockBytes), QByteArray(cut.size() - compressedBlocks * blockBytes, '\x55'));
}

// No application object is made; nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestDxtFile)
#include "tst_dxtfile.moc"
