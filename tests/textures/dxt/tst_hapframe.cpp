/*
 * Checks decodeHapFrame and hapTextureFormat against HAP frames built byte by byte, then against
 * real encoder packets. For the built frames it checks the result code, the decoded bytes and the
 * reported format. The helpers build in layers. section() wraps content under a type byte.
 * instructions() nests compressor, size and, optionally, offset tables in a decode-instructions
 * section. backToBack() and byOffsets() wrap three fixed chunks in a chunked texture. decode()
 * runs chunks through runReversed, so a decoder that relies on chunks running in order would fail.
 * encoderVariantsAgree decodes TestMedia packets of several encoder settings and requires equal
 * blocks.
 */
#include "media/testmedia.h"
#include "testenvironment.h"
#include "textures/dxt/hapframe.h"

#include <QtEndian>

#include <snappy-c.h>

// HAP frames: hand-made frames laid out byte by byte, and real packets of the
// ffmpeg encoder.
class TestHapFrame : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void badArguments_data();
    void badArguments();
    void encoderVariantsAgree_data();
    void encoderVariantsAgree();
};

namespace {

QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, 0);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A section: 24-bit length and type, or the long form (length 0, type, 32-bit
// length), which an empty section needs.
QByteArray section(quint8 type, const QByteArray &content, bool longForm = false)
{
    // A zero 24-bit length is what marks the long form, so empty content can only be written that
    // way.
    if (longForm || content.isEmpty())
        return QByteArray(3, 0) + char(type) + littleEndian32(quint32(content.size())) + content;
    // 256 bytes of content give the header 00 01 00 followed by the type.
    return littleEndian32(quint32(content.size())).left(3) + char(type) + content;
}

// Blocks of a recognisable, compressible pattern.
QByteArray blocks(int bytes, int seed)
{
    QByteArray data(bytes, 0);
    // Each 16-byte run repeats one value, so snappy shrinks it. With seed 1, bytes 0–15 are 31 and
    // bytes 16–31 are 38.
    for (int i = 0; i < bytes; ++i)
        data[i] = char((i / 16 * 7 + seed * 31) & 0xFF);
    return data;
}

QByteArray snappy(const QByteArray &data)
{
    // Room for the worst case, then cut down to the length snappy reports.
    size_t length = snappy_max_compressed_length(size_t(data.size()));
    QByteArray packed(int(length), 0);
    snappy_compress(data.constData(), size_t(data.size()), packed.data(), &length);
    packed.resize(int(length));
    return packed;
}

QByteArray table(const QList<quint32> &values)
{
    QByteArray bytes;
    for (quint32 value : values)
        bytes += littleEndian32(value);
    return bytes;
}

// The decode instructions of a chunked texture; no offset table when
// `offsets` is empty.
QByteArray instructions(const QByteArray &compressors, const QList<quint32> &sizes, const QList<quint32> &offsets = {})
{
    // Type 0x02 is the compressor table, 0x03 the size table and 0x04 the offset table, all inside
    // the 0x01 instructions section.
    QByteArray content = section(0x02, compressors) + section(0x03, table(sizes));
    if (!offsets.isEmpty())
        content += section(0x04, table(offsets));
    return section(0x01, content);
}

// Three chunks: plain, snappy, plain.
const QByteArray ChunkA = blocks(64, 1);
const QByteArray ChunkB = blocks(128, 2);
const QByteArray ChunkC = blocks(32, 3);
const QByteArray PackedB = snappy(ChunkB);
const QByteArray Chunked = ChunkA + ChunkB + ChunkC;
// One byte per chunk: 0x0A stored as is, 0x0B snappy.
const QByteArray ChunkCompressors("\x0A\x0B\x0A", 3);
// The sizes as stored, so chunk B counts its packed length, not its 128 decoded bytes.
const QList<quint32> ChunkSizes{64, quint32(PackedB.size()), 32};

QByteArray backToBack(const QList<quint32> &sizes = ChunkSizes)
{
    return section(0xCE, instructions(ChunkCompressors, sizes) + ChunkA + PackedB + ChunkC);
}

// The chunks stored in the order C, B, A, found through the offset table.
QByteArray byOffsets(const QList<quint32> &offsets)
{
    return section(0xCE, instructions(ChunkCompressors, ChunkSizes, offsets) + ChunkC + PackedB + ChunkA);
}
// The offsets count from the start of the chunk data. C is stored first at 0, B at 32 and A after
// B's packed bytes; the list gives them in the order A, B, C.
const QList<quint32> ReversedOffsets{quint32(32 + PackedB.size()), 32, 0};

// Runs the chunks last to first, as a callback may.
void runReversed(HapChunkFunction function, HapChunk *chunks, unsigned int count, void *)
{
    // The context pointer is ignored.
    for (unsigned int i = count; i > 0; --i)
        function(chunks, i - 1);
}

} // namespace

void TestHapFrame::decode_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<uint>("index");
    QTest::addColumn<int>("outputBytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<uint>("format");
    QTest::addColumn<QByteArray>("expected");

    // DXT1 takes 8 bytes per 16 pixels, so 1080p is 1036800 bytes. The long form is used by choice
    // here, since this length would still fit in 24 bits.
    const QByteArray full = blocks(1920 * 1080 / 2, 0);
    // The type's high nibble picks the compressor and the low one the format, as the rows show. A
    // is none, B snappy and C chunked. Low B reports 0x83F0 (DXT1), E 0x83F3 (DXT5), F 1 (YCoCg)
    // and 1 0x8DBB (RGTC1).
    QTest::newRow("1080p DXT1 uncompressed")
        << section(0xAB, full, true) << 0u << 1920 * 1080 * 4 << 0 << 0x83F0u << full;
    const QByteArray small = blocks(256, 4);
    QTest::newRow("snappy DXT5") << section(0xBE, snappy(small)) << 0u << 1024 << 0 << 0x83F3u << small;
    QTest::newRow("YCoCg") << section(0xAF, small) << 0u << 256 << 0 << 1u << small;
    QTest::newRow("alpha RGTC1") << section(0xA1, small) << 0u << 256 << 0 << 0x8DBBu << small;

    // The header claims 256 bytes, but only 200 of the packet remain. Result 3 is what every
    // malformed frame here gives.
    QTest::newRow("header longer than the packet")
        << section(0xAB, small).left(200) << 0u << 1024 << 3 << 0u << QByteArray();
    // Cut inside the long form's 32-bit length.
    QTest::newRow("long header cut") << section(0xAB, small, true).left(6) << 0u << 1024 << 3 << 0u << QByteArray();
    // Three bytes cannot hold even the short 4-byte header.
    QTest::newRow("shorter than a header") << QByteArray("\x10\x00\x00", 3) << 0u << 1024 << 3 << 0u << QByteArray();

    const QByteArray second = blocks(128, 5);
    const QByteArray pair = section(0x0D, section(0xAF, small) + section(0xA1, second));
    // An index past the textures present gives 1.
    QTest::newRow("index 1 of a single texture") << section(0xAB, small) << 1u << 1024 << 1 << 0u << QByteArray();
    QTest::newRow("texture 0 of two") << pair << 0u << 1024 << 0 << 1u << small;
    QTest::newRow("texture 1 of two") << pair << 1u << 1024 << 0 << 0x8DBBu << second;
    QTest::newRow("index 1 of a container of one")
        << section(0x0D, section(0xAB, small)) << 1u << 1024 << 1 << 0u << QByteArray();
    // The inner header claims 256 bytes, but its container holds only 100 of them. The rest of the
    // texture lies after the container and must not be read.
    QTest::newRow("texture running past its container")
        << section(0x0D, section(0xAB, small).left(100)) + small << 0u << 1024 << 3 << 0u << QByteArray();

    // Expected is the decoded 64 + 128 + 32 = 224 bytes, whatever the stored order.
    QTest::newRow("chunks back to back") << backToBack() << 0u << 1024 << 0 << 0x83F3u << Chunked;
    QTest::newRow("chunks by offset") << byOffsets(ReversedOffsets) << 0u << 1024 << 0 << 0x83F3u << Chunked;
    const QByteArray one = section(0xCB, instructions("\x0B", {quint32(PackedB.size())}) + PackedB);
    QTest::newRow("a single chunk") << one << 0u << 1024 << 0 << 0x83F0u << ChunkB;

    // Five compressors against four sizes.
    QTest::newRow("size table 4 against compressor table 5")
        << section(0xCE, instructions(ChunkCompressors + "\x0A\x0A", ChunkSizes + QList<quint32>{32}) + Chunked) << 0u
        << 1024 << 3 << 0u << QByteArray();
    QTest::newRow("offset table of 2 against 3 chunks")
        << byOffsets(ReversedOffsets.mid(1)) << 0u << 1024 << 3 << 0u << QByteArray();
    // Both tables are empty, so section() writes them in the long form.
    QTest::newRow("chunk count 0") << section(0xCE, instructions(QByteArray(), {})) << 0u << 1024 << 3 << 0u
                                   << QByteArray();
    QTest::newRow("no size table") << section(0xCE, section(0x01, section(0x02, "\x0A")) + ChunkA) << 0u << 1024 << 3
                                   << 0u << QByteArray();
    QTest::newRow("no instructions") << section(0xCE, ChunkA) << 0u << 1024 << 3 << 0u << QByteArray();
    QTest::newRow("unknown chunk compressor")
        << section(0xCE, instructions("\x0A\x0C\x0A", ChunkSizes) + ChunkA + PackedB + ChunkC) << 0u << 1024 << 3 << 0u
        << QByteArray();
    // The third offset lies beyond the chunk data.
    QTest::newRow("chunk offset outside its section")
        << byOffsets({quint32(32 + PackedB.size()), 32, 4096}) << 0u << 1024 << 3 << 0u << QByteArray();
    // The packet holds the bytes the last chunk claims, but they belong to the next texture.
    QTest::newRow("chunk reaching into the next texture")
        << section(0x0D, backToBack({64, quint32(PackedB.size()), 32 + 16}) + section(0xA1, second)) << 0u << 1024 << 3
        << 0u << QByteArray();

    QTest::newRow("unknown format nibble") << section(0xA7, small) << 0u << 1024 << 3 << 0u << QByteArray();
    QTest::newRow("unknown compressor") << section(0xDB, small) << 0u << 1024 << 3 << 0u << QByteArray();

    // The decoded 256 bytes cannot fit in 255; result 2 is what a short output gives.
    QTest::newRow("uncompressed output 1 byte short") << section(0xAB, small) << 0u << 255 << 2 << 0u << QByteArray();
    QTest::newRow("snappy output 1 byte short") << section(0xBB, snappy(small)) << 0u << 255 << 2 << 0u << QByteArray();
    // One byte short of 224.
    QTest::newRow("chunked output 1 byte short") << backToBack() << 0u << Chunked.size() - 1 << 2 << 0u << QByteArray();
    QTest::newRow("output exactly right") << backToBack() << 0u << Chunked.size() << 0 << 0x83F3u << Chunked;

    const QByteArray packed = snappy(small);
    // A snappy failure in a plain texture gives 4.
    QTest::newRow("corrupt snappy") << section(0xBB, packed.left(packed.size() - 4)) << 0u << 1024 << 4 << 0u
                                    << QByteArray();
    QTest::newRow("snappy length unreadable")
        << section(0xBB, QByteArray(8, '\xFF')) << 0u << 1024 << 4 << 0u << QByteArray();
    const QByteArray cut = PackedB.left(PackedB.size() - 4);
    // Inside a chunk, the same failure gives 3, not 4.
    QTest::newRow("corrupt snappy chunk")
        << section(0xCE, instructions(ChunkCompressors, {64, quint32(cut.size()), 32}) + ChunkA + cut + ChunkC) << 0u
        << 1024 << 3 << 0u << QByteArray();
}

void TestHapFrame::decode()
{
    QFETCH(QByteArray, frame);
    QFETCH(uint, index);
    QFETCH(int, outputBytes);
    QFETCH(int, result);
    QFETCH(uint, format);
    QFETCH(QByteArray, expected);

    // Filled with 0xEE, so bytes the decoder never wrote show up in the comparison.
    QByteArray output(outputBytes, '\xEE');
    size_t used = 0;
    unsigned int decodedFormat = 0;
    QCOMPARE(int(decodeHapFrame(frame.constData(), size_t(frame.size()), index, runReversed, nullptr, output.data(),
                                size_t(output.size()), &used, &decodedFormat)),
             result);
    // After a failure neither the format nor the byte count is checked.
    if (result != HapOk)
        return;
    QCOMPARE(decodedFormat, format);
    QCOMPARE(used, size_t(expected.size()));
    QVERIFY(output.left(expected.size()) == expected);
    unsigned int reportedFormat = 0;
    // The format must come out the same without decoding the frame.
    QCOMPARE(int(hapTextureFormat(frame.constData(), size_t(frame.size()), index, &reportedFormat)), int(HapOk));
    QCOMPARE(reportedFormat, format);
}

void TestHapFrame::badArguments_data()
{
    QTest::addColumn<bool>("input");
    QTest::addColumn<uint>("index");
    QTest::addColumn<bool>("callback");
    QTest::addColumn<bool>("output");
    QTest::addColumn<bool>("format");
    QTest::addColumn<int>("decodeResult");
    QTest::addColumn<int>("formatResult");
    // A missing input or format pointer, or the out-of-range index 2, fails both calls with 1. A
    // missing callback or output fails only decodeHapFrame, which hapTextureFormat does not need.
    QTest::newRow("all given") << true << 0u << true << true << true << 0 << 0;
    QTest::newRow("no input") << false << 0u << true << true << true << 1 << 1;
    QTest::newRow("index 2") << true << 2u << true << true << true << 1 << 1;
    QTest::newRow("no callback") << true << 0u << false << true << true << 1 << 0;
    QTest::newRow("no output") << true << 0u << true << false << true << 1 << 0;
    QTest::newRow("no format") << true << 0u << true << true << false << 1 << 1;
}

void TestHapFrame::badArguments()
{
    QFETCH(bool, input);
    QFETCH(uint, index);
    QFETCH(bool, callback);
    QFETCH(bool, output);
    QFETCH(bool, format);
    QFETCH(int, decodeResult);
    QFETCH(int, formatResult);
    const QByteArray frame = section(0xAB, blocks(64, 0));
    const char *in = input ? frame.constData() : nullptr;
    QByteArray out(64, 0);
    unsigned int decodedFormat = 0;
    unsigned int *formatOut = format ? &decodedFormat : nullptr;
    // The pointer for bytes used may be null even when decoding succeeds.
    QCOMPARE(int(decodeHapFrame(in, size_t(frame.size()), index, callback ? hapRunChunksInOrder : nullptr, nullptr,
                                output ? out.data() : nullptr, size_t(out.size()), nullptr, formatOut)),
             decodeResult);
    QCOMPARE(int(hapTextureFormat(in, size_t(frame.size()), index, formatOut)), formatResult);
}

void TestHapFrame::encoderVariantsAgree_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<uint>("format");
    QTest::addColumn<int>("bytesPerBlock");
    QTest::newRow("hap") << "hap" << 0x83F0u << 8;
    QTest::newRow("hap_alpha") << "hap_alpha" << 0x83F3u << 16;
    QTest::newRow("hap_q") << "hap_q" << 1u << 16;
}

// One picture encoded whole, snappy-compressed and in chunks of both kinds
// decodes to the same blocks, of the size the format gives.
void TestHapFrame::encoderVariantsAgree()
{
    QFETCH(QString, encoding);
    QFETCH(uint, format);
    QFETCH(int, bytesPerBlock);
    const QSize size(128, 96);
    // Evaluated left to right: 32 × 96 / 4 = 768 blocks, times the block size. For hap that is
    // 6144 bytes.
    const size_t expectedBytes = size_t(size.width() / 4 * size.height() / 4 * bytesPerBlock);
    // Unchunked and four-chunk packets, each with and without snappy.
    const QList<QStringList> variants{{"-compressor", "none"},
                                      {"-compressor", "snappy"},
                                      {"-compressor", "snappy", "-chunks", "4"},
                                      {"-compressor", "none", "-chunks", "4"}};
    TestMedia media;
    QByteArray reference;
    for (const QStringList &options : variants) {
        const QByteArray packet = media.hapPacket(size, encoding, options);
        QVERIFY2(!packet.isEmpty(), qPrintable(options.join(' ')));
        // Four bytes a pixel, more than any of these formats needs.
        QByteArray output(size.width() * size.height() * 4, 0);
        size_t used = 0;
        unsigned int decodedFormat = 0;
        QCOMPARE(int(decodeHapFrame(packet.constData(), size_t(packet.size()), 0, hapRunChunksInOrder, nullptr,
                                    output.data(), size_t(output.size()), &used, &decodedFormat)),
                 int(HapOk));
        QCOMPARE(decodedFormat, format);
        QCOMPARE(used, expectedBytes);
        output.resize(int(used));
        // The first variant becomes the reference that the others must match.
        if (reference.isEmpty())
            reference = output;
        QVERIFY2(output == reference, qPrintable(options.join(' ')));
    }
}

QUENWICK_TEST_MAIN_WITH(QCoreApplication, TestHapFrame)
#include "tst_hapframe.moc"
