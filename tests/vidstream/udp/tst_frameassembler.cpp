/*
 * Checks the UDP datagram layout from both ends. PacketSet cuts a frame into datagrams of at most
 * piece payload bytes, and FrameAssembler takes datagrams back in with addDatagram, reporting each
 * one as Taken, Skipped or Completed. waitForFrame announces a completed frame, takeFrame hands it
 * out and it stays held until releaseFrame, while further frames keep completing without touching
 * it. The helpers build datagrams by hand from FrameHeader, so tests can reorder, repeat, drop or
 * corrupt them. AllocationProbe counts heap requests and live bytes, which the last two tests use
 * to bound what the assembler allocates.
 */
#include "allocationprobe.h"
#include "udp/frameassembler.h"
#include "udp/packetset.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

using Datagrams = std::vector<std::vector<uint8_t>>;
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<uint8_t>)
Q_DECLARE_METATYPE(Format)

// UDP datagrams, their cutting by the encoder's packet sets and their
// reassembly into frames by the decoder's three assemblies.
class TestFrameAssembler : public QObject
{
    Q_OBJECT

private slots:
    void cutsFramesIntoDatagrams_data();
    void cutsFramesIntoDatagrams();
    void reassemblesInAnyOrder_data();
    void reassemblesInAnyOrder();
    void dropsFrameWithLostDatagram();
    void skipsHostileDatagrams_data();
    void skipsHostileDatagrams();
    void restartsWhenFrameSizeChanges();
    void keepsHeldFrameWhileOthersComplete();
    void ignoresLateCopiesOfCompletedFrame();
    void waitEndsWhenReceivingEnds();
    void allocatesOnlyAsFragmentsArrive_data();
    void allocatesOnlyAsFragmentsArrive();
    void givesMemoryBackWhenFramesShrink();
};

namespace {

// Payload bytes per datagram; with the 20-byte header and 3 trailing bytes, a full datagram is
// 65500 bytes.
constexpr uint32_t piece = 65477;
const Format rgbx720{1280, 720, DVX_FORMAT_RGBX, 0};

// Deterministic bytes from a seeded Mersenne Twister: equal seeds give equal frames, and different
// seeds make a mixed-up frame show as a mismatch.
std::vector<uint8_t> patternBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    std::mt19937 random(seed);
    for (uint8_t &byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

// One datagram as the wire layout says: header, a slice of the frame, three bytes.
std::vector<uint8_t> datagram(const Format &format, uint8_t compressed, uint8_t counter, uint32_t frameSize,
                              uint32_t offset, const uint8_t *payload, size_t length)
{
    FrameHeader header;
    header.setStreamFormat(format);
    header.compressed = compressed;
    header.frameCounter = counter;
    header.fragmentOffset = offset;
    header.frameSize = frameSize;
    // Zero-filled, so the three trailing bytes are 0.
    std::vector<uint8_t> bytes(20 + length + 3, 0);
    header.write(bytes.data());
    std::copy(payload, payload + length, bytes.begin() + 20);
    return bytes;
}

// Cuts the way the encoder does: full pieces at offsets 0, piece, 2 * piece and so on, with a
// shorter last one. An empty frame gives no datagrams here, whereas PacketSet still makes one.
Datagrams cutFrame(const Format &format, uint8_t compressed, uint8_t counter, const std::vector<uint8_t> &frame)
{
    Datagrams datagrams;
    for (size_t offset = 0; offset < frame.size(); offset += piece)
        datagrams.push_back(datagram(format, compressed, counter, uint32_t(frame.size()), uint32_t(offset),
                                     frame.data() + offset, std::min<size_t>(piece, frame.size() - offset)));
    return datagrams;
}

FrameAssembler::Datagram feed(FrameAssembler &assembler, const std::vector<uint8_t> &bytes)
{
    return assembler.addDatagram(bytes.data(), bytes.size());
}

std::vector<uint8_t> takeBytes(FrameAssembler &assembler)
{
    const FrameAssembly *frame = assembler.takeFrame();
    if (!frame)
        return {};
    // Copies frameSize bytes from the taken frame, or gives an empty vector when there is none; it
    // does not release the frame, so callers call releaseFrame themselves.
    return std::vector<uint8_t>(frame->data(), frame->data() + frame->header().frameSize);
}

} // namespace

void TestFrameAssembler::cutsFramesIntoDatagrams_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<int>("compressed");
    QTest::addColumn<uint32_t>("length");
    QTest::addColumn<uint32_t>("setCount");
    QTest::addColumn<uint32_t>("usedCount");
    QTest::addColumn<uint32_t>("lastLength");

    // Worked numbers: 1280 x 720 x 4 = 3686400 bytes need 57 datagrams; 56 full ones cover 3666712
    // bytes, which leaves 19688 + 23 = 19711 bytes for the last.
    const uint32_t raw720 = 1280 * 720 * 4;
    QTest::newRow("720p RGBX") << rgbx720 << 0 << raw720 << 57u << 57u << (raw720 - 56 * piece + 23);
    // The set is sized for the raw format (57 datagrams), but a 100000-byte JPEG fills only 2, the
    // second being 34523 + 23 = 34546 bytes long.
    QTest::newRow("JPEG of 100000 bytes") << rgbx720 << 1 << 100000u << 57u << 2u << (100000 - piece + 23);
    // 65477 one-byte grey pixels fill one datagram of exactly 65500 bytes.
    QTest::newRow("exactly one payload") << Format{piece, 1, DVX_FORMAT_GREY, 0} << 0 << piece << 1u << 1u << 65500u;
    // A frame of no bytes still gets one datagram, 23 bytes of header and trailer.
    QTest::newRow("empty frame") << Format{0, 0, DVX_FORMAT_RGB, 0} << 0 << 0u << 1u << 1u << 23u;
}

void TestFrameAssembler::cutsFramesIntoDatagrams()
{
    QFETCH(Format, format);
    QFETCH(int, compressed);
    QFETCH(uint32_t, length);
    QFETCH(uint32_t, setCount);
    QFETCH(uint32_t, usedCount);
    QFETCH(uint32_t, lastLength);

    FrameHeader header;
    header.setStreamFormat(format);
    header.compressed = uint8_t(compressed);
    PacketSet set;
    // The size passed is width x height, multiplied by 4 only for format value 2, which matches
    // the raw bytes of the rows above.
    const uint32_t count = PacketSet::countFor(uint64_t(format.width) * format.height * (format.format == 2 ? 4 : 1));
    QCOMPARE(count, setCount);
    set.rebuild(header, count);
    QVERIFY(set.fits(header, count));
    const std::vector<uint8_t> frame = patternBytes(length, 7);
    QVERIFY(set.fill(frame.data(), length));
    // The counter is set after fill and must still show in byte 5 of every datagram.
    set.setFrameCounter(42);
    QCOMPARE(set.usedCount(), usedCount);
    QCOMPARE(set.datagramLength(usedCount - 1), lastLength);
    // Each datagram is checked for the magic at byte 0, the counter at 5, the compressed flag at
    // 6, the big-endian offset at 12, the frame size at 16 and the payload from 20.
    for (uint32_t i = 0; i < usedCount; ++i) {
        const uint8_t *bytes = set.datagram(i);
        QVERIFY(std::memcmp(bytes, "DVX1\x01", 5) == 0);
        QCOMPARE(bytes[5], uint8_t(42));
        QCOMPARE(bytes[6], header.compressed);
        QCOMPARE(qFromBigEndian<quint32>(bytes + 12), i * piece);
        QCOMPARE(qFromBigEndian<quint32>(bytes + 16), length);
        const uint32_t payload = set.datagramLength(i) - 23;
        QCOMPARE(payload, i + 1 < usedCount ? piece : length - i * piece);
        QVERIFY(std::equal(bytes + 20, bytes + 20 + payload, frame.begin() + i * piece));
    }
    // A frame that needs more datagrams than the set has is refused.
    const std::vector<uint8_t> tooLong(uint64_t(count) * piece + 1);
    QVERIFY(!set.fill(tooLong.data(), uint32_t(tooLong.size())));
}

void TestFrameAssembler::reassemblesInAnyOrder_data()
{
    QTest::addColumn<std::vector<int>>("order");
    QTest::newRow("in order") << std::vector<int>{0, 1, 2, 3};
    QTest::newRow("reversed") << std::vector<int>{3, 2, 1, 0};
    QTest::newRow("shuffled") << std::vector<int>{2, 0, 3, 1};
    QTest::newRow("duplicated") << std::vector<int>{0, 0, 1, 2, 1, 2, 3};
}

void TestFrameAssembler::reassemblesInAnyOrder()
{
    QFETCH(std::vector<int>, order);
    // 360000 / 65477 is about 5.5, hence six datagrams.
    const Format format{400, 300, DVX_FORMAT_RGB, 0}; // 360000 bytes, 6 datagrams
    const std::vector<uint8_t> frame = patternBytes(400 * 300 * 3, 1);
    const Datagrams datagrams = cutFrame(format, 0, 9, frame);
    QCOMPARE(datagrams.size(), size_t(6));

    // The first datagrams come in the tested order, the last two in order.
    FrameAssembler assembler;
    std::vector<bool> seen(datagrams.size(), false);
    for (int index : order) {
        // An index that was already fed is reported Skipped, as in the duplicated row.
        QCOMPARE(feed(assembler, datagrams[index]),
                 seen[index] ? FrameAssembler::Datagram::Skipped : FrameAssembler::Datagram::Taken);
        seen[index] = true;
    }
    QCOMPARE(feed(assembler, datagrams[4]), FrameAssembler::Datagram::Taken);
    uint8_t counter = 0;
    // Five of the six fragments are not yet a frame, so a wait of 0 returns false at once.
    QVERIFY(!assembler.waitForFrame(0, &counter));
    QCOMPARE(feed(assembler, datagrams[5]), FrameAssembler::Datagram::Completed);
    QVERIFY(assembler.waitForFrame(0, &counter));
    // The wait reports the counter that the frame was sent with.
    QCOMPARE(counter, uint8_t(9));
    const FrameAssembly *taken = assembler.takeFrame();
    QVERIFY(taken);
    QCOMPARE(taken->header().streamFormat().width, uint16_t(400));
    QCOMPARE(taken->header().frameSize, uint32_t(frame.size()));
    QVERIFY(std::equal(frame.begin(), frame.end(), taken->data()));
}

void TestFrameAssembler::dropsFrameWithLostDatagram()
{
    const Format format{300, 300, DVX_FORMAT_RGB, 0};
    const std::vector<uint8_t> first = patternBytes(300 * 300 * 3, 2);
    const std::vector<uint8_t> second = patternBytes(300 * 300 * 3, 3);
    FrameAssembler assembler;
    const Datagrams lost = cutFrame(format, 0, 1, first);
    // Feeds all but the last of the first frame's five datagrams (270000 bytes).
    for (size_t i = 0; i + 1 < lost.size(); ++i)
        feed(assembler, lost[i]);
    for (const std::vector<uint8_t> &bytes : cutFrame(format, 0, 2, second))
        feed(assembler, bytes);
    // The late last datagram of the first frame cannot complete it any more.
    feed(assembler, lost.back());
    // Only the second frame comes out, and after it is released nothing is left.
    QCOMPARE(takeBytes(assembler), second);
    assembler.releaseFrame();
    QVERIFY(!assembler.takeFrame());
}

void TestFrameAssembler::skipsHostileDatagrams_data()
{
    QTest::addColumn<std::vector<uint8_t>>("bytes");
    const Format rgb{200, 100, DVX_FORMAT_RGB, 0}; // 60000 bytes, one datagram
    const std::vector<uint8_t> payload(piece, 0xAB);
    // The payload buffer holds a full piece, so every row can take its slice from it.
    const std::vector<uint8_t> good = datagram(rgb, 0, 1, 60000, 0, payload.data(), 60000);

    // Shorter than a header plus the trailer.
    QTest::newRow("22 bytes") << std::vector<uint8_t>(good.begin(), good.begin() + 22);
    std::vector<uint8_t> magic = good;
    magic[3] = '2';
    QTest::newRow("wrong magic") << magic;
    std::vector<uint8_t> version = good;
    version[4] = 2;
    QTest::newRow("wrong version") << version;
    // 0xFFFFFFF5 + 100 passes 2^32, so a sum computed in 32 bits would wrap round to a small
    // offset inside the frame.
    QTest::newRow("offset wraps in 32 bits") << datagram(rgbx720, 1, 1, 100000, 0xFFFFFFFFu - 10, payload.data(), 100);
    // 2 * piece = 130954 lies beyond the 100000-byte frame.
    QTest::newRow("offset past frame") << datagram(rgbx720, 1, 1, 100000, 2 * piece, payload.data(), 100);
    QTest::newRow("offset off a boundary") << datagram(rgbx720, 1, 1, 100000, 1, payload.data(), 100);
    // The fragment at piece holds 100000 - 65477 = 34523 bytes; this payload has one byte more.
    QTest::newRow("payload longer than its fragment")
        << datagram(rgbx720, 1, 1, 100000, piece, payload.data(), 100000 - piece + 1);
    QTest::newRow("payload shorter than its fragment") << datagram(rgb, 0, 1, 60000, 0, payload.data(), 59999);
    // A compressed frame may not claim more than the 60000 raw bytes of its format.
    QTest::newRow("frame size above raw size") << datagram(rgb, 1, 1, 60001, 0, payload.data(), 100);
    // An uncompressed frame must be exactly the raw size.
    QTest::newRow("raw frame size not the raw size") << datagram(rgb, 0, 1, 30000, 0, payload.data(), 30000);
    QTest::newRow("4 GiB frame") << datagram({65535, 65535, 2, 0}, 1, 1, 0xFFFFFFFFu, 0, payload.data(), 100);
    QTest::newRow("frame size 0") << datagram(rgb, 1, 1, 0, 0, payload.data(), 0);
    // A zero-width format has a raw size of 0, so no frame size fits it.
    QTest::newRow("format without pixels") << datagram({0, 100, 1, 0}, 1, 1, 10, 0, payload.data(), 10);
}

void TestFrameAssembler::skipsHostileDatagrams()
{
    QFETCH(std::vector<uint8_t>, bytes);
    FrameAssembler assembler;
    QCOMPARE(feed(assembler, bytes), FrameAssembler::Datagram::Skipped);
    QVERIFY(!assembler.takeFrame());
    // Reception goes on with the next datagram.
    const std::vector<uint8_t> frame(60000, 0x5C);
    // A good one-datagram frame with counter 3 completes afterwards, so the skipped datagram left
    // nothing behind that blocks it.
    QCOMPARE(feed(assembler, datagram({200, 100, 1, 0}, 0, 3, 60000, 0, frame.data(), 60000)),
             FrameAssembler::Datagram::Completed);
    QCOMPARE(takeBytes(assembler), frame);
}

void TestFrameAssembler::restartsWhenFrameSizeChanges()
{
    // Two JPEG frames under one counter: the second size restarts the assembly,
    // so pieces of the first never complete the second.
    const std::vector<uint8_t> a = patternBytes(100000, 4);
    const std::vector<uint8_t> b = patternBytes(90000, 5);
    FrameAssembler assembler;
    // The first of the two datagrams of a, under counter 7.
    feed(assembler, cutFrame(rgbx720, 1, 7, a)[0]);
    const Datagrams second = cutFrame(rgbx720, 1, 7, b);
    // This fragment of b carries a frame size of 90000 rather than a's 100000, so the assembly
    // restarts and takes it as the first piece of b.
    QCOMPARE(feed(assembler, second[1]), FrameAssembler::Datagram::Taken);
    QCOMPARE(feed(assembler, second[0]), FrameAssembler::Datagram::Completed);
    QCOMPARE(takeBytes(assembler), b);
}

void TestFrameAssembler::keepsHeldFrameWhileOthersComplete()
{
    const Format format{100, 100, DVX_FORMAT_RGB, 0};
    FrameAssembler assembler;
    std::vector<std::vector<uint8_t>> frames;
    for (uint8_t counter = 0; counter < 4; ++counter)
        frames.push_back(patternBytes(30000, 10 + counter));

    feed(assembler, cutFrame(format, 0, 0, frames[0])[0]);
    // One 30000-byte datagram makes a whole frame, so frame 0 is complete and can be taken at
    // once.
    const FrameAssembly *held = assembler.takeFrame();
    QVERIFY(held);
    const uint8_t *heldBytes = held->data();
    // Frames 1 to 3 complete while frame 0 is held.
    for (uint8_t counter = 1; counter < 4; ++counter)
        QCOMPARE(feed(assembler, cutFrame(format, 0, counter, frames[counter])[0]),
                 FrameAssembler::Datagram::Completed);
    // The held frame is untouched, and taking again before releasing gives it again.
    QVERIFY(std::equal(frames[0].begin(), frames[0].end(), heldBytes));
    // Taking a second time before releasing returns the same assembly.
    QCOMPARE(assembler.takeFrame(), held);
    assembler.releaseFrame();
    // The newest complete frame waited; older ones were replaced.
    uint8_t counter = 0;
    QVERIFY(assembler.waitForFrame(0, &counter));
    QCOMPARE(counter, uint8_t(3));
    QCOMPARE(takeBytes(assembler), frames[3]);
    assembler.releaseFrame();
    QVERIFY(!assembler.takeFrame());
}

void TestFrameAssembler::ignoresLateCopiesOfCompletedFrame()
{
    const std::vector<uint8_t> frame(30000, 1);
    const std::vector<uint8_t> bytes = datagram({100, 100, 1, 0}, 0, 5, 30000, 0, frame.data(), frame.size());
    FrameAssembler assembler;
    QCOMPARE(feed(assembler, bytes), FrameAssembler::Datagram::Completed);
    QVERIFY(assembler.takeFrame());
    assembler.releaseFrame();
    // Counter 5 was already delivered, so an identical copy is skipped instead of starting frame 5
    // again.
    QCOMPARE(feed(assembler, bytes), FrameAssembler::Datagram::Skipped);
    QVERIFY(!assembler.takeFrame());
}

void TestFrameAssembler::waitEndsWhenReceivingEnds()
{
    FrameAssembler assembler;
    assembler.setReceiving(true);
    // Ends reception from another thread after 50 ms, while the main thread waits with -1.
    std::thread receiver([&assembler] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        assembler.setReceiving(false);
    });
    uint8_t counter = 0;
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(!assembler.waitForFrame(-1, &counter));
    receiver.join();
    // The wait must end because reception ended, well under five seconds.
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
    // Once ended, a wait for ever returns at once.
    QVERIFY(!assembler.waitForFrame(-1, &counter));
}

void TestFrameAssembler::allocatesOnlyAsFragmentsArrive_data()
{
    // One datagram of a JPEG that claims 100 000 000 bytes of a 7680 x 4320 frame.
    QTest::addColumn<uint32_t>("offset");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the first fragment") << 0u << true;
    QTest::newRow("the tenth fragment") << 9 * piece << true;
    // 100000000 / 65477 gives 1527 full pieces, so this offset is 99983379 and its payload is the
    // remaining 16621 bytes.
    QTest::newRow("the last fragment") << 100000000 / piece * piece << false;
    QTest::newRow("a fragment in the middle") << 50000000 / piece * piece << false;
}

void TestFrameAssembler::allocatesOnlyAsFragmentsArrive()
{
    QFETCH(uint32_t, offset);
    QFETCH(bool, taken);
    const uint32_t frameSize = 100000000;
    // A full piece, except at the last fragment, where only the bytes left before frameSize
    // remain.
    const std::vector<uint8_t> payload = patternBytes(std::min(piece, frameSize - offset), 3);
    FrameAssembler assembler;
    // Reset right before the feed, so only the allocations made for this one datagram are
    // measured.
    AllocationProbe::reset();
    QCOMPARE(feed(assembler,
                  datagram({7680, 4320, DVX_FORMAT_RGBX, 0}, 1, 1, frameSize, offset, payload.data(), payload.size())),
             taken ? FrameAssembler::Datagram::Taken : FrameAssembler::Datagram::Skipped);
    // Whether the datagram is taken or skipped, no single request may reach 2 MiB, even though the
    // frame claims 100000000 bytes and 7680 x 4320 RGBX is 132710400 raw bytes.
    QVERIFY2(AllocationProbe::largestRequest() < (2u << 20),
             qPrintable(QString("asked for %1 bytes at once").arg(AllocationProbe::largestRequest())));
}

void TestFrameAssembler::givesMemoryBackWhenFramesShrink()
{
    // A 720p frame, then small ones through all three assemblies: what they
    // hold comes back down to what the small frames need.
    const size_t before = AllocationProbe::liveBytes();
    {
        FrameAssembler assembler;
        const Format small{64, 48, DVX_FORMAT_RGB, 0};
        for (uint8_t counter = 0; counter < 6; ++counter) {
            const bool large = counter == 0;
            // Counter 0 is a 3686400-byte 720p frame; counters 1 to 5 are 9216-byte frames.
            const std::vector<uint8_t> frame = patternBytes(large ? 1280 * 720 * 4 : 64 * 48 * 3, counter);
            for (const std::vector<uint8_t> &bytes : cutFrame(large ? rgbx720 : small, 0, counter, frame))
                feed(assembler, bytes);
            QCOMPARE(takeBytes(assembler), frame);
            assembler.releaseFrame();
        }
        // Measured inside the scope, while the assembler still exists: it must hold under 1 MiB,
        // far less than one 720p frame.
        const size_t held = AllocationProbe::liveBytes() - before;
        QVERIFY2(held < (1u << 20), qPrintable(QString("the assemblies hold %1 bytes").arg(held)));
    }
}

QTEST_GUILESS_MAIN(TestFrameAssembler)
#include "tst_frameassembler.moc"
