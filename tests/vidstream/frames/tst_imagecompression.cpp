/*
 * Tests the JPEG codec that makeCompressor and makeDecompressor give for a frame format. Pictures
 * from the shared test-image helpers go through compress and back through decompress within a
 * tolerance. compress falls back to copying the raw bytes for noise that JPEG cannot shrink and
 * for RGB565. decompress must refuse malformed or mismatched input. Unknown codes, zero sizes and
 * frames that are too large get no codec.
 */
#include "frames/imagecompression.h"
#include "testimages.h"

#include <QtTest>

#include <random>
#include <vector>

class TestImageCompression : public QObject
{
    Q_OBJECT

private slots:
    void roundTrips_data();
    void roundTrips();
    void sendsRawWhenJpegIsLarger();
    void copiesRgb565Raw();
    void refusesBadJpeg_data();
    void refusesBadJpeg();
    void makesNothingForFormatsWithoutFrames();
};

namespace {

// The output buffer is only as large as the raw frame, so compress must fit there. With no
// compressor the size is 0 and the result is empty.
std::vector<uint8_t> compressPicture(const Format &format, const std::vector<uint8_t> &raw, uint16_t quality,
                                     uint32_t *size)
{
    auto compressor = makeCompressor(format, quality);
    std::vector<uint8_t> out(raw.size());
    *size = compressor ? compressor->compress(raw.data(), out.data()) : 0;
    out.resize(*size);
    return out;
}

} // namespace

void TestImageCompression::roundTrips_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("RGB") << int(DVX_FORMAT_RGB);
    QTest::newRow("RGBX") << int(DVX_FORMAT_RGBX);
    QTest::newRow("grey") << int(DVX_FORMAT_GREY);
}

void TestImageCompression::roundTrips()
{
    QFETCH(int, format);
    const Format frame{64, 48, uint16_t(format), 0};
    const std::vector<uint8_t> raw = packPicture(gradientPicture(64, 48), uint16_t(format));
    uint32_t size = 0;
    const std::vector<uint8_t> jpeg = compressPicture(frame, raw, 90, &size);
    // Smaller than half the raw frame: grey really compresses too.
    QVERIFY2(size < raw.size() / 2, qPrintable(QString::number(size)));
    // The result starts with the JPEG start-of-image marker.
    QCOMPARE(int(jpeg[0]), 0xFF);
    QCOMPARE(int(jpeg[1]), 0xD8);

    auto decompressor = makeDecompressor(frame);
    QVERIFY(decompressor);
    std::vector<uint8_t> decoded(raw.size());
    QVERIFY(decompressor->decompress(jpeg.data(), size, decoded.data()));
    // RGBX decodes with its fourth byte set to 255.
    if (format == DVX_FORMAT_RGBX)
        for (size_t i = 3; i < decoded.size(); i += 4)
            QCOMPARE(int(decoded[i]), 255);
    // Each channel of each pixel may differ by at most 8 after the lossy round trip.
    QVERIFY(largestDifference(readPicture(decoded.data(), 64 * 48, uint16_t(format)),
                              readPicture(raw.data(), 64 * 48, uint16_t(format)))
            <= 8);
}

void TestImageCompression::sendsRawWhenJpegIsLarger()
{
    // Noise at quality 100 in an 8 x 8 picture: the JPEG's tables alone
    // outweigh the 192 raw bytes.
    std::mt19937 random(11);
    std::vector<uint8_t> raw(8 * 8 * 3);
    for (uint8_t &byte : raw)
        byte = uint8_t(random());
    uint32_t size = 0;
    // Format code 1 is RGB, so 8 x 8 x 3 gives the 192 expected bytes. An equal size and identical
    // bytes show that the raw copy was sent.
    const std::vector<uint8_t> out = compressPicture({8, 8, 1, 0}, raw, 100, &size);
    QCOMPARE(size, 192u);
    QVERIFY(out == raw);
}

void TestImageCompression::copiesRgb565Raw()
{
    const Format frame{64, 48, DVX_FORMAT_RGB565, 0};
    const std::vector<uint8_t> raw = packPicture(gradientPicture(64, 48), DVX_FORMAT_RGB565);
    uint32_t size = 0;
    // Quality makes no difference here: the frame comes back unchanged and at full size.
    const std::vector<uint8_t> out = compressPicture(frame, raw, 50, &size);
    QCOMPARE(size, uint32_t(raw.size()));
    QVERIFY(out == raw);
    auto decompressor = makeDecompressor(frame);
    QVERIFY(decompressor);
    std::vector<uint8_t> decoded(raw.size());
    // The decompressor exists for RGB565, yet it returns false on these raw bytes.
    QVERIFY(!decompressor->decompress(out.data(), size, decoded.data()));
}

void TestImageCompression::refusesBadJpeg_data()
{
    QTest::addColumn<QByteArray>("payload");
    const Format frame{64, 48, DVX_FORMAT_RGB, 0};
    uint32_t size = 0;
    const std::vector<uint8_t> jpeg = compressPicture(frame, packPicture(gradientPicture(64, 48), 1), 90, &size);
    const std::vector<uint8_t> other =
        compressPicture({48, 64, 1, 0}, packPicture(gradientPicture(48, 64), 1), 90, &size);
    // Copies the first n bytes of a vector.
    const auto bytes = [](const std::vector<uint8_t> &v, size_t n) {
        return QByteArray(reinterpret_cast<const char *>(v.data()), int(n));
    };
    QTest::newRow("garbage") << QByteArray(500, '\x42');
    QTest::newRow("empty") << QByteArray();
    // A valid 48 x 64 JPEG must be refused by a 64 x 48 decompressor.
    QTest::newRow("other dimensions") << bytes(other, other.size());
    QTest::newRow("truncated") << bytes(jpeg, jpeg.size() / 2);
    QTest::newRow("header only") << bytes(jpeg, 20);
}

void TestImageCompression::refusesBadJpeg()
{
    QFETCH(QByteArray, payload);
    auto decompressor = makeDecompressor({64, 48, DVX_FORMAT_RGB, 0});
    std::vector<uint8_t> decoded(64 * 48 * 3);
    // The output has room for the whole frame, so only the payload can cause the refusal.
    QVERIFY(!decompressor->decompress(payload.constData(), uint32_t(payload.size()), decoded.data()));
}

void TestImageCompression::makesNothingForFormatsWithoutFrames()
{
    // Code 9 is no known format. A zero width leaves no frame. 65535 x 65535 at four bytes per
    // pixel is over 4 GiB.
    QVERIFY(!makeCompressor({64, 48, 9, 0}, 90));
    QVERIFY(!makeDecompressor({0, 48, 1, 0}));
    QVERIFY(!makeDecompressor({65535, 65535, 2, 0}));
}

QTEST_APPLESS_MAIN(TestImageCompression)
#include "tst_imagecompression.moc"
