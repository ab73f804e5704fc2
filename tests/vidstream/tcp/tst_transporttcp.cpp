/*
 * Tests the TCP transport on loopback through the dvx exports. Encoders send to a decoder that
 * listens on the test's port. Raw PosixSocket peers send hand-built messages the library would
 * never produce, and in one test a bare listener reads what an encoder sends and checks it byte
 * for byte. As these tests build and parse a message, it is a 20-byte header, with the counter at
 * byte 5 and the big-endian frame size at byte 16, then the frame, then three zero bytes. Each
 * test makes at most one decoder in mDecoder, which cleanup deletes.
 */
#include "allocationprobe.h"
#include "frames/frameheader.h"
#include "posixsocket.h"
#include "testimages.h"
#include "transporttest.h"

#include <QtTest>

#include <arpa/inet.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

// Format values and byte vectors travel through QFETCH in the data-driven tests.
Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(std::vector<uint8_t>)

// Frames over TCP on loopback, through the library's exports, against peers
// that behave and peers that do not.
class TestTransportTcp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void passesRawFramesExactly_data();
    void passesRawFramesExactly();
    void sendsMessagesByteForByte_data();
    void sendsMessagesByteForByte();
    void passesJpegFrames();
    void passesFramesBetweenProcesses();
    void survivesHostilePeers_data();
    void survivesHostilePeers();
    void refusesSecondSender();
    void handsOutNewestOfSeveral();
    void finishesMessagesCutShort();
    void dropsStalledSender();
    void allocatesOnlyAsBytesArrive_data();
    void allocatesOnlyAsBytesArrive();
    void givesMemoryBackWhenFramesShrink();

private:
    // A decoder for frames of the format, listening on the test's port.
    void listenFor(const Format &format);

    // Set by each test that listens, and deleted in cleanup.
    void *mDecoder = nullptr;
    uint16_t mPort = 0;
};

namespace {

constexpr int tcp = DVX_TRANSPORT_TCP;

void *makeEncoder(const Format &format, uint16_t port)
{
    void *encoder = dvxGetEncoder(tcp, &format);
    // Sends to the loopback address on the given port, where the test's decoder listens.
    dvxSetDestAddress(encoder, "127.0.0.1", port);
    return encoder;
}

// A plain client that sends the bytes it is given, for peers the library
// would never be.
PosixSocket connectRaw(uint16_t port)
{
    sockaddr_in address{};
    PosixSocket::resolve("127.0.0.1", port, &address);
    PosixSocket socket = PosixSocket::openTcp();
    // The connect is started without waiting; waitFor then gives it up to 2000 ms to become
    // writable. The result is not checked here, so callers check isOpen or what send returns.
    socket.startConnect(address);
    socket.waitFor(POLLOUT, 2000);
    return socket;
}

} // namespace

void TestTransportTcp::init()
{
    mPort = testPort(0);
}

void TestTransportTcp::cleanup()
{
    if (mDecoder)
        QVERIFY(dvxDeleteDecoder(mDecoder));
    mDecoder = nullptr;
}

void TestTransportTcp::listenFor(const Format &format)
{
    mDecoder = dvxGetDecoder(tcp, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    // The decoder is polled once here, before the caller connects any peer or starts a sender.
    dvxHasNewFrame(mDecoder);
}

void TestTransportTcp::passesRawFramesExactly_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("320 x 240 RGB") << Format{320, 240, DVX_FORMAT_RGB, 0};
    QTest::newRow("1280 x 720 RGBX") << Format{1280, 720, DVX_FORMAT_RGBX, 0};
    // An odd width and height with a nonzero orientation, plus RGB565, a format of two bytes per
    // pixel.
    QTest::newRow("odd grey") << Format{33, 17, DVX_FORMAT_GREY, 3};
    QTest::newRow("RGB565") << Format{64, 48, DVX_FORMAT_RGB565, 0};
}

void TestTransportTcp::passesRawFramesExactly()
{
    QFETCH(Format, format);
    mDecoder = dvxGetDecoder(tcp, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    QVERIFY(!dvxHasNewFrame(mDecoder));
    void *encoder = makeEncoder(format, mPort);
    const size_t size = dvxGetByteSize(&format);
    std::vector<uint8_t> previous;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::vector<uint8_t> pixels = noiseFrame(size, seed);
        // Every frame must come back exactly as sent. passFrame is also given the frame before it.
        QCOMPARE(passFrame(encoder, mDecoder, pixels, size, previous), pixels);
        previous = pixels;
    }
    QCOMPARE(dvxGetRecvWidth(mDecoder), format.width);
    QCOMPARE(dvxGetRecvHeight(mDecoder), format.height);
    QCOMPARE(dvxGetRecvDepth(mDecoder), uint8_t(format.format));
    QCOMPARE(dvxGetRecvOrientation(mDecoder), uint8_t(format.orientation));
    // Uncompressed frames travel at their raw size, so the compressed size equals the byte size.
    QCOMPARE(dvxGetCompressedFrameSize(mDecoder), uint32_t(size));
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportTcp::sendsMessagesByteForByte_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("64 x 48 RGB, each message whole") << Format{64, 48, DVX_FORMAT_RGB, 0};
    // At 1920 x 1080 RGBX each frame is 8294400 bytes, large enough that, as the row says,
    // messages are cut short and must be finished by later calls.
    QTest::newRow("1920 x 1080 RGBX, messages cut short") << Format{1920, 1080, DVX_FORMAT_RGBX, 5};
}

void TestTransportTcp::sendsMessagesByteForByte()
{
    // A bare listener reads the stream; every message in it must be the
    // header, the frame and three zero bytes of the frame its counter names.
    QFETCH(Format, format);
    const size_t size = dvxGetByteSize(&format);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t seed = 0; seed < 4; ++seed)
        frames.push_back(noiseFrame(size, 60 + seed));
    PosixSocket listener = PosixSocket::openTcp();
    // The test listens itself instead of a decoder, so nothing of the library sits between the
    // encoder and the bytes being checked.
    QVERIFY(listener.setReuseAddress() && listener.bindAny(mPort) && listener.listenForConnections());
    void *encoder = makeEncoder(format, mPort);
    PosixSocket peer;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> chunk(1 << 20);
    uint32_t encoded = 0;
    int checked = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (checked < 3 && std::chrono::steady_clock::now() < end) {
        // The counter goes up once per frame, sent or not: frame c is frames[c % 4].
        dvxEncode(encoder, frames[encoded++ % 4].data());
        // The encoder runs on every pass, even before the connection is accepted; continue makes
        // the next pass encode again before any read.
        if (!peer.isOpen()) {
            if (listener.waitFor(POLLIN, 10) & POLLIN) {
                peer = listener.acceptConnection();
                QVERIFY(peer.setNonBlocking());
            }
            continue;
        }
        peer.waitFor(POLLIN, 5);
        const PosixSocket::Transfer got = peer.receive(chunk.data(), chunk.size());
        if (got.status == PosixSocket::Transfer::Moved)
            stream.insert(stream.end(), chunk.begin(), chunk.begin() + long(got.bytes));
        // A whole message is present once the stream holds the 20-byte header, the frame size read
        // at byte 16, and 3 more bytes. For 64 x 48 RGB that is 20 + 9216 + 3 = 9239 bytes.
        while (stream.size() >= 23 && stream.size() >= qFromBigEndian<quint32>(stream.data() + 16) + 23u) {
            // The counter is 8 bits and wraps at 256, a multiple of 4, so counter % 4 still names
            // the frame it was sent with.
            const uint8_t counter = stream[5];
            const std::vector<uint8_t> expected = makeMessage(format, 0, frames[counter % 4], counter);
            QVERIFY(stream.size() >= expected.size());
            QVERIFY2(std::equal(expected.begin(), expected.end(), stream.begin()),
                     qPrintable(QString("message %1 differs").arg(counter)));
            // Only a whole, matching message is removed, so the next message starts at the front
            // of the stream.
            stream.erase(stream.begin(), stream.begin() + long(expected.size()));
            ++checked;
        }
    }
    QCOMPARE(checked, 3);
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportTcp::passesJpegFrames()
{
    const Format format{160, 120, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(tcp, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    void *encoder = makeEncoder(format, mPort);
    dvxSetDestFormat(encoder, &format, 1, 90);
    const std::vector<Rgb> picture = gradientPicture(160, 120);
    const std::vector<uint8_t> received =
        passFrame(encoder, mDecoder, packPicture(picture, DVX_FORMAT_RGB), 160 * 120 * 3);
    QVERIFY(!received.empty());
    // The JPEG must come in under the raw 57600 bytes and within 16 per channel of the picture.
    QVERIFY(dvxGetCompressedFrameSize(mDecoder) < 160u * 120u * 3u);
    QVERIFY(largestDifference(readPicture(received.data(), 160 * 120, DVX_FORMAT_RGB), picture) <= 16);
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportTcp::passesFramesBetweenProcesses()
{
    const Format format{320, 240, DVX_FORMAT_RGB, 0};
    const size_t size = dvxGetByteSize(&format);
    listenFor(format); // before the sender starts
    const uint16_t port = mPort;
    // The child sends one picture until the frame has come.
    const int child = startChild([&format, size, port] {
        void *encoder = makeEncoder(format, port);
        const std::vector<uint8_t> pixels = noiseFrame(size, 77);
        while (!stopRequested()) {
            dvxEncode(encoder, pixels.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return dvxDeleteEncoder(encoder) ? 0 : 1;
    });
    QVERIFY(child > 0);
    std::vector<uint8_t> received;
    QVERIFY(eventually([&] {
        // Each try waits up to 50 ms for a frame.
        const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 50));
        if (frame)
            received.assign(frame, frame + size);
        dvxUnlockReadBuffer(mDecoder);
        return frame != nullptr;
    }));
    QCOMPARE(received, noiseFrame(size, 77));
    QCOMPARE(stopChild(child), 0);
}

void TestTransportTcp::survivesHostilePeers_data()
{
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    // Each row is a byte stream that a raw peer sends; none of them may produce a frame.
    QTest::newRow("garbage") << noiseFrame(5000, 3);
    std::vector<uint8_t> cut = makeMessage(format, 0, noiseFrame(64 * 48 * 3, 4));
    cut.resize(cut.size() / 2);
    QTest::newRow("stops mid-frame") << cut;
    std::vector<uint8_t> huge = makeMessage(format, 1, {1, 2, 3});
    // 0xFFFFFFF0 + 23 is 0x100000007, which is 7 in 32 bits: this row's frame size wraps once the
    // header and trailing bytes are added.
    qToBigEndian<quint32>(0xFFFFFFF0u, huge.data() + 16);
    QTest::newRow("frame size wraps") << huge;
    std::vector<uint8_t> oversized = makeMessage({65535, 65535, 2, 0}, 1, {1, 2, 3});
    qToBigEndian<quint32>(0x7FFFFFFFu, oversized.data() + 16);
    QTest::newRow("frame size past the cap") << oversized;
    // 100 bytes, where a raw 64 x 48 RGB frame needs 9216.
    QTest::newRow("raw frame of the wrong size") << makeMessage(format, 0, noiseFrame(100, 5));
    QTest::newRow("empty frame") << makeMessage(format, 0, {});
}

void TestTransportTcp::survivesHostilePeers()
{
    QFETCH(std::vector<uint8_t>, bytes);
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    listenFor(format);
    {
        // The raw peer exists only inside this block, before the real sender connects.
        PosixSocket peer = connectRaw(mPort);
        QVERIFY(peer.isOpen());
        QCOMPARE(peer.send(bytes.data(), bytes.size()).bytes, bytes.size());
        // Nothing it sent becomes a frame.
        for (int i = 0; i < 5; ++i)
            QVERIFY(!dvxLockReadBuffer(mDecoder, 20));
    }
    // A sender that behaves is served afterwards.
    void *encoder = makeEncoder(format, mPort);
    const std::vector<uint8_t> pixels = noiseFrame(64 * 48 * 3, 6);
    QCOMPARE(passFrame(encoder, mDecoder, pixels, pixels.size()), pixels);
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportTcp::refusesSecondSender()
{
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(tcp, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    void *first = makeEncoder(format, mPort);
    const std::vector<uint8_t> pixels = noiseFrame(64 * 48 * 3, 8);
    QCOMPARE(passFrame(first, mDecoder, pixels, pixels.size()), pixels);
    // A newcomer is accepted and closed at once; the first goes on undisturbed.
    PosixSocket second = connectRaw(mPort);
    QVERIFY(!dvxLockReadBuffer(mDecoder, 50));
    uint8_t byte = 0;
    // The newcomer sees its connection closed when it tries to read.
    QVERIFY(eventually([&] { return second.receive(&byte, 1).status == PosixSocket::Transfer::Closed; }));
    const std::vector<uint8_t> next = noiseFrame(64 * 48 * 3, 9);
    QCOMPARE(passFrame(first, mDecoder, next, next.size(), pixels), next);
    // After the first sender goes, a new one reconnects.
    QVERIFY(dvxDeleteEncoder(first));
    void *third = makeEncoder(format, mPort);
    const std::vector<uint8_t> last = noiseFrame(64 * 48 * 3, 10);
    QVERIFY(arrivesAgain(third, mDecoder, last, 10));
    QVERIFY(dvxDeleteEncoder(third));
}

void TestTransportTcp::handsOutNewestOfSeveral()
{
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    listenFor(format);
    // A raw peer sends three whole messages back to back, with counters 1 to 3.
    PosixSocket peer = connectRaw(mPort);
    std::vector<std::vector<uint8_t>> frames;
    for (uint8_t counter = 1; counter <= 3; ++counter) {
        frames.push_back(noiseFrame(64 * 48 * 3, 20 + counter));
        const std::vector<uint8_t> message = makeMessage(format, 0, frames.back(), counter);
        QCOMPARE(peer.send(message.data(), message.size()).bytes, message.size());
    }
    // The decoder may read all three before handing any out; the test waits until frame 3 is the
    // current one.
    QVERIFY(eventually([&] {
        dvxHasNewFrame(mDecoder);
        return dvxGetFrameNumber(mDecoder) == 3;
    }));
    const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
    QVERIFY(frame);
    QVERIFY(std::equal(frames[2].begin(), frames[2].end(), frame));
    // While the reader holds it, newer messages replace one another.
    for (uint8_t counter = 4; counter <= 6; ++counter) {
        frames.push_back(noiseFrame(64 * 48 * 3, 20 + counter));
        const std::vector<uint8_t> message = makeMessage(format, 0, frames.back(), counter);
        QCOMPARE(peer.send(message.data(), message.size()).bytes, message.size());
        // Each new message is reported as a new frame even while frame 3 stays held.
        QVERIFY(eventually([this] { return dvxHasNewFrame(mDecoder); }));
    }
    // Frames 4 to 6 did not overwrite the held buffer.
    QVERIFY(std::equal(frames[2].begin(), frames[2].end(), frame));
    dvxUnlockReadBuffer(mDecoder);
    frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
    QVERIFY(frame);
    // After the unlock only the newest, 6, is handed out; 4 and 5 were replaced.
    QCOMPARE(dvxGetFrameNumber(mDecoder), uint8_t(6));
    QVERIFY(std::equal(frames[5].begin(), frames[5].end(), frame));
    dvxUnlockReadBuffer(mDecoder);
}

void TestTransportTcp::finishesMessagesCutShort()
{
    // Frames far larger than what the sockets hold while the reader sleeps:
    // sends are cut short and finished later, and every frame handed out is
    // whole, one of those sent.
    const Format format{1920, 1080, DVX_FORMAT_RGBX, 0};
    // Each frame is 1920 x 1080 x 4 = 8294400 bytes, so one round of four encodes is about 33 MB.
    const size_t size = dvxGetByteSize(&format);
    mDecoder = dvxGetDecoder(tcp, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    void *encoder = makeEncoder(format, mPort);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t seed = 0; seed < 4; ++seed)
        frames.push_back(noiseFrame(size, 40 + seed));
    int received = 0;
    // Up to 60 rounds to collect 6 frames.
    for (int round = 0; round < 60 && received < 6; ++round) {
        for (const std::vector<uint8_t> &pixels : frames)
            dvxEncode(encoder, pixels.data());
        const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 20));
        if (frame) {
            ++received;
            // A frame handed out must equal one of the four in full, so bytes of two different
            // frames never appear mixed in it.
            QVERIFY(std::any_of(frames.begin(), frames.end(), [frame](const std::vector<uint8_t> &sent) {
                return std::equal(sent.begin(), sent.end(), frame);
            }));
        }
        dvxUnlockReadBuffer(mDecoder);
    }
    QVERIFY(received >= 6);
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportTcp::dropsStalledSender()
{
    // A peer connects first and stops in the middle of a message; a sender
    // that behaves keeps trying from a thread of its own.
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    listenFor(format);
    // The stalled peer connects first, so it holds the connection the sender will need later.
    PosixSocket stalled = connectRaw(mPort);
    std::vector<uint8_t> cut = makeMessage(format, 0, noiseFrame(64 * 48 * 3, 50));
    cut.resize(cut.size() / 2);
    QCOMPARE(stalled.send(cut.data(), cut.size()).bytes, cut.size());
    QVERIFY(!dvxLockReadBuffer(mDecoder, 50));

    const std::vector<uint8_t> pixels = noiseFrame(64 * 48 * 3, 51);
    std::atomic<bool> stop{false};
    // The thread captures by reference; stop is set and the thread joined before those locals go
    // out of scope. Its own 10 s limit ends it even if the main loop stops early.
    std::thread sender([&] {
        void *encoder = makeEncoder(format, mPort);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stop && std::chrono::steady_clock::now() < end) {
            dvxEncode(encoder, pixels.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        dvxDeleteEncoder(encoder);
    });
    // Every wait ends by its time-out, and within a few seconds the stalled
    // peer gives way to the sender.
    using Clock = std::chrono::steady_clock;
    Clock::duration longestWait{};
    bool heard = false;
    const auto end = Clock::now() + std::chrono::seconds(8);
    while (!heard && Clock::now() < end) {
        const auto start = Clock::now();
        // Timing every wait shows whether the stalled peer's half message ever keeps the decoder
        // past its time-out.
        const bool ready = dvxWaitForNewFrame(mDecoder, 50);
        longestWait = std::max(longestWait, Clock::now() - start);
        const uint8_t *frame = ready ? static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0)) : nullptr;
        heard = frame && std::equal(pixels.begin(), pixels.end(), frame);
        dvxUnlockReadBuffer(mDecoder);
    }
    stop = true;
    sender.join();
    QVERIFY2(longestWait < std::chrono::milliseconds(500),
             qPrintable(QString("a wait of 50 ms took %1 ms")
                            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(longestWait).count())));
    QVERIFY(heard);
    uint8_t byte = 0;
    // A read on the stalled peer must stop answering WouldBlock once the decoder has given up that
    // connection.
    QVERIFY(eventually([&] { return stalled.receive(&byte, 1).status != PosixSocket::Transfer::WouldBlock; }));
}

void TestTransportTcp::allocatesOnlyAsBytesArrive_data()
{
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    // 24 bytes in all: 20 header bytes, one payload byte and three trailing bytes, claiming a
    // 32768 x 32767 RGBX frame that raw would need 4294836224 bytes.
    QTest::newRow("24-byte message of a 32768 x 32767 compressed frame")
        << makeMessage({32768, 32767, DVX_FORMAT_RGBX, 0}, 1, {0xFF});
    // A JPEG start-of-image marker, then a start-of-frame segment giving a 16 x 16 picture, inside
    // a stream whose header claims 7680 x 4320.
    const std::vector<uint8_t> jpegStart = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0};
    QTest::newRow("16 x 16 JPEG start in a 7680 x 4320 compressed stream")
        << makeMessage({7680, 4320, DVX_FORMAT_RGBX, 0}, 1, jpegStart);
    // The header claims 7680 x 4320 x 4 = 132710400 bytes, but only the 20 header bytes and 1000
    // frame bytes are kept.
    std::vector<uint8_t> start = makeMessage({7680, 4320, DVX_FORMAT_RGBX, 0}, 0, noiseFrame(7680 * 4320 * 4, 1));
    start.resize(20 + 1000);
    QTest::newRow("raw 7680 x 4320 frame that stops after 1000 bytes") << start;
}

void TestTransportTcp::allocatesOnlyAsBytesArrive()
{
    QFETCH(std::vector<uint8_t>, bytes);
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    listenFor(format);
    PosixSocket peer = connectRaw(mPort);
    // Reset just before sending, so only requests made while these bytes are read are counted.
    AllocationProbe::reset();
    QCOMPARE(peer.send(bytes.data(), bytes.size()).bytes, bytes.size());
    for (int i = 0; i < 5; ++i) {
        QVERIFY(!dvxLockReadBuffer(mDecoder, 20));
        dvxUnlockReadBuffer(mDecoder);
    }
    // No single request may reach 1 MiB, however large the size a message claims.
    QVERIFY2(AllocationProbe::largestRequest() < (1u << 20),
             qPrintable(QString("asked for %1 bytes at once").arg(AllocationProbe::largestRequest())));
}

void TestTransportTcp::givesMemoryBackWhenFramesShrink()
{
    // Large frames, then small ones: what the receiver holds comes back down
    // to what the small frames need.
    const Format small{64, 48, DVX_FORMAT_RGB, 0};
    const Format large{1920, 1080, DVX_FORMAT_RGB, 0};
    // Read before the decoder exists, so the difference at the end is everything it still holds.
    const size_t before = AllocationProbe::liveBytes();
    mDecoder = dvxGetDecoder(tcp, &small);
    dvxSetSourceAddress(mDecoder, mPort);
    // The decoder was made for the small format but must take the large frames too, as the width
    // check below confirms.
    for (const Format &format : {large, small}) {
        void *encoder = makeEncoder(format, mPort);
        std::vector<uint8_t> previous;
        for (uint32_t seed = 0; seed < 4; ++seed) {
            // Large frames are 1920 x 1080 x 3 = 6220800 bytes; small ones are 9216.
            const std::vector<uint8_t> pixels = noiseFrame(dvxGetByteSize(&format), 70 + seed);
            previous = passFrame(encoder, mDecoder, pixels, dvxGetByteSize(&small), previous);
            QVERIFY(!previous.empty());
        }
        QCOMPARE(dvxGetRecvWidth(mDecoder), format.width);
        QVERIFY(dvxDeleteEncoder(encoder));
    }
    const size_t held = AllocationProbe::liveBytes() - before;
    // After the small frames, the decoder may hold less than 1 MiB, well below one large frame.
    QVERIFY2(held < (1u << 20), qPrintable(QString("the decoder holds %1 bytes").arg(held)));
}

QTEST_GUILESS_MAIN(TestTransportTcp)
#include "tst_transporttcp.moc"
