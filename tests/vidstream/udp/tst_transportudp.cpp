/*
 * Tests the UDP transport end to end through the library's exported calls, sending over loopback
 * multicast inside an isolated network namespace. Raw, JPEG and cross-process rounds each pair an
 * encoder made by makeEncoder with a decoder held in mDecoder, which cleanup deletes after every
 * test function so a failed check cannot leak it. The hostile rows send hand-built datagrams to
 * the multicast group straight from a raw socket, followed by a good frame, and check that exactly
 * the good frame comes out. The last two tests check that waiting ends rather than blocking when
 * the receiver cannot bind or has no port.
 */
#include "posixsocket.h"
#include "testimages.h"
#include "transporttest.h"

#include <QtTest>

#include <arpa/inet.h>

#include <chrono>
#include <fstream>
#include <thread>

using Datagrams = std::vector<std::vector<uint8_t>>;
Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(Datagrams)

// Frames over UDP multicast through the library's exports. Runs inside a
// network namespace of its own whose only interface is loopback, so nothing
// leaves this machine.
class TestTransportUdp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void passesRawFramesExactly_data();
    void passesRawFramesExactly();
    void passesJpegFrames();
    void passesFramesBetweenProcesses();
    void hostileDatagramCostsOnlyItself_data();
    void hostileDatagramCostsOnlyItself();
    void waitEndsWhenReceiverCannotStart();
    void startsNothingWithoutPort();

private:
    // Set by each test that opens a decoder; cleanup deletes it, so a test that deletes its own
    // decoder must also reset this to null.
    void *mDecoder = nullptr;
};

namespace {

constexpr int udp = DVX_TRANSPORT_UDP;
constexpr uint16_t port = 5000;
// Five datagrams a frame.
const Format hostileTestFormat{320, 240, DVX_FORMAT_RGBX, 0};

void *makeEncoder(const Format &format)
{
    void *encoder = dvxGetEncoder(udp, &format);
    dvxSetDestAddress(encoder, "not used", port);
    return encoder;
}

// Every interface but loopback is somebody else's network.
bool onlyLoopback()
{
    // Interface lines in this file carry a colon after the interface name, and the heading lines
    // carry none, so counting colon lines counts interfaces.
    std::ifstream devices("/proc/net/dev");
    std::string line;
    int interfaces = 0;
    bool loopback = false;
    while (std::getline(devices, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        ++interfaces;
        loopback = loopback || line.substr(0, colon).find("lo") != std::string::npos;
    }
    // Exactly one interface, and its name contains "lo"; a second interface of any name makes this
    // false.
    return interfaces == 1 && loopback;
}

} // namespace

void TestTransportUdp::initTestCase()
{
    // Skips every test function in the class, not only the current one.
    if (!onlyLoopback())
        QSKIP("runs only in a network namespace of its own (see the CTest command)");
}

void TestTransportUdp::cleanup()
{
    // Runs after each test function, including one that failed part-way, so a decoder left open by
    // a failed check is still deleted.
    if (mDecoder)
        QVERIFY(dvxDeleteDecoder(mDecoder));
    mDecoder = nullptr;
}

void TestTransportUdp::passesRawFramesExactly_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("320 x 240 RGB, one datagram short") << Format{320, 240, DVX_FORMAT_RGB, 0};
    QTest::newRow("1280 x 720 RGBX, 57 datagrams") << Format{1280, 720, DVX_FORMAT_RGBX, 0};
    QTest::newRow("odd grey") << Format{33, 17, DVX_FORMAT_GREY, 19};
}

void TestTransportUdp::passesRawFramesExactly()
{
    QFETCH(Format, format);
    // The encoder and decoder share the global port, so each data row runs with its own fresh
    // decoder and encoder.
    mDecoder = dvxGetDecoder(udp, &format);
    dvxSetAdaptiveBuffer(mDecoder, true);
    dvxSetSourceAddress(mDecoder, port);
    void *encoder = makeEncoder(format);
    const size_t size = dvxGetByteSize(&format);
    std::vector<uint8_t> previous;
    // Three different frames in a row, each passed along with the one before it, so a frame that
    // matched only because the previous one was still buffered would not pass.
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::vector<uint8_t> pixels = noiseFrame(size, seed);
        QCOMPARE(passFrame(encoder, mDecoder, pixels, size, previous), pixels);
        previous = pixels;
    }
    QCOMPARE(dvxGetRecvWidth(mDecoder), format.width);
    QCOMPARE(dvxGetRecvHeight(mDecoder), format.height);
    QCOMPARE(dvxGetRecvDepth(mDecoder), uint8_t(format.format));
    // Only the low four bits of the orientation are compared; the odd grey row's 19 is expected
    // back as 19 & 15 = 3.
    QCOMPARE(dvxGetRecvOrientation(mDecoder), uint8_t(format.orientation & 15));
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportUdp::passesJpegFrames()
{
    const Format format{640, 480, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(udp, &format);
    dvxSetSourceAddress(mDecoder, port);
    void *encoder = makeEncoder(format);
    dvxSetDestFormat(encoder, &format, 1, 90);
    const std::vector<Rgb> picture = gradientPicture(640, 480);
    const std::vector<uint8_t> received =
        passFrame(encoder, mDecoder, packPicture(picture, DVX_FORMAT_RGB), 640 * 480 * 3);
    QVERIFY(!received.empty());
    // The raw frame would be 640 × 480 × 3 = 921600 bytes, so a smaller received size shows the
    // frame went out compressed.
    QVERIFY(dvxGetCompressedFrameSize(mDecoder) < 640u * 480u * 3u);
    // Lossy compression gets a tolerance of 16 per channel on the smooth gradient, rather than the
    // exact match the raw rows need.
    QVERIFY(largestDifference(readPicture(received.data(), 640 * 480, DVX_FORMAT_RGB), picture) <= 16);
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportUdp::passesFramesBetweenProcesses()
{
    const Format format{800, 600, DVX_FORMAT_RGB, 0};
    const size_t size = dvxGetByteSize(&format);
    mDecoder = dvxGetDecoder(udp, &format);
    dvxSetSourceAddress(mDecoder, port);
    dvxHasNewFrame(mDecoder); // the receiver joins before the sender starts
    // The child process sends the same seed-55 frame every 10 ms until asked to stop, so the
    // parent's wait for ever is sure to see a whole frame eventually. Its exit code is 0 only if
    // the encoder was deleted cleanly.
    const int child = startChild([&format, size] {
        void *encoder = makeEncoder(format);
        const std::vector<uint8_t> pixels = noiseFrame(size, 55);
        while (!stopRequested()) {
            dvxEncode(encoder, pixels.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return dvxDeleteEncoder(encoder) ? 0 : 1;
    });
    QVERIFY(child > 0);
    std::vector<uint8_t> received;
    // A wait for ever returns as soon as a frame is complete.
    QVERIFY(dvxWaitForNewFrame(mDecoder, -1));
    const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
    QVERIFY(frame);
    // The frame is copied while the read buffer is locked and compared only after unlocking, so
    // the check does not hold the decoder's buffer.
    received.assign(frame, frame + size);
    dvxUnlockReadBuffer(mDecoder);
    QCOMPARE(received, noiseFrame(size, 55));
    // A nonzero code here means the child's encoder failed to delete.
    QCOMPARE(stopChild(child), 0);
}

void TestTransportUdp::hostileDatagramCostsOnlyItself_data()
{
    // Each row's datagrams come under counter 7, then a good frame under
    // counter 8 again and again: the first good frame is handed out, exact.
    QTest::addColumn<Datagrams>("hostile");
    const Format stream = hostileTestFormat;
    const uint32_t raw = uint32_t(dvxGetByteSize(&stream));
    const auto header = [](const Format &format, uint8_t compressed, uint32_t offset, uint32_t frameSize,
                           size_t payload) {
        // The payload is noise seeded by its own length. The offset and the frame size are then
        // overwritten, big-endian, at bytes 12 and 16 with the hostile values.
        std::vector<uint8_t> bytes = makeMessage(format, compressed, noiseFrame(payload, payload), 7);
        qToBigEndian<quint32>(offset, bytes.data() + 12);
        qToBigEndian<quint32>(frameSize, bytes.data() + 16);
        return bytes;
    };
    // The offset 0xFFFFFFF0 plus the 100-byte payload is 0x100000054, which lies past 2^32, so an
    // offset-plus-length sum in 32 bits would wrap to a small value.
    const std::vector<uint8_t> wraps = header(stream, 0, 0xFFFFFFF0u, raw, 100);
    // A claimed 65535 × 65535 RGBX picture with a frame size of 0xFFFFFFFF, so a receiver that
    // sized its buffer from the header would need about 4 GiB.
    const std::vector<uint8_t> huge = header({65535, 65535, DVX_FORMAT_RGBX, 0}, 1, 0, 0xFFFFFFFFu, 100);
    QTest::newRow("22 bytes") << Datagrams{noiseFrame(22, 1)};
    QTest::newRow("noise") << Datagrams{noiseFrame(3000, 2)};
    QTest::newRow("offset wraps") << Datagrams{wraps};
    QTest::newRow("offset wraps, JPEG") << Datagrams{header(stream, 1, 0xFFFFFFF0u, 100000, 100)};
    QTest::newRow("4 GiB frame") << Datagrams{huge};
    // The two combined rows send the same datagrams in both orders, so a receiver left in a bad
    // state by either one still has to take the good frame.
    QTest::newRow("offset wraps, then a 4 GiB frame") << Datagrams{wraps, huge};
    QTest::newRow("a 4 GiB frame, then offset wraps") << Datagrams{huge, wraps};
    // The final fragment of a frame at the good frame's geometry: offset 4 × 65477 = 261908,
    // payload 307200 − 261908 = 45292 bytes, arriving with none of the fragments before it.
    QTest::newRow("the last fragment alone") << Datagrams{header(stream, 0, 4 * 65477, raw, raw - 4 * 65477)};
    std::vector<uint8_t> cut = header(stream, 0, 65477, raw, 100);
    cut[5] = 8;
    QTest::newRow("a fragment of the good frame's counter, cut short") << Datagrams{cut};
}

void TestTransportUdp::hostileDatagramCostsOnlyItself()
{
    QFETCH(Datagrams, hostile);
    const Format format = hostileTestFormat;
    const size_t size = dvxGetByteSize(&format);
    const std::vector<uint8_t> pixels = noiseFrame(size, 8);
    Datagrams good;
    // The good frame is cut into fragments of 65477 bytes. For 320 × 240 RGBX, 307200 bytes, that
    // gives offsets 0, 65477, 130954, 196431 and 261908, and the last one holds 45292 bytes, which
    // makes five datagrams.
    for (size_t offset = 0; offset < size; offset += 65477) {
        const size_t length = std::min<size_t>(65477, size - offset);
        std::vector<uint8_t> bytes =
            makeMessage(format, 0, std::vector<uint8_t>(pixels.begin() + offset, pixels.begin() + offset + length), 8);
        qToBigEndian<quint32>(uint32_t(offset), bytes.data() + 12);
        qToBigEndian<quint32>(uint32_t(size), bytes.data() + 16);
        good.push_back(bytes);
    }
    // A plain socket, so the hostile bytes reach the decoder exactly as built, with no encoder in
    // between.
    PosixSocket raw = PosixSocket::openUdp();
    QVERIFY(raw.setMulticastSending(1));
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(port);
    ::inet_pton(AF_INET, "226.0.0.1", &group.sin_addr);
    const auto send = [&](const Datagrams &datagrams) {
        for (const std::vector<uint8_t> &bytes : datagrams)
            raw.sendTo(bytes.data(), bytes.size(), group);
    };
    // Which datagram the receiving thread sees first depends on when it
    // starts: a new decoder each round.
    for (int round = 0; round < 12; ++round) {
        // A new decoder each round changes where the receiving thread starts in the stream.
        // Together with the 12 rounds, this lets the hostile datagrams land at different moments
        // in its work.
        mDecoder = dvxGetDecoder(udp, &format);
        dvxSetSourceAddress(mDecoder, port);
        // Starts the receiver before anything is sent, so the hostile datagrams reach it ahead of
        // the good ones.
        dvxHasNewFrame(mDecoder);
        send(hostile);
        std::vector<uint8_t> received;
        QVERIFY2(eventually([&] {
                     // Every try sends all five good fragments again, because fragments sent
                     // before the receiver settled may have been lost or mixed with hostile ones.
                     send(good);
                     const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
                     if (frame)
                         received.assign(frame, frame + size);
                     dvxUnlockReadBuffer(mDecoder);
                     return frame != nullptr;
                 }),
                 qPrintable(QString("no frame in round %1").arg(round)));
        QVERIFY2(received == pixels, qPrintable(QString("a wrong frame in round %1").arg(round)));
        // Deleted and reset here rather than in cleanup, since each round needs a fresh decoder on
        // the same port.
        QVERIFY(dvxDeleteDecoder(mDecoder));
        mDecoder = nullptr;
    }
}

void TestTransportUdp::waitEndsWhenReceiverCannotStart()
{
    // A socket that does not share its port keeps the receiver from binding.
    PosixSocket holder = PosixSocket::openUdp();
    // Binding port + 1 first, without shared use, makes the decoder's bind on that port fail.
    QVERIFY(holder.bindAny(port + 1));
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(udp, &format);
    dvxSetSourceAddress(mDecoder, port + 1);
    const auto start = std::chrono::steady_clock::now();
    // With the receiver unable to start, a wait for ever has to return false. The five-second
    // bound checks that it does so promptly instead of hanging.
    QVERIFY(!dvxWaitForNewFrame(mDecoder, -1));
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
    QVERIFY(!dvxLockReadBuffer(mDecoder, -1));
}

void TestTransportUdp::startsNothingWithoutPort()
{
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    // No source address is set, so the decoder has no port to receive on.
    mDecoder = dvxGetDecoder(udp, &format);
    QVERIFY(!dvxHasNewFrame(mDecoder));
    // Without a port, even a wait for ever returns false at once.
    QVERIFY(!dvxWaitForNewFrame(mDecoder, -1));
}

QTEST_GUILESS_MAIN(TestTransportUdp)
#include "tst_transportudp.moc"
