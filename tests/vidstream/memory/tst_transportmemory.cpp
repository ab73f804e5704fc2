/*
 * Tests the shared-memory transport from end to end. Encoders and decoders made through the dvx
 * exports meet in a named mapping whose name comes from the test's port. RawMapping opens that
 * same mapping directly, so a test can read its header and slots, or overwrite and truncate them
 * as a misbehaving process would. init removes any mapping left under the name before each test,
 * and cleanup deletes the test's decoder before removing the name again. Some tests fork children
 * through startChild, either to write from another process or to die holding the mapping's lock.
 */
#include "memory/memorymapping.h"
#include "testimages.h"
#include "transporttest.h"

#include <QtTest>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

// Lets QFETCH and the data tables carry Format values.
Q_DECLARE_METATYPE(Format)

namespace bip = boost::interprocess;

// Frames through the named mapping, through the library's exports, with
// mappings that other processes damaged or left behind.
class TestTransportMemory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void laysOutMapping();
    void countsTimeAsBoost();
    void passesRawFramesExactly_data();
    void passesRawFramesExactly();
    void passesJpegFrames();
    void passesFramesBetweenProcesses();
    void keepsHeldSlotWhileWriterGoesOn();
    void handsOutFramesInOrder_data();
    void handsOutFramesInOrder();
    void refusesHostileHeaders_data();
    void refusesHostileHeaders();
    void replacesMappingOfDeadWriter();
    void survivesWriterKilledHoldingLock();
    void dropsFramesOfSecondWriter();
    void survivesTruncatedMapping_data();
    void survivesTruncatedMapping();

private:
    // Set by each test that makes a decoder, and deleted in cleanup so that a test which fails
    // partway still gives it back.
    void *mDecoder = nullptr;
    // The port chooses the mapping name, so init derives mName from it.
    uint16_t mPort = 0;
    std::string mName;
};

namespace {

constexpr int memory = DVX_TRANSPORT_MEMORY;

// The memory transport gets a null host and only the port, the same port that init turned into
// mName.
void *makeEncoder(const Format &format, uint16_t port)
{
    void *encoder = dvxGetEncoder(memory, &format);
    dvxSetDestAddress(encoder, nullptr, port);
    return encoder;
}

// The mapping as any process sees it, for reading and damaging its bytes.
struct RawMapping
{
    // Opens an existing mapping only, so Boost throws if no process has made one under the name
    // yet. Members start in declaration order, and that order matters here: region maps object,
    // and bytes points into region.
    explicit RawMapping(const std::string &name)
        : object(bip::open_only, name.c_str(), bip::read_write)
        , region(object, bip::read_write)
        , bytes(static_cast<uint8_t *>(region.get_address()))
    {
    }
    // Reads through memcpy, so a field at any offset, aligned or not, can be read without breaking
    // aliasing rules.
    template<typename Value>
    Value at(size_t offset) const
    {
        Value value;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }
    // Writes the value's bytes in host order straight into the mapping, taking no lock, as a
    // foreign process could.
    template<typename Value>
    void set(size_t offset, Value value)
    {
        std::memcpy(bytes + offset, &value, sizeof value);
    }
    bip::shared_memory_object object;
    bip::mapped_region region;
    uint8_t *bytes;
};

// Relies on named shared memory appearing as a file under /dev/shm, as it does on Linux. It checks
// whether the name exists, not whether anyone has it mapped.
bool mappingExists(const std::string &name)
{
    return ::access(("/dev/shm/" + name).c_str(), F_OK) == 0;
}

} // namespace

void TestTransportMemory::init()
{
    mPort = testPort(1);
    mName = MemoryMapping::nameFor(mPort);
    // Removes a mapping that an earlier run or test may have left under the name, so each test
    // starts without one.
    MemoryMapping::remove(mName);
}

void TestTransportMemory::cleanup()
{
    if (mDecoder)
        QVERIFY(dvxDeleteDecoder(mDecoder));
    mDecoder = nullptr;
    MemoryMapping::remove(mName);
}

// Pins the byte layout after one JPEG frame of 640 x 480 RGB: a 56-byte header, then two slots
// that each take 16 bytes plus the raw frame capacity.
void TestTransportMemory::laysOutMapping()
{
    const Format format{640, 480, DVX_FORMAT_RGB, 5};
    // Slots are sized for the raw frame even when frames are compressed: 640 x 480 x 3 = 921600
    // bytes.
    const uint32_t capacity = 640 * 480 * 3;
    void *encoder = makeEncoder(format, mPort);
    dvxSetDestFormat(encoder, &format, 1, 80);
    dvxEncode(encoder, packPicture(gradientPicture(640, 480), DVX_FORMAT_RGB).data());
    QCOMPARE(mName, "DVX_VID_MEM_DATA_" + std::to_string(mPort));
    {
        RawMapping raw(mName);
        // 56 + 2 x (16 + capacity) = 88 + 2 x capacity, here 88 + 1843200 = 1843288 bytes.
        QCOMPARE(uint64_t(raw.region.get_size()), 88 + 2 * uint64_t(capacity));
        QVERIFY(std::memcmp(raw.bytes, "1XVD", 4) == 0); // "DVX1" as a little-endian 32-bit value
        QCOMPARE(raw.at<uint16_t>(4), uint16_t(56));
        QCOMPARE(raw.at<uint16_t>(6), uint16_t(1));
        QCOMPARE(raw.at<uint32_t>(8), 0u); // lock free
        QCOMPARE(raw.at<uint16_t>(12), uint16_t(640));
        QCOMPARE(raw.at<uint16_t>(14), uint16_t(480));
        QCOMPARE(raw.at<uint16_t>(16), uint16_t(1));
        QCOMPARE(raw.at<uint16_t>(18), uint16_t(5));
        QCOMPARE(raw.at<uint32_t>(20), capacity);
        QCOMPARE(raw.at<uint16_t>(24), uint16_t(1));
        // Two slots, which agrees with the total size checked above.
        QCOMPARE(raw.at<uint16_t>(26), uint16_t(2));
        // The first frame went into slot 0 and was published: read 0, write 1.
        QCOMPARE(raw.at<uint32_t>(28), 1u);
        QCOMPARE(raw.at<uint32_t>(32), 0u);
        QCOMPARE(raw.at<int64_t>(40), int64_t(0x7FFFFFFFFFFFFFFE));
        QCOMPARE(raw.bytes[56], uint8_t(1)); // slot 0 ready
        // A JPEG shorter than the slot's raw capacity.
        QVERIFY(raw.at<uint32_t>(56 + 4) < capacity / 4);
        // The slot's frame bytes start 12 bytes into the slot and open with the JPEG
        // start-of-image marker.
        QVERIFY(std::memcmp(raw.bytes + 56 + 12, "\xFF\xD8", 2) == 0);
        // Slot 1 starts one stride after slot 0, and the stride is capacity + 16.
        const size_t slot1 = 56 + capacity + 16;
        QCOMPARE(raw.bytes[slot1], uint8_t(0));
        QCOMPARE(raw.at<uint32_t>(slot1 + 4), capacity); // as initialised
    }
    // The creator removes the name when it closes.
    QVERIFY(dvxDeleteEncoder(encoder));
    QVERIFY(!mappingExists(mName));
}

void TestTransportMemory::countsTimeAsBoost()
{
    // Julian day number of the UTC date x 86400000000 plus microseconds since
    // midnight, whole seconds: 1970-01-01 is Julian day 2440588.
    const int64_t before = (2440588LL * 86400 + int64_t(std::time(nullptr))) * 1000000;
    const int64_t now = MemoryMapping::now();
    const int64_t after = (2440588LL * 86400 + int64_t(std::time(nullptr))) * 1000000;
    // Taking time() both before and after the call allows for a second ticking over in between. At
    // the epoch itself the value would be 2440588 x 86400 x 1000000 = 210866803200000000.
    QVERIFY(before <= now && now <= after);
    // The formula counts whole seconds, so the value must carry no microseconds.
    QCOMPARE(now % 1000000, int64_t(0));
}

void TestTransportMemory::passesRawFramesExactly_data()
{
    QTest::addColumn<Format>("format");
    // The rows cover three pixel formats, an odd width and height, and a nonzero orientation that
    // must come back unchanged.
    QTest::newRow("320 x 240 RGB") << Format{320, 240, DVX_FORMAT_RGB, 0};
    QTest::newRow("1920 x 1080 RGBX") << Format{1920, 1080, DVX_FORMAT_RGBX, 0};
    QTest::newRow("odd grey") << Format{33, 17, DVX_FORMAT_GREY, 2};
}

void TestTransportMemory::passesRawFramesExactly()
{
    QFETCH(Format, format);
    const size_t size = dvxGetByteSize(&format);
    mDecoder = dvxGetDecoder(memory, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    // No frame is ready before any writer has made the mapping.
    QVERIFY(!dvxHasNewFrame(mDecoder));
    void *encoder = makeEncoder(format, mPort);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::vector<uint8_t> pixels = noiseFrame(size, seed);
        dvxEncode(encoder, pixels.data());
        QVERIFY(dvxHasNewFrame(mDecoder));
        const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
        QVERIFY(frame);
        QVERIFY(std::equal(pixels.begin(), pixels.end(), frame));
        // The counter starts at 0 with the first frame, so seed 1 carries frame 0.
        QCOMPARE(dvxGetFrameNumber(mDecoder), uint8_t(seed - 1));
        dvxUnlockReadBuffer(mDecoder);
        // An unlocked frame is not handed out twice: the next lock gives null until another
        // encode.
        QVERIFY(!dvxLockReadBuffer(mDecoder, 0));
    }
    QCOMPARE(dvxGetRecvWidth(mDecoder), format.width);
    QCOMPARE(dvxGetRecvOrientation(mDecoder), uint8_t(format.orientation));
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportMemory::passesJpegFrames()
{
    const Format format{160, 120, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(memory, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    void *encoder = makeEncoder(format, mPort);
    dvxSetDestFormat(encoder, &format, 1, 90);
    const std::vector<Rgb> picture = gradientPicture(160, 120);
    dvxEncode(encoder, packPicture(picture, DVX_FORMAT_RGB).data());
    const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
    QVERIFY(frame);
    // JPEG is lossy, so the frame must only come in under the raw 57600 bytes, and the picture
    // must come back within 16 of each channel value.
    QVERIFY(dvxGetCompressedFrameSize(mDecoder) < 160u * 120u * 3u);
    QVERIFY(largestDifference(readPicture(frame, 160 * 120, DVX_FORMAT_RGB), picture) <= 16);
    dvxUnlockReadBuffer(mDecoder);
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportMemory::passesFramesBetweenProcesses()
{
    const Format format{640, 480, DVX_FORMAT_RGBX, 0};
    const size_t size = dvxGetByteSize(&format);
    const uint16_t port = mPort;
    // The child writes the same frame every 5 ms until told to stop, so the parent's decoder must
    // read a frame written by another process.
    const int child = startChild([&format, size, port] {
        void *encoder = makeEncoder(format, port);
        const std::vector<uint8_t> pixels = noiseFrame(size, 66);
        while (!stopRequested()) {
            dvxEncode(encoder, pixels.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return dvxDeleteEncoder(encoder) ? 0 : 1;
    });
    QVERIFY(child > 0);
    mDecoder = dvxGetDecoder(memory, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    std::vector<uint8_t> received;
    QVERIFY(eventually([&] {
        const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
        if (frame)
            received.assign(frame, frame + size);
        dvxUnlockReadBuffer(mDecoder);
        return frame != nullptr;
    }));
    QCOMPARE(received, noiseFrame(size, 66));
    // The child's exit code reports whether dvxDeleteEncoder succeeded there.
    QCOMPARE(stopChild(child), 0);
}

void TestTransportMemory::keepsHeldSlotWhileWriterGoesOn()
{
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(memory, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    void *encoder = makeEncoder(format, mPort);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t seed = 0; seed < 4; ++seed)
        frames.push_back(noiseFrame(64 * 48 * 3, 10 + seed));
    // With slot 0 held, frames 1 to 3 can only go to the other slot, each overwriting the last. So
    // the held bytes stay those of frame 0, and only frame 3 is handed out after the unlock.
    dvxEncode(encoder, frames[0].data());
    const uint8_t *held = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
    QVERIFY(held);
    for (size_t i = 1; i < frames.size(); ++i)
        dvxEncode(encoder, frames[i].data());
    QVERIFY(std::equal(frames[0].begin(), frames[0].end(), held));
    // Locking again while a frame is held returns that frame's pointer, not a newer frame.
    QCOMPARE(dvxLockReadBuffer(mDecoder, 0), static_cast<const void *>(held));
    dvxUnlockReadBuffer(mDecoder);
    const uint8_t *newest = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
    QVERIFY(newest);
    QVERIFY(std::equal(frames[3].begin(), frames[3].end(), newest));
    QCOMPARE(dvxGetFrameNumber(mDecoder), uint8_t(3));
    dvxUnlockReadBuffer(mDecoder);
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportMemory::handsOutFramesInOrder_data()
{
    // Steps: e encodes the next frame (counter 0, 1, ...), l locks and notes
    // the frame handed out ("-" for none), u unlocks, o makes the slot not at
    // the read index ready again, as a writer that knows nothing of frame
    // order leaves it.
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<QByteArray>("handedOut");
    QTest::newRow("one frame at a time") << QByteArray("elueluluelu") << QByteArray("01-2");
    QTest::newRow("reader joins a running writer") << QByteArray("eelulu") << QByteArray("1-");
    QTest::newRow("reader joins late") << QByteArray("eeeeelulu") << QByteArray("4-");
    // Frame 0 is held while 1 and 2 arrive. After the unlock only the newest, 2, is handed out,
    // and later locks find nothing.
    QTest::newRow("reader falls behind") << QByteArray("eleeulululu") << QByteArray("02--");
    // Five encodes while frame 0 is held leave 5 as the newest; the next encode, 6, is handed out
    // after it.
    QTest::newRow("reader falls far behind") << QByteArray("eleeeeeuluelu") << QByteArray("056");
    // The slot that o marks ready holds the older frame 0, yet the reader must hand out 1 and then
    // nothing.
    QTest::newRow("writer leaves an older frame ready") << QByteArray("eeolulu") << QByteArray("1-");
}

void TestTransportMemory::handsOutFramesInOrder()
{
    QFETCH(QByteArray, steps);
    QFETCH(QByteArray, handedOut);
    const Format format{16, 8, DVX_FORMAT_RGB, 0};
    void *encoder = makeEncoder(format, mPort);
    mDecoder = dvxGetDecoder(memory, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    uint32_t next = 0;
    QByteArray seen;
    for (char step : steps) {
        if (step == 'e') {
            dvxEncode(encoder, noiseFrame(16 * 8 * 3, next++).data());
        } else if (step == 'l') {
            // Frame n was encoded from noiseFrame with seed n, so its bytes can be checked against
            // the frame number the decoder reports. The number is 8 bits, so this holds while
            // fewer than 256 frames are sent.
            const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
            if (frame)
                QCOMPARE(QByteArray(reinterpret_cast<const char *>(frame), 16 * 8 * 3),
                         QByteArray(
                             reinterpret_cast<const char *>(noiseFrame(16 * 8 * 3, dvxGetFrameNumber(mDecoder)).data()),
                             16 * 8 * 3));
            seen += frame ? char('0' + dvxGetFrameNumber(mDecoder)) : '-';
        } else if (step == 'u') {
            dvxUnlockReadBuffer(mDecoder);
        } else {
            RawMapping raw(mName);
            const uint32_t readIndex = raw.at<uint32_t>(32);
            // Slots sit 384 + 16 = 400 bytes apart from offset 56. With read index 0, this sets
            // byte 456, the ready flag of slot 1.
            raw.bytes[56 + (1 - readIndex) * (16 * 8 * 3 + 16)] = 1;
        }
    }
    QCOMPARE(seen, handedOut);
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportMemory::refusesHostileHeaders_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<uint32_t>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("whenAttached");
    // Each row overwrites one header or slot field with a value the test expects both sides to
    // refuse. It does so once before the decoder has seen a frame and once after. The width column
    // says whether 2 or 4 bytes are written.
    const int slot0 = 56;
    for (bool attached : {false, true}) {
        const QByteArray when = attached ? " after attaching" : " before attaching";
        QTest::newRow("magic" + when) << 0 << 0x31585644u << 4 << attached;
        QTest::newRow("header size" + when) << 4 << 57u << 2 << attached;
        QTest::newRow("version" + when) << 6 << 2u << 2 << attached;
        QTest::newRow("width" + when) << 12 << 65535u << 2 << attached;
        // Two slots of this capacity could not fit in a mapping sized for 64 x 48 RGB frames.
        QTest::newRow("capacity" + when) << 20 << 0xFFFFFFF0u << 4 << attached;
        QTest::newRow("slot count 0" + when) << 26 << 0u << 2 << attached;
        // Only two slots exist, so a read index of 7 points past both.
        QTest::newRow("read index" + when) << 32 << 7u << 4 << attached;
        // A slot length far beyond the slot's capacity of 9216 bytes.
        QTest::newRow("length past capacity" + when) << slot0 + 4 << 0x7FFFFFFFu << 4 << attached;
    }
}

void TestTransportMemory::refusesHostileHeaders()
{
    QFETCH(int, offset);
    QFETCH(uint32_t, value);
    QFETCH(int, width);
    QFETCH(bool, whenAttached);
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    void *encoder = makeEncoder(format, mPort);
    const std::vector<uint8_t> pixels = noiseFrame(64 * 48 * 3, 3);
    dvxEncode(encoder, pixels.data());
    mDecoder = dvxGetDecoder(memory, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    // With whenAttached, the decoder has already taken a frame from the mapping before the damage;
    // otherwise it first meets the mapping already damaged.
    if (whenAttached)
        QVERIFY(dvxHasNewFrame(mDecoder));
    {
        RawMapping raw(mName);
        if (width == 2)
            raw.set<uint16_t>(offset, uint16_t(value));
        else
            raw.set<uint32_t>(offset, value);
    }
    // Three rounds show that the refusal lasts beyond the first look.
    for (int i = 0; i < 3; ++i) {
        dvxHasNewFrame(mDecoder);
        QVERIFY(!dvxLockReadBuffer(mDecoder, 0));
        dvxUnlockReadBuffer(mDecoder);
    }
    // The writer finds the damage too, makes a new mapping, and frames flow.
    QVERIFY(arrivesAgain(encoder, mDecoder, pixels, 0));
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportMemory::replacesMappingOfDeadWriter()
{
    // A mapping of other frames whose writer is gone (its time never set) is
    // replaced by the next writer.
    MemoryMapping left;
    // The stale mapping has a 32 x 32 format, unlike the 64 x 48 one the next writer wants. left
    // stays open until the test returns.
    QVERIFY(left.create(mName, {{32, 32, DVX_FORMAT_RGB, 0}, 32 * 32 * 3, 0}));
    {
        RawMapping raw(mName);
        raw.set<int64_t>(48, MemoryMapping::unsetTime);
    }
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(memory, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    void *encoder = makeEncoder(format, mPort);
    const std::vector<uint8_t> pixels = noiseFrame(64 * 48 * 3, 4);
    dvxEncode(encoder, pixels.data());
    const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
    QVERIFY(frame);
    QVERIFY(std::equal(pixels.begin(), pixels.end(), frame));
    dvxUnlockReadBuffer(mDecoder);
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportMemory::survivesWriterKilledHoldingLock()
{
    const Format format{64, 48, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(memory, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    const std::string name = mName;
    // The child makes the mapping, takes its lock and dies holding it.
    int ready[2];
    // The pipe holds the parent back until the lock word at offset 8 is set. Killing the child
    // earlier could leave a mapping that was never locked, or no mapping at all.
    QCOMPARE(::pipe(ready), 0);
    const int child = startChild([&format, name, &ready] {
        MemoryMapping mapping;
        if (!mapping.create(name, {format, 64 * 48 * 3, 0}))
            return 1;
        RawMapping raw(name);
        raw.set<uint32_t>(8, 1u);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            return 1;
        ::pause();
        return 0;
    });
    QVERIFY(child > 0);
    char byte = 0;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    ::kill(child, SIGKILL);
    // The test expects -1 for a child ended by SIGKILL, not an exit code.
    QCOMPARE(waitForChild(child), -1);
    ::close(ready[0]);
    ::close(ready[1]);
    QVERIFY(mappingExists(mName)); // the dead creator could not remove it

    // Nothing hangs: the reader gives up within its deadline.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        QVERIFY(!dvxLockReadBuffer(mDecoder, 0));
    // Three refused locks together must take under 2 seconds, so none of them waits on the stuck
    // lock for long.
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(2));
    // A new writer replaces the locked mapping, and frames flow again.
    void *encoder = makeEncoder(format, mPort);
    const std::vector<uint8_t> pixels = noiseFrame(64 * 48 * 3, 5);
    QVERIFY(arrivesAgain(encoder, mDecoder, pixels, 0));
    QVERIFY(dvxDeleteEncoder(encoder));
}

void TestTransportMemory::dropsFramesOfSecondWriter()
{
    const Format first{64, 48, DVX_FORMAT_RGB, 0};
    const Format other{32, 24, DVX_FORMAT_RGB, 0};
    mDecoder = dvxGetDecoder(memory, &first);
    dvxSetSourceAddress(mDecoder, mPort);
    // Both encoders use one port, so the second meets the first one's mapping with a 32 x 24
    // format. The reader must keep the first writer's frame and width.
    void *writer = makeEncoder(first, mPort);
    void *intruder = makeEncoder(other, mPort);
    const std::vector<uint8_t> pixels = noiseFrame(64 * 48 * 3, 6);
    dvxEncode(writer, pixels.data());
    const std::vector<uint8_t> small = noiseFrame(32 * 24 * 3, 7);
    dvxEncode(intruder, small.data());
    const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
    QVERIFY(frame);
    QVERIFY(std::equal(pixels.begin(), pixels.end(), frame));
    QCOMPARE(dvxGetRecvWidth(mDecoder), uint16_t(64));
    dvxUnlockReadBuffer(mDecoder);
    QVERIFY(dvxDeleteEncoder(intruder));
    QVERIFY(dvxDeleteEncoder(writer));
}

void TestTransportMemory::survivesTruncatedMapping_data()
{
    QTest::addColumn<int>("cutTo"); // bytes left, or -1 for all but the last byte
    QTest::addColumn<bool>("whileHeld");
    // The cuts range from removing everything to dropping only the last byte. Each is made either
    // while the reader still holds slot 0 or after it has unlocked.
    for (bool held : {false, true}) {
        const QByteArray when = held ? " while the reader holds a frame" : " between frames";
        QTest::newRow("to nothing" + when) << 0 << held;
        QTest::newRow("to the header" + when) << 56 << held;
        // Slot 0 starts at 56 and holds 16 + 12288 bytes for 64 x 48 RGBX, so a cut at 5056 falls
        // inside the first frame's pixels.
        QTest::newRow("inside the first slot" + when) << 56 + 5000 << held;
        QTest::newRow("by one byte" + when) << -1 << held;
    }
}

void TestTransportMemory::survivesTruncatedMapping()
{
    // Another process cuts the mapping's file short: reader and writer leave
    // it as damaged, a frame in the caller's hands reads as something (zeros
    // where it was cut off), nothing crashes, and frames flow again.
    QFETCH(int, cutTo);
    QFETCH(bool, whileHeld);
    const Format format{64, 48, DVX_FORMAT_RGBX, 0};
    const size_t size = 64 * 48 * 4;
    void *encoder = makeEncoder(format, mPort);
    mDecoder = dvxGetDecoder(memory, &format);
    dvxSetSourceAddress(mDecoder, mPort);
    const std::vector<uint8_t> pixels = noiseFrame(size, 90);
    dvxEncode(encoder, pixels.data());
    const uint8_t *held = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
    QVERIFY(held);
    if (!whileHeld)
        dvxUnlockReadBuffer(mDecoder);
    {
        RawMapping raw(mName);
        // truncate changes the file's size under the existing mapping. A cutTo of -1 keeps the
        // full size less one byte.
        raw.object.truncate(cutTo >= 0 ? cutTo : bip::offset_t(raw.region.get_size()) - 1);
    }
    if (whileHeld) {
        // Every byte of the held frame is read after the cut. The sum check always passes, since
        // no byte exceeds 255; it is the reads themselves that must not crash.
        uint64_t sum = 0;
        for (size_t i = 0; i < size; ++i)
            sum += held[i];
        QVERIFY(sum <= 255 * size);
        dvxUnlockReadBuffer(mDecoder);
    }
    dvxEncode(encoder, pixels.data());
    for (int i = 0; i < 3; ++i) {
        if (dvxHasNewFrame(mDecoder)) {
            const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(mDecoder, 0));
            // A frame handed out after the cut must be exactly the pixels sent; null is also
            // accepted.
            QVERIFY(!frame || std::equal(pixels.begin(), pixels.end(), frame));
            dvxUnlockReadBuffer(mDecoder);
        }
    }
    // A new seed tells a frame that arrives after recovery apart from the seed-90 frame sent
    // before.
    QVERIFY(arrivesAgain(encoder, mDecoder, noiseFrame(size, 91), 0));
    QVERIFY(dvxDeleteEncoder(encoder));
}

QTEST_GUILESS_MAIN(TestTransportMemory)
#include "tst_transportmemory.moc"
