/*
 * Checks what an encoder puts into each outgoing message, through FakeEncoder, which collects the
 * messages that encode() produces so the tests can read them back. Each test builds an encoder for
 * a source format, may change the destination with setDestFormat or setDestAddress, encodes raw
 * pixels and then inspects the messages with headerOf or by byte position. The change flags stay
 * set until consumeChanges() clears them, so the flag tests call it between settings. A message is
 * a 20-byte header, the payload and three trailing bytes, which is where every "+ 23" comes from.
 */
#include "fakeencoder.h"
#include "frames/frameheader.h"
#include "testimages.h"

#include <QtTest>

#include <vector>

class TestStreamEncoder : public QObject
{
    Q_OBJECT

private slots:
    void sendsSourceFormatByDefault();
    void sendsGreyUnconverted();
    void keepsFlagsForSameFormat();
    void normalisesCompressSetting_data();
    void normalisesCompressSetting();
    void convertsAndScales();
    void dropsFramesOfUnconvertiblePairs();
    void cutsOrientationToFourBits();
    void countsFrames();
    void marksAddressChanges();
};

namespace {

// Parses the header at the start of a message; a message whose header fails to read ends the whole
// test run through qFatal rather than yielding a default header.
FrameHeader headerOf(const std::vector<uint8_t> &message)
{
    FrameHeader header;
    if (!header.read(message.data(), message.size()))
        qFatal("message without a valid header");
    return header;
}

} // namespace

void TestStreamEncoder::sendsSourceFormatByDefault()
{
    FakeEncoder encoder({320, 240, 1, 0});
    const std::vector<uint8_t> pixels(320 * 240 * 3, 7);
    encoder.encode(pixels.data());
    // With no setDestFormat call, one encode gives exactly one message, and its payload is the
    // source pixels unchanged.
    QCOMPARE(encoder.messages().size(), size_t(1));
    const std::vector<uint8_t> &message = encoder.messages()[0];
    QCOMPARE(message.size(), size_t(320 * 240 * 3 + 23));
    const uint8_t golden[] = {'D',  'V',  'X', '1', 1, 0, 0,    0x01, 0x01, 0x40,
                              0x00, 0xF0, 0,   0,   0, 0, 0x00, 0x03, 0x84, 0x00};
    QVERIFY(std::equal(std::begin(golden), std::end(golden), message.begin()));
    // The payload starts right after the 20-byte header.
    QVERIFY(std::equal(pixels.begin(), pixels.end(), message.begin() + 20));
}

void TestStreamEncoder::sendsGreyUnconverted()
{
    FakeEncoder encoder({33, 17, DVX_FORMAT_GREY, 0});
    const std::vector<uint8_t> pixels(33 * 17, 200);
    encoder.encode(pixels.data());
    // Grey is one byte per pixel, so 33 x 17 gives 561 payload bytes even with odd dimensions.
    QCOMPARE(encoder.messages().at(0).size(), size_t(33 * 17 + 23));
    QCOMPARE(headerOf(encoder.messages()[0]).frameSize, 33u * 17u);
}

void TestStreamEncoder::keepsFlagsForSameFormat()
{
    FakeEncoder encoder({64, 48, 2, 0});
    // A new encoder starts with the format flag set.
    QVERIFY(encoder.formatChanged());
    encoder.setDestFormat({32, 24, 1, 0}, 1, 80);
    encoder.consumeChanges();
    encoder.setDestFormat({32, 24, 1, 0}, 1, 80);
    // Repeating the same size, format, compress and quality leaves the flag cleared; changing only
    // the quality, from 80 to 81, sets it again.
    QVERIFY(!encoder.formatChanged());
    encoder.setDestFormat({32, 24, 1, 0}, 1, 81);
    QVERIFY(encoder.formatChanged());
}

void TestStreamEncoder::normalisesCompressSetting_data()
{
    QTest::addColumn<int>("compress");
    QTest::addColumn<int>("headerByte");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    // Any nonzero setting becomes 1 in the header, including 256 and -1, so the setting is not
    // just cut to its low byte (256 would then read 0).
    QTest::newRow("256") << 256 << 1;
    QTest::newRow("-1") << -1 << 1;
}

void TestStreamEncoder::normalisesCompressSetting()
{
    QFETCH(int, compress);
    QFETCH(int, headerByte);
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    FakeEncoder encoder(format);
    encoder.setDestFormat(format, compress, 90);
    // A gradient rather than noise, so that the JPEG really is smaller than the raw bytes.
    const std::vector<uint8_t> raw = packPicture(gradientPicture(64, 48), DVX_FORMAT_RGB);
    encoder.encode(raw.data());
    const FrameHeader header = headerOf(encoder.messages().at(0));
    QCOMPARE(int(header.compressed), headerByte);
    // A compressed frame is the JPEG, smaller than the raw frame.
    QCOMPARE(header.frameSize < raw.size(), headerByte == 1);
}

void TestStreamEncoder::convertsAndScales()
{
    // A 4 x 2 RGBX picture halved into 2 x 1 RGB.
    FakeEncoder encoder({4, 2, DVX_FORMAT_RGBX, 0});
    encoder.setDestFormat({2, 1, DVX_FORMAT_RGB, 5}, 0, 100);
    // Each pixel equals its right neighbour and the pixel below it, so every 2 x 2 block is
    // uniform and halving yields the two block colours with the fourth byte dropped.
    const std::vector<uint8_t> pixels = {10, 20, 30, 0, 10, 20, 30, 0, 50, 60, 70, 0, 50, 60, 70, 0,
                                         10, 20, 30, 0, 10, 20, 30, 0, 50, 60, 70, 0, 50, 60, 70, 0};
    encoder.encode(pixels.data());
    const std::vector<uint8_t> &message = encoder.messages().at(0);
    // 2 x 1 RGB is 6 payload bytes.
    QCOMPARE(message.size(), size_t(6 + 23));
    const FrameHeader header = headerOf(message);
    QCOMPARE(int(header.width), 2);
    QCOMPARE(int(header.height), 1);
    QCOMPARE(int(header.format), 1);
    QCOMPARE(int(header.orientation), 5);
    // The slice skips the 20-byte header and the three trailing bytes.
    QCOMPARE(std::vector<uint8_t>(message.begin() + 20, message.end() - 3),
             (std::vector<uint8_t>{10, 20, 30, 50, 60, 70}));
}

void TestStreamEncoder::dropsFramesOfUnconvertiblePairs()
{
    FakeEncoder encoder({8, 8, DVX_FORMAT_RGB, 0});
    const std::vector<uint8_t> pixels(8 * 8 * 3, 1);
    encoder.setDestFormat({8, 8, DVX_FORMAT_GREY, 0}, 0, 100);
    // RGB to grey is not a pair the encoder converts, so it is not ready and the encode below
    // sends nothing; the 65535 x 65535 RGBX destination is refused the same way.
    QVERIFY(!encoder.isReady());
    encoder.encode(pixels.data());
    encoder.setDestFormat({65535, 65535, DVX_FORMAT_RGBX, 0}, 1, 100);
    encoder.encode(pixels.data());
    QCOMPARE(encoder.messages().size(), size_t(0));
    // A valid destination afterwards makes encoding work again, so refused pairs leave no lasting
    // state.
    encoder.setDestFormat({4, 4, DVX_FORMAT_RGB, 0}, 0, 100);
    encoder.encode(pixels.data());
    QCOMPARE(encoder.messages().size(), size_t(1));
}

void TestStreamEncoder::cutsOrientationToFourBits()
{
    FakeEncoder encoder({4, 4, DVX_FORMAT_RGB, 0});
    encoder.setDestFormat({4, 4, DVX_FORMAT_RGB, 19}, 0, 100);
    const std::vector<uint8_t> pixels(4 * 4 * 3, 1);
    encoder.encode(pixels.data());
    // 19 & 15 = 3, so only the low four bits of the orientation reach the header, where byte 7 is
    // expected to read 0x31.
    QCOMPARE(int(encoder.messages().at(0)[7]), 0x31);
}

void TestStreamEncoder::countsFrames()
{
    FakeEncoder encoder({2, 2, DVX_FORMAT_GREY, 0});
    const std::vector<uint8_t> pixels(4, 1);
    // 257 frames take the 8-bit counter once past its top.
    for (int i = 0; i < 257; ++i)
        encoder.encode(pixels.data());
    // The first message carries counter 0, so message n carries n modulo 256 and message 256 wraps
    // to 0.
    QCOMPARE(int(headerOf(encoder.messages()[1]).frameCounter), 1);
    QCOMPARE(int(headerOf(encoder.messages()[255]).frameCounter), 255);
    QCOMPARE(int(headerOf(encoder.messages()[256]).frameCounter), 0);
}

void TestStreamEncoder::marksAddressChanges()
{
    FakeEncoder encoder({2, 2, DVX_FORMAT_GREY, 0});
    QVERIFY(!encoder.addressChanged());
    // Setting an address on a fresh encoder sets the flag; repeating the same host and port after
    // consumeChanges() does not, while a different port does.
    encoder.setDestAddress("127.0.0.1", 5000);
    QVERIFY(encoder.addressChanged());
    encoder.consumeChanges();
    encoder.setDestAddress("127.0.0.1", 5000);
    QVERIFY(!encoder.addressChanged());
    encoder.setDestAddress("127.0.0.1", 5001);
    QVERIFY(encoder.addressChanged());
}

QTEST_APPLESS_MAIN(TestStreamEncoder)
#include "tst_streamencoder.moc"
