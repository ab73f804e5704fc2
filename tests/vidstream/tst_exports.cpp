/*
 * Tests the exported C functions over fake encoders and decoders registered with the dvxVidStream
 * instance, which returns the opaque handles the exports take. Each test registers its objects
 * through the helpers below and keeps the raw object, to inspect it or to inject messages and
 * failures. It ends by deleting the handles through the exports. The cases cover byte sizes,
 * refused types and handles, a decoder before any frame, orientation passing through a
 * hand-carried transfer, and failures inside the fakes.
 */
#include "dvxvidstream.h"
#include "dvxvidstreamlib2.h"
#include "fakedecoder.h"
#include "fakeencoder.h"
#include "testimages.h"

#include <QtTest>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(Format)

// The exports over objects of the fake transport, registered as the factory
// registers a transport's objects.
class TestExports : public QObject
{
    Q_OBJECT

private slots:
    void answersByteSize_data();
    void answersByteSize();
    void makesNothingForUnknownTypes();
    void deletesOnlyRegisteredHandles();
    void keepsEncoderOnWrongKindOfDelete();
    void answersForFreshDecoder();
    void passesOrientationLowBits();
    void letsNoExceptionOut();
};

namespace {

// The registry takes ownership, so tests delete through the handle, never the object. The raw
// pointer is returned for inspection.
FakeEncoder *registerEncoder(const Format &source, void **handle)
{
    auto encoder = std::make_unique<FakeEncoder>(source);
    FakeEncoder *object = encoder.get();
    *handle = dvxVidStream::instance().addEncoder(std::move(encoder));
    return object;
}

FakeDecoder *registerDecoder(const Format &output, void **handle)
{
    auto decoder = std::make_unique<FakeDecoder>(output);
    FakeDecoder *object = decoder.get();
    *handle = dvxVidStream::instance().addDecoder(std::move(decoder));
    return object;
}

} // namespace

void TestExports::answersByteSize_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<uint>("size");
    // The size is width * height * bytes per pixel, e.g. 640 * 480 * 2 = 614400 for RGB565.
    QTest::newRow("RGB565") << Format{640, 480, 0, 0} << 640u * 480u * 2u;
    QTest::newRow("RGB") << Format{640, 480, 1, 0} << 640u * 480u * 3u;
    QTest::newRow("RGBX") << Format{640, 480, 2, 0} << 640u * 480u * 4u;
    QTest::newRow("grey") << Format{640, 480, 3, 0} << 640u * 480u;
    // An unknown code is sized like grey, at one byte per pixel, and orientation 7 leaves the size
    // unchanged.
    QTest::newRow("unknown code") << Format{640, 480, 9, 0} << 640u * 480u;
    QTest::newRow("orientation ignored") << Format{640, 480, 1, 7} << 640u * 480u * 3u;
    // 65535 * 65535 = 4294836225 still fits in 32 bits. At two or four bytes per pixel the product
    // exceeds 2^32, and the answer is 0.
    QTest::newRow("largest that fits") << Format{65535, 65535, 3, 0} << 65535u * 65535u;
    QTest::newRow("over 4 GiB, RGB565") << Format{65535, 65535, 0, 0} << 0u;
    QTest::newRow("over 4 GiB") << Format{65535, 65535, 2, 0} << 0u;
}

void TestExports::answersByteSize()
{
    QFETCH(Format, format);
    QFETCH(uint, size);
    QCOMPARE(dvxGetByteSize(&format), size);
}

void TestExports::makesNothingForUnknownTypes()
{
    const Format format{64, 48, 1, 0};
    QVERIFY(!dvxGetEncoder(0, &format));
    QVERIFY(!dvxGetEncoder(-1, &format));
    QVERIFY(!dvxGetDecoder(4, &format));
    // A null format gives no decoder, even for type 1.
    QVERIFY(!dvxGetDecoder(1, nullptr));
    QVERIFY(!dvxDeleteEncoder(nullptr));
    QVERIFY(!dvxDeleteDecoder(nullptr));
    QCOMPARE(dvxGetByteSize(nullptr), 0u);
}

void TestExports::deletesOnlyRegisteredHandles()
{
    void *encoder = nullptr, *decoder = nullptr;
    registerEncoder({64, 48, 1, 0}, &encoder);
    registerDecoder({64, 48, 1, 0}, &decoder);
    int local = 0;
    // The address of a local was never registered, so it is refused. A second delete of the same
    // handle fails because the first one removed it.
    QVERIFY(!dvxDeleteEncoder(&local));
    QVERIFY(dvxDeleteEncoder(encoder));
    QVERIFY(!dvxDeleteEncoder(encoder));
    QVERIFY(dvxDeleteDecoder(decoder));
    QVERIFY(!dvxDeleteDecoder(decoder));
}

void TestExports::keepsEncoderOnWrongKindOfDelete()
{
    void *handle = nullptr;
    FakeEncoder *encoder = registerEncoder({4, 4, DVX_FORMAT_GREY, 0}, &handle);
    // An encoder handle is refused as a decoder. The encoder still sends afterwards, giving one
    // recorded message.
    QVERIFY(!dvxDeleteDecoder(handle));
    const std::vector<uint8_t> pixels(16, 1);
    dvxSetDestAddress(handle, "127.0.0.1", 5000);
    dvxEncode(handle, pixels.data());
    QCOMPARE(encoder->messages().size(), size_t(1));
    QVERIFY(dvxDeleteEncoder(handle));
}

void TestExports::answersForFreshDecoder()
{
    void *handle = nullptr;
    registerDecoder({64, 48, DVX_FORMAT_RGBX, 0}, &handle);
    QCOMPARE(int(dvxGetRecvWidth(handle)), 0);
    QCOMPARE(int(dvxGetRecvHeight(handle)), 0);
    QCOMPARE(int(dvxGetRecvDepth(handle)), 0);
    QCOMPARE(int(dvxGetRecvOrientation(handle)), 0);
    QCOMPARE(int(dvxGetFrameNumber(handle)), 0);
    // With no stream yet, the size comes from the requested output: 64 * 48 * 4 = 12288.
    QCOMPARE(dvxGetCompressedFrameSize(handle), 64u * 48u * 4u);
    QVERIFY(!dvxHasNewFrame(handle));
    QVERIFY(!dvxWaitForNewFrame(handle, 10));
    QVERIFY(!dvxLockReadBuffer(handle, 0));
    // Unlocking with nothing locked is allowed.
    dvxUnlockReadBuffer(handle);
    QVERIFY(dvxDeleteDecoder(handle));
}

void TestExports::passesOrientationLowBits()
{
    void *encoderHandle = nullptr, *decoderHandle = nullptr;
    FakeEncoder *encoder = registerEncoder({8, 8, DVX_FORMAT_RGB, 0}, &encoderHandle);
    FakeDecoder *decoder = registerDecoder({8, 8, DVX_FORMAT_RGB, 0}, &decoderHandle);
    // Adaptive mode makes the decoder hand out the stream's own format. The fake transport needs
    // each message carried across by hand.
    dvxSetAdaptiveBuffer(decoderHandle, true);
    dvxSetSourceAddress(decoderHandle, 5000);
    const std::vector<uint8_t> pixels(8 * 8 * 3, 1);
    // 19 is 16 + 3, so it differs from 3 only in a higher bit; both must read back as 3.
    for (uint16_t orientation : {uint16_t(3), uint16_t(19)}) {
        const Format dest{8, 8, DVX_FORMAT_RGB, orientation};
        dvxSetDestFormat(encoderHandle, &dest, 0, 100);
        dvxEncode(encoderHandle, pixels.data());
        decoder->receive(encoder->messages().back());
        QVERIFY(dvxHasNewFrame(decoderHandle));
        QVERIFY(dvxLockReadBuffer(decoderHandle, 0));
        QCOMPARE(int(dvxGetRecvOrientation(decoderHandle)), 3);
        QCOMPARE(int(dvxGetRecvWidth(decoderHandle)), 8);
        QCOMPARE(int(dvxGetRecvDepth(decoderHandle)), 1);
        QCOMPARE(dvxGetCompressedFrameSize(decoderHandle), 8u * 8u * 3u);
        dvxUnlockReadBuffer(decoderHandle);
    }
    QCOMPARE(int(dvxGetFrameNumber(decoderHandle)), 1);
    QVERIFY(dvxDeleteEncoder(encoderHandle));
    QVERIFY(dvxDeleteDecoder(decoderHandle));
}

void TestExports::letsNoExceptionOut()
{
    void *encoderHandle = nullptr, *decoderHandle = nullptr;
    FakeEncoder *encoder = registerEncoder({4, 4, DVX_FORMAT_GREY, 0}, &encoderHandle);
    FakeDecoder *decoder = registerDecoder({4, 4, DVX_FORMAT_GREY, 0}, &decoderHandle);
    const std::vector<uint8_t> pixels(16, 1);
    // The first send fails inside the fake. The export must absorb the failure, so the second
    // encode still goes out and exactly one message is recorded.
    encoder->failNextSend();
    dvxEncode(encoderHandle, pixels.data());
    dvxEncode(encoderHandle, pixels.data());
    QCOMPARE(encoder->messages().size(), size_t(1));
    // A failing acquire shows up as a null frame rather than as an exception.
    decoder->failNextAcquire();
    QVERIFY(!dvxLockReadBuffer(decoderHandle, 0));
    QVERIFY(dvxDeleteEncoder(encoderHandle));
    QVERIFY(dvxDeleteDecoder(decoderHandle));
}

QTEST_APPLESS_MAIN(TestExports)
#include "tst_exports.moc"
