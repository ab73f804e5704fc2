/*
 * Tests FakeDecoder by feeding it messages built with makeMessage through receive() and checking
 * what lockReadBuffer hands out. holdsFrame and releases show whether the decoder kept the
 * transport's buffer or gave it back. The recv accessors show which stream it follows. A
 * data-driven table sends malformed and oversized frames that must be dropped. An end-to-end test
 * runs every layout through FakeEncoder, raw and compressed, and compares the pictures within a
 * tolerance.
 */
#include "fakedecoder.h"
#include "fakeencoder.h"
#include "frames/imagecompression.h"
#include "testimages.h"

#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(Format)

class TestStreamDecoder : public QObject
{
    Q_OBJECT

private slots:
    void startsWithNoStream();
    void handsOutTransportBufferUnconverted();
    void handsOutOwnBufferWhenConverting();
    void forgetsStreamOnPortChange();
    void handsOutStreamFormatWhenAdaptive();
    void followsFormatChanges();
    void scalesToRequestedFormatAfterAdaptive();
    void dropsHostileFrames_data();
    void dropsHostileFrames();
    void passesFramesEndToEnd_data();
    void passesFramesEndToEnd();
};

namespace {

std::vector<uint8_t> payloadOf(const Format &format, uint8_t value)
{
    // Bytes per pixel by code: 1 gives three, 2 four, 0 two, any other one. The size_t cast keeps
    // the product out of int arithmetic.
    return std::vector<uint8_t>(size_t(format.width) * format.height
                                    * (format.format == 1       ? 3
                                           : format.format == 2 ? 4
                                           : format.format == 0 ? 2
                                                                : 1),
                                value);
}

std::vector<uint8_t> jpegOf(const Format &format)
{
    const std::vector<uint8_t> raw = packPicture(gradientPicture(format.width, format.height), format.format);
    auto compressor = makeCompressor(format, 90);
    // The output buffer is given the raw size, on the basis that a smooth gradient compresses
    // smaller. It is then cut to the length that compress returns.
    std::vector<uint8_t> out(raw.size());
    out.resize(compressor->compress(raw.data(), out.data()));
    return out;
}

} // namespace

void TestStreamDecoder::startsWithNoStream()
{
    FakeDecoder decoder({64, 48, 1, 0});
    QCOMPARE(int(decoder.recvWidth()), 0);
    QCOMPARE(int(decoder.recvHeight()), 0);
    QCOMPARE(int(decoder.recvDepth()), 0);
    QCOMPARE(int(decoder.recvOrientation()), 0);
    // Before any frame, the size comes from the requested format: 64 * 48 * 3 = 9216.
    QCOMPARE(decoder.compressedFrameSize(), 64u * 48u * 3u);
    QVERIFY(!decoder.lockReadBuffer(0));
}

void TestStreamDecoder::handsOutTransportBufferUnconverted()
{
    const Format format{8, 6, 1, 2};
    FakeDecoder decoder(format);
    // Stream and output formats match, so there is no conversion. The decoder hands out the
    // transport's buffer and keeps holding it until unlocked.
    decoder.receive(makeMessage(format, 0, payloadOf(format, 77), 42));
    const auto *frame = static_cast<const uint8_t *>(decoder.lockReadBuffer(0));
    QVERIFY(frame);
    QCOMPARE(int(frame[0]), 77);
    QCOMPARE(int(decoder.frameNumber()), 42);
    QCOMPARE(int(decoder.recvOrientation()), 2);
    QVERIFY(decoder.holdsFrame());
    QCOMPARE(decoder.releases(), 0);
    // Locking again before unlocking gives the same frame.
    QCOMPARE(decoder.lockReadBuffer(0), static_cast<const void *>(frame));
    decoder.unlockReadBuffer();
    QCOMPARE(decoder.releases(), 1);
    // A second unlock releases nothing more.
    decoder.unlockReadBuffer();
    QCOMPARE(decoder.releases(), 1);
}

void TestStreamDecoder::handsOutOwnBufferWhenConverting()
{
    FakeDecoder decoder({4, 3, DVX_FORMAT_RGBX, 0});
    // An 8 x 6 RGB stream scaled to 4 x 3 RGBX is converted into the decoder's own buffer. The
    // transport's buffer is therefore released before the unlock.
    decoder.receive(makeMessage({8, 6, DVX_FORMAT_RGB, 0}, 0, payloadOf({8, 6, 1, 0}, 90)));
    const auto *frame = static_cast<const uint8_t *>(decoder.lockReadBuffer(0));
    QVERIFY(frame);
    QCOMPARE(decoder.releases(), 1);
    QVERIFY(!decoder.holdsFrame());
    QCOMPARE(int(frame[0]), 90);
    // Byte 46 = 4 * 11 + 2 is the blue channel of the last of the 12 pixels.
    QCOMPARE(int(frame[4 * 12 - 2]), 90);
    // The recv values describe the stream, which is 8 wide, not the 4-wide output.
    QCOMPARE(int(decoder.recvWidth()), 8);
    QCOMPARE(int(decoder.recvDepth()), 1);
    decoder.unlockReadBuffer();
    QCOMPARE(decoder.releases(), 1);
}

void TestStreamDecoder::forgetsStreamOnPortChange()
{
    const Format format{8, 6, 1, 0};
    FakeDecoder decoder(format);
    decoder.setSourceAddress(5000);
    decoder.receive(makeMessage(format, 0, payloadOf(format, 1)));
    QVERIFY(decoder.lockReadBuffer(0));
    decoder.unlockReadBuffer();
    QCOMPARE(int(decoder.recvWidth()), 8);
    // Changing the source port drops the stream, so its width and depth read 0 until a frame
    // arrives again.
    decoder.setSourceAddress(5001);
    QCOMPARE(int(decoder.recvWidth()), 0);
    QCOMPARE(int(decoder.recvDepth()), 0);
    decoder.receive(makeMessage(format, 0, payloadOf(format, 1)));
    QVERIFY(decoder.lockReadBuffer(0));
    QCOMPARE(int(decoder.recvWidth()), 8);
}

void TestStreamDecoder::handsOutStreamFormatWhenAdaptive()
{
    FakeDecoder decoder({64, 48, DVX_FORMAT_RGBX, 0});
    decoder.setAdaptiveBuffer(true);
    const Format stream{160, 120, DVX_FORMAT_RGB, 0};
    // Adaptive mode hands out the 160 x 120 RGB stream as it is, although 64 x 48 RGBX was asked
    // for. Its size is 160 * 120 * 3 = 57600.
    decoder.receive(makeMessage(stream, 0, payloadOf(stream, 3)));
    QVERIFY(decoder.lockReadBuffer(0));
    QVERIFY(decoder.holdsFrame()); // unconverted: the transport's own buffer
    QCOMPARE(decoder.compressedFrameSize(), 160u * 120u * 3u);
}

void TestStreamDecoder::followsFormatChanges()
{
    FakeDecoder decoder({4, 4, DVX_FORMAT_RGB, 0});
    decoder.receive(makeMessage({16, 12, 1, 0}, 0, payloadOf({16, 12, 1, 0}, 5)));
    QVERIFY(decoder.lockReadBuffer(0));
    QCOMPARE(int(decoder.recvWidth()), 16);
    // A frame of another size is received while the first is still locked. The next lock hands out
    // the new one, and recvWidth and recvHeight follow its header.
    decoder.receive(makeMessage({8, 6, 1, 0}, 0, payloadOf({8, 6, 1, 0}, 6)));
    const auto *frame = static_cast<const uint8_t *>(decoder.lockReadBuffer(0));
    QVERIFY(frame);
    QCOMPARE(int(frame[0]), 6);
    QCOMPARE(int(decoder.recvWidth()), 8);
    QCOMPARE(int(decoder.recvHeight()), 6);
}

void TestStreamDecoder::scalesToRequestedFormatAfterAdaptive()
{
    // Adaptive hand-out must not replace the Format asked for: once adaptive
    // is off, a new stream is scaled to 4 x 4 RGBX, not to the old stream's size.
    const Format output{4, 4, DVX_FORMAT_RGBX, 0};
    FakeDecoder decoder(output);
    decoder.setAdaptiveBuffer(true);
    decoder.receive(makeMessage({64, 64, 1, 0}, 0, payloadOf({64, 64, 1, 0}, 9)));
    QVERIFY(decoder.lockReadBuffer(0));
    decoder.unlockReadBuffer();
    decoder.setAdaptiveBuffer(false);
    decoder.receive(makeMessage({32, 32, 1, 0}, 0, payloadOf({32, 32, 1, 0}, 11)));
    const auto *frame = static_cast<const uint8_t *>(decoder.lockReadBuffer(0));
    QVERIFY(frame);
    // Two releases: one at the unlock of the adaptive frame, and one for the converted frame
    // before any unlock.
    QCOMPARE(decoder.releases(), 2);
    for (int i = 0; i < 16; ++i) {
        // A uniform value survives scaling, and the fourth byte of each RGBX pixel comes out as
        // 255.
        QCOMPARE(int(frame[4 * i]), 11);
        QCOMPARE(int(frame[4 * i + 3]), 255);
    }
}

void TestStreamDecoder::dropsHostileFrames_data()
{
    QTest::addColumn<Format>("output");
    QTest::addColumn<Format>("stream");
    QTest::addColumn<int>("compressed");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("handedOut");

    const auto bytes = [](const std::vector<uint8_t> &v) {
        return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
    };
    const Format rgb{64, 48, DVX_FORMAT_RGB, 0};
    // The raw RGB payload is exactly 64 * 48 * 3 = 9216 bytes; the rows below cut, extend or
    // replace it.
    const QByteArray raw = bytes(payloadOf(rgb, 40));
    const QByteArray jpeg = bytes(jpegOf(rgb));

    QTest::newRow("raw, one byte short") << rgb << rgb << 0 << raw.left(raw.size() - 1) << false;
    QTest::newRow("raw, one byte long") << rgb << rgb << 0 << raw + 'x' << false;
    QTest::newRow("raw, empty") << rgb << rgb << 0 << QByteArray() << false;
    QTest::newRow("raw, JPEG payload") << rgb << rgb << 0 << jpeg << false;
    QTest::newRow("compressed, garbage") << rgb << rgb << 1 << QByteArray(300, 'g') << false;
    QTest::newRow("compressed, truncated JPEG") << rgb << rgb << 1 << jpeg.left(jpeg.size() / 2) << false;
    // The header claims 48 x 64 while the JPEG is 64 x 48, so the frame is dropped.
    QTest::newRow("compressed, JPEG of other size") << rgb << Format{48, 64, 1, 0} << 1 << jpeg << false;
    // With the compressed byte set, a payload of exactly the raw size is still accepted, and so is
    // compressed byte 0x80.
    QTest::newRow("compressed, raw size") << rgb << rgb << 1 << raw << true;
    QTest::newRow("compressed byte 0x80, raw size") << rgb << rgb << 0x80 << raw << true;
    QTest::newRow("compressed, JPEG") << rgb << rgb << 1 << jpeg << true;
    QTest::newRow("compressed, JPEG to RGB565") << Format{64, 48, 0, 0} << rgb << 1 << jpeg << true;
    const Format rgb565{16, 8, DVX_FORMAT_RGB565, 0};
    // 16 * 8 * 2 = 256 bytes is the RGB565 raw size; 100 bytes is not, and is dropped.
    QTest::newRow("compressed RGB565, raw size") << rgb565 << rgb565 << 1 << bytes(payloadOf(rgb565, 1)) << true;
    QTest::newRow("compressed RGB565, other size") << rgb565 << rgb565 << 1 << raw.left(100) << false;
    // 128 bytes fit a 16 x 8 one-byte stream. A grey or unknown-code stream is dropped when the
    // output is RGB, but is handed out when the output has the same unknown code.
    QTest::newRow("grey stream to RGB") << rgb << Format{16, 8, 3, 0} << 0 << raw.left(128) << false;
    QTest::newRow("unknown code to RGB") << rgb << Format{16, 8, 9, 0} << 0 << raw.left(128) << false;
    QTest::newRow("unknown code, same output")
        << Format{16, 8, 9, 0} << Format{16, 8, 9, 0} << 0 << raw.left(128) << true;
    QTest::newRow("no pixels") << Format{0, 0, 1, 0} << Format{0, 0, 1, 0} << 0 << QByteArray() << false;
    // 65535 * 65535 * 4 bytes exceeds 32 bits, so such a header is dropped whatever the payload.
    QTest::newRow("over 4 GiB") << rgb << Format{65535, 65535, 2, 0} << 0 << raw << false;
    QTest::newRow("compressed, over 4 GiB") << rgb << Format{65535, 65535, 2, 0} << 1 << jpeg << false;
    // A 1 x 4 RGB frame is 12 bytes and a 4 x 1 code-2 frame is 16 bytes; both are enlarged to 64
    // x 48.
    QTest::newRow("one pixel wide, enlarged") << rgb << Format{1, 4, 1, 0} << 0 << raw.left(12) << true;
    QTest::newRow("one pixel high, enlarged") << rgb << Format{4, 1, 2, 0} << 0 << raw.left(16) << true;
}

void TestStreamDecoder::dropsHostileFrames()
{
    QFETCH(Format, output);
    QFETCH(Format, stream);
    QFETCH(int, compressed);
    QFETCH(QByteArray, payload);
    QFETCH(bool, handedOut);
    FakeDecoder decoder(output);
    decoder.receive(makeMessage(stream, uint8_t(compressed), std::vector<uint8_t>(payload.begin(), payload.end())));
    const void *frame = decoder.lockReadBuffer(0);
    QCOMPARE(frame != nullptr, handedOut);
    // Unlocking and then locking again still gives nothing, so a dropped frame is not left
    // waiting.
    if (!handedOut) {
        // The transport's buffer is given back, and nothing is held.
        QVERIFY(!decoder.holdsFrame());
        decoder.unlockReadBuffer();
        QVERIFY(!decoder.lockReadBuffer(0));
    }
}

void TestStreamDecoder::passesFramesEndToEnd_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("compress");
    QTest::addColumn<int>("tolerance");
    for (int format = 0; format < 4; ++format) {
        // RGB565 widening itself differs from the picture by up to 7.
        const int rawTolerance = format == 0 ? 7 : 0;
        QTest::addRow("format %d raw", format) << format << 0 << rawTolerance;
        // Compression allows up to 10 more for JPEG loss.
        QTest::addRow("format %d compressed", format) << format << 1 << rawTolerance + 10;
    }
}

void TestStreamDecoder::passesFramesEndToEnd()
{
    // Grey and RGB565 with compression on must arrive as pictures, not blank.
    QFETCH(int, format);
    QFETCH(int, compress);
    QFETCH(int, tolerance);
    // Encoder and decoder share one format, so nothing is scaled. The message is taken straight
    // from the encoder's record.
    const Format frame{64, 48, uint16_t(format), 0};
    FakeEncoder encoder(frame);
    encoder.setDestFormat(frame, compress, 90);
    const std::vector<uint8_t> pixels = packPicture(gradientPicture(64, 48), uint16_t(format));
    encoder.encode(pixels.data());
    FakeDecoder decoder(frame);
    decoder.receive(encoder.messages().at(0));
    const auto *out = static_cast<const uint8_t *>(decoder.lockReadBuffer(0));
    QVERIFY(out);
    // Both pictures are read in the same layout, so the comparison is in 8-bit colours. The
    // expected picture comes from the packed bytes, not from the gradient itself.
    const std::vector<Rgb> expected = readPicture(pixels.data(), 64 * 48, uint16_t(format));
    const std::vector<Rgb> received = readPicture(out, 64 * 48, uint16_t(format));
    QVERIFY2(largestDifference(received, expected) <= tolerance,
             qPrintable(QString::number(largestDifference(received, expected))));
}

QTEST_APPLESS_MAIN(TestStreamDecoder)
#include "tst_streamdecoder.moc"
