/*
 * Sends frames through the UDP transport using only the library's exported dvx functions and
 * checks what the decoder receives. initTestCase skips every test unless loopback is the only
 * interface. Each test stores its decoder in mDecoder, and cleanup deletes it after every test
 * function, so a test that fails midway still frees it before the next one starts. Each test opens
 * a decoder on port and then moves frames in one of three ways: an encoder from makeEncoder with
 * the passFrame helper, a child process, or hand-made datagrams from a PosixSocket.
 */
#include "posixsocket.h"
#include "testimages.h"
#include "transporttest.h"

#include <QtTest>

#include <arpa/inet.h>

#include <chrono>
#include <fstream>
#include <thread>

Q_DECLARE_METATYPE(Format)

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
    void survivesHostileDatagrams();
    void waitEndsWhenReceiverCannotStart();
    void startsNothingWithoutPort();

private:
    // The decoder of the running test; cleanup deletes it and resets it to null.
    void *mDecoder = nullptr;
};

namespace {

constexpr int udp = DVX_TRANSPORT_UDP;
constexpr uint16_t port = 5000;

// Creates a UDP encoder for the format and points it at port, the same port that each decoder
// listens on through dvxSetSourceAddress.
void *makeEncoder(const Format &format)
{
    void *encoder = dvxGetEncoder(udp, &format);
    dvxSetDestAddress(encoder, "not used", port);
    return encoder;
}

// Every interface but loopback is somebody else's network.
bool onlyLoopback()
{
    // In this file, each interface line has its name before a colon, while the heading lines have
    // no colon and are skipped. If the file cannot be opened, no line is read and the result is
    // false, so the tests skip.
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
    // True only for exactly one interface whose name contains "lo".
    return interfaces == 1 && loopback;
}

} // namespace

void TestTransportUdp::initTestCase()
{
    if (!onlyLoopback())
        QSKIP("runs only in a network namespace of its own (see the CTest command)");
}

void TestTransportUdp::cleanup()
{
    if (mDecoder)
        QVERIFY(dvxDeleteDecoder(mDecoder));
    mDecoder = nullptr;
}

void TestTransportUdp::passesRawFramesExactly_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("320 x 240 RGB, one datagram short") << Format{320, 240, DVX_FORMAT_RGB, 0};
    QTest::newRow("1280 x 720 RGBX, 57 datagrams") << Format{1280, 720, DVX_FORMAT_RGBX, 0};
    // Odd dimensions and orientation 19, which the receiver has to report cut to its low four
    // bits.
    QTest::newRow("odd grey") << Format{33, 17, DVX_FORMAT_GREY, 19};
}

void TestTransportUdp::passesRawFramesExactly()
{
    QFETCH(Format, format);
    mDecoder = dvxGetDecoder(udp, &format);
    dvxSetAdaptiveBuffer(mDecoder, true);
    dvxSetSourceAddress(mDecoder, port);
    void *encoder = makeEncoder(format);
    const size_t size = dvxGetByteSize(&format);
    std::vector<uint8_t> previous;
    // Three different noise frames in a row, each handed to passFrame together with the frame
    // before it.
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::vector<uint8_t> pixels = noiseFrame(size, seed);
        QCOMPARE(passFrame(encoder, mDecoder, pixels, size, previous), pixels);
        previous = pixels;
    }
    QCOMPARE(dvxGetRecvWidth(mDecoder), format.width);
    QCOMPARE(dvxGetRecvHeight(mDecoder), format.height);
    QCOMPARE(dvxGetRecvDepth(mDecoder), uint8_t(format.format));
    // Only the low four bits of the orientation travel, so 19 comes back as 3.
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
    // The compressed size that the decoder reports must be below the 921600 raw bytes.
    QVERIFY(dvxGetCompressedFrameSize(mDecoder) < 640u * 480u * 3u);
    // JPEG is lossy, so the decoded picture only has to stay within 16 of the gradient.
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
    // The child sends the same noise frame about every 10 ms for 1.5 s, which gives the parent
    // time to receive a complete frame. It exits with 0 only if its encoder is deleted
    // successfully.
    const int child = startChild([&format, size] {
        void *encoder = makeEncoder(format);
        const std::vector<uint8_t> pixels = noiseFrame(size, 55);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < end) {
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
    // The frame is copied while the read buffer is locked and unlocked before the comparison.
    received.assign(frame, frame + size);
    dvxUnlockReadBuffer(mDecoder);
    QCOMPARE(received, noiseFrame(size, 55));
    // waitForChild gives the child's exit code.
    QCOMPARE(waitForChild(child), 0);
}

void TestTransportUdp::survivesHostileDatagrams()
{
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(udp, &format);
    dvxSetSourceAddress(mDecoder, port);
    dvxHasNewFrame(mDecoder);
    PosixSocket raw = PosixSocket::openUdp();
    QVERIFY(raw.setMulticastSending(1));
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(port);
    ::inet_pton(AF_INET, "226.0.0.1", &group.sin_addr);
    // The hostile datagrams are 22 bytes of noise, 3000 bytes of noise, a message whose fragment
    // offset at byte 12 sits just below the 32-bit limit, and a 65535 x 65535 message whose frame
    // size at byte 16 claims 0xFFFFFFFF bytes.
    std::vector<std::vector<uint8_t>> hostile = {noiseFrame(22, 1), noiseFrame(3000, 2)};
    std::vector<uint8_t> wraps = makeMessage(format, 1, noiseFrame(1000, 3));
    qToBigEndian<quint32>(0xFFFFFF00u, wraps.data() + 12);
    hostile.push_back(wraps);
    std::vector<uint8_t> huge = makeMessage({65535, 65535, 2, 0}, 1, noiseFrame(1000, 4));
    qToBigEndian<quint32>(0xFFFFFFFFu, huge.data() + 16);
    hostile.push_back(huge);
    for (const std::vector<uint8_t> &bytes : hostile)
        QCOMPARE(raw.sendTo(bytes.data(), bytes.size(), group).status, PosixSocket::Transfer::Moved);
    // Gives the decoder time to take these in; none of them may leave a frame to lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QVERIFY(!dvxLockReadBuffer(mDecoder, 0));
    // Reception goes on.
    void *encoder = makeEncoder(format);
    const std::vector<uint8_t> pixels = noiseFrame(64 * 48 * 3, 5);
    // A proper frame still passes after them.
    QCOMPARE(passFrame(encoder, mDecoder, pixels, pixels.size()), pixels);
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportUdp::waitEndsWhenReceiverCannotStart()
{
    // A socket that does not share its port keeps the receiver from binding.
    PosixSocket holder = PosixSocket::openUdp();
    // The holder owns port + 1 for the whole test, so the decoder's receiver on that port cannot
    // bind.
    QVERIFY(holder.bindAny(port + 1));
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(udp, &format);
    dvxSetSourceAddress(mDecoder, port + 1);
    const auto start = std::chrono::steady_clock::now();
    // Once the receiver has failed, the wait for ever returns false instead of blocking, well
    // within five seconds, and there is nothing to lock.
    QVERIFY(!dvxWaitForNewFrame(mDecoder, -1));
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
    QVERIFY(!dvxLockReadBuffer(mDecoder, -1));
}

void TestTransportUdp::startsNothingWithoutPort()
{
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(udp, &format);
    // No dvxSetSourceAddress call was made, so even a wait with -1 must return false at once
    // rather than hang.
    QVERIFY(!dvxHasNewFrame(mDecoder));
    QVERIFY(!dvxWaitForNewFrame(mDecoder, -1));
}

QTEST_GUILESS_MAIN(TestTransportUdp)
#include "tst_transportudp.moc"
