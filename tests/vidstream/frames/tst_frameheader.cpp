/*
 * Checks FrameHeader's byte layout in both directions. write must produce a fixed byte sequence
 * for known fields, and read must recover fields from fixed bytes. read must also refuse a short
 * or empty buffer, a wrong or lower-case magic, and any version other than the one the good header
 * carries.
 */
#include "frames/frameheader.h"

#include <QtTest>

#include <vector>

class TestFrameHeader : public QObject
{
    Q_OBJECT

private slots:
    void writesGoldenBytes();
    void readsFields();
    void refusesBadHeaders_data();
    void refusesBadHeaders();
};

void TestFrameHeader::writesGoldenBytes()
{
    FrameHeader header;
    header.frameCounter = 0xAB;
    header.compressed = 1;
    header.setStreamFormat(Format{1280, 720, 2, 19}); // orientation 19 travels as 3
    header.fragmentOffset = 2 * 65477;
    header.frameSize = 1280 * 720 * 4;
    uint8_t bytes[FrameHeader::headerSize];
    header.write(bytes);
    const uint8_t golden[FrameHeader::headerSize] = {'D',  'V',  'X',  '1',  1,    0xAB, 1,    0x32, 0x05, 0x00,
                                                     0x02, 0xD0, 0x00, 0x01, 0xFF, 0x8A, 0x00, 0x38, 0x40, 0x00};
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes),
             QByteArray(reinterpret_cast<const char *>(golden), sizeof golden));
}

void TestFrameHeader::readsFields()
{
    // The buffer runs past the header; read is given its full length and must still succeed.
    const uint8_t bytes[] = {'D', 'V', 'X', '1', 1,    7,    0,    0x91, 0x01, 0x40, 0x00, 0xF0,
                             0,   0,   0,   0,   0x00, 0x03, 0x84, 0x00, 0xEE, 0xEE, 0xEE};
    FrameHeader header;
    QVERIFY(header.read(bytes, sizeof bytes));
    QCOMPARE(int(header.frameCounter), 7);
    QCOMPARE(int(header.compressed), 0);
    const Format format = header.streamFormat();
    QCOMPARE(int(format.width), 320);
    QCOMPARE(int(format.height), 240);
    QCOMPARE(int(format.format), 1);
    QCOMPARE(int(format.orientation), 9);
    QCOMPARE(header.fragmentOffset, 0u);
    QCOMPARE(header.frameSize, 320u * 240u * 3u);
}

void TestFrameHeader::refusesBadHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    // The one accepted header: magic, version 1 and zero bytes after it. Every other row changes
    // exactly one thing.
    const QByteArray good = QByteArray("DVX1\x01\x00\x00\x01", 8) + QByteArray(12, '\0');
    QTest::newRow("good") << good << true;
    // One byte short of the good header.
    QTest::newRow("19 bytes") << good.left(19) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("wrong magic") << QByteArray(good).replace(0, 4, "DVX2") << false;
    QTest::newRow("lower-case magic") << QByteArray(good).replace(0, 4, "dvx1") << false;
    QTest::newRow("version 0") << QByteArray(good).replace(4, 1, QByteArray(1, '\0')) << false;
    QTest::newRow("version 2") << QByteArray(good).replace(4, 1, "\x02") << false;
}

void TestFrameHeader::refusesBadHeaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    FrameHeader header;
    QCOMPARE(header.read(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), accepted);
}

// No QApplication is made, since these tests need no event loop.
QTEST_APPLESS_MAIN(TestFrameHeader)
#include "tst_frameheader.moc"
