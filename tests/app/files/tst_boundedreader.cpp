/*
 * Tests BoundedReader, which reads a QDataStream container or image and checks its length prefix
 * against the bytes left in the stream. Round trips write containers with Qt's own operators
 * across stream versions and precisions, read them back, and check that the total size equals the
 * 4-byte count plus the element size the reader assumes. Damaged counts must fail quickly with a
 * warning, set ReadCorruptData and leave the target unchanged. Images larger than the maximum, cut
 * short or in another encoding are refused in the same way.
 */
#include "app/app.h"
#include "app/files/boundedreader.h"
#include "testenvironment.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPolygonF>

class TestBoundedReader : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void damagedCountIsRejected_data();
    void damagedCountIsRejected();
    void failedStreamReadsNothing();
    void images_data();
    void images();
};

namespace {

template<typename Container>
void checkRoundTrip(const Container &written, int version, QDataStream::FloatingPointPrecision precision)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(version);
        out.setFloatingPointPrecision(precision);
        out << written;
    }
    QDataStream in(bytes);
    in.setVersion(version);
    in.setFloatingPointPrecision(precision);
    Container read;
    // "values" is the label that any warning would name.
    QVERIFY(BoundedReader::read(in, read, "values"));
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(read, written);
    // The element size the reader assumes is the one Qt wrote.
    using Element = typename Container::value_type;
    // Three floats at Qt_5_5 with single precision take 4 + 3 * 4 = 16 bytes, while double
    // precision writes each float as 8 bytes, giving 28.
    QCOMPARE(qint64(bytes.size()), 4 + written.size() * BoundedReader::elementSize<Element>(in));
}

} // namespace

void TestBoundedReader::roundTrip_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("precision");
    // Before Qt 4.6 the precision setting does not apply, so floats stay 4 bytes even with
    // DoublePrecision.
    QTest::newRow("old pictures, 4-byte floats") << int(QDataStream::Qt_4_0) << int(QDataStream::DoublePrecision);
    QTest::newRow("Qt 5.5, double precision") << int(QDataStream::Qt_5_5) << int(QDataStream::DoublePrecision);
    QTest::newRow("Qt 5.5, single precision") << int(QDataStream::Qt_5_5) << int(QDataStream::SinglePrecision);
}

void TestBoundedReader::roundTrip()
{
    QFETCH(int, version);
    QFETCH(int, precision);
    const auto p = QDataStream::FloatingPointPrecision(precision);
    checkRoundTrip(QVector<float>{0.25f, -1.5f, 3.0f}, version, p);
    checkRoundTrip(QVector<double>{0.5, -2.0}, version, p);
    checkRoundTrip(QVector<int>{1, -7, 1 << 30}, version, p);
    checkRoundTrip(QList<QPointF>{QPointF(0.5, 0.25), QPointF(-1, 2)}, version, p);
    checkRoundTrip(QPolygonF({QPointF(1, 2), QPointF(3, 4), QPointF(5, 6)}), version, p);
    // An empty vector is just its 4-byte zero count.
    checkRoundTrip(QVector<float>(), version, p);
}

void TestBoundedReader::damagedCountIsRejected_data()
{
    QTest::addColumn<quint32>("count");
    QTest::addColumn<int>("payload");
    QTest::addColumn<QString>("message");
    // 0x40000000 floats at 4 bytes each need 4294967296 bytes; the message shows the product kept
    // beyond 32 bits, where it would wrap to 0.
    QTest::newRow("huge count") << quint32(0x40000000) << 8
                                << "Damaged record: vertex array count 1073741824 needs 4294967296 bytes, only 8 left";
    QTest::newRow("one too many") << quint32(3) << 8
                                  << "Damaged record: vertex array count 3 needs 12 bytes, only 8 left";
    // 4294967295 * 4 = 17179869180 bytes, against none left.
    QTest::newRow("all ones") << quint32(0xFFFFFFFF) << 0
                              << "Damaged record: vertex array count 4294967295 needs 17179869180 bytes, only 0 left";
}

void TestBoundedReader::damagedCountIsRejected()
{
    QFETCH(quint32, count);
    QFETCH(int, payload);
    QFETCH(QString, message);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << count;
    }
    bytes.append(QByteArray(payload, '\x01'));
    QDataStream in(bytes);
    // Qt_4_0 fixes floats at 4 bytes, which the byte counts in the messages rely on.
    in.setVersion(QDataStream::Qt_4_0);
    QVector<float> values{7.0f};
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!BoundedReader::read(in, values, "vertex array"));
    // Reading or allocating for the claimed count would take far longer than 100 ms.
    QVERIFY(timer.elapsed() < 100);
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    QCOMPARE(values, QVector<float>{7.0f});
}

void TestBoundedReader::failedStreamReadsNothing()
{
    // A stream that already ended early stays as it is, without a second message.
    QByteArray bytes("\x00\x00", 2);
    QDataStream in(bytes);
    QVector<int> values{1};
    QVERIFY(!BoundedReader::read(in, values, "index list"));
    // The status stays ReadPastEnd from the short count instead of becoming ReadCorruptData.
    QCOMPARE(in.status(), QDataStream::ReadPastEnd);
    QCOMPARE(values, QVector<int>{1});
}

void TestBoundedReader::images_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("accepted");
    auto streamed = [](const QImage &image) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << image;
        return bytes;
    };
    QImage edge(50, 50, QImage::Format_RGB32);
    edge.fill(Qt::red);
    // A null image is accepted and yields size 0 x 0.
    QTest::newRow("null picture") << streamed(QImage()) << QSize(0, 0) << true;
    QTest::newRow("50 x 50") << streamed(edge) << QSize(50, 50) << true;
    // 51 is over the 50 limit in one dimension; this row and the next cover each dimension alone.
    QTest::newRow("51 x 1") << streamed(QImage(51, 1, QImage::Format_RGB32)) << QSize() << false;
    QTest::newRow("1 x 51") << streamed(QImage(1, 51, QImage::Format_RGB32)) << QSize() << false;
    // The first 60 bytes hold only the start of the image data.
    QTest::newRow("cut short") << streamed(edge).left(60) << QSize() << false;
    QByteArray bmp;
    {
        QDataStream out(&bmp, QIODevice::WriteOnly);
        out << qint32(1);
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::Append);
        // The BMP encoding is appended after the leading qint32 through a buffer opened for append
        // on the same array.
        edge.save(&buffer, "BMP");
    }
    QTest::newRow("not a PNG") << bmp << QSize() << false;
}

void TestBoundedReader::images()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(bool, accepted);
    QDataStream in(bytes);
    // A refused read must leave this 3 x 3 image as it was.
    QImage image(3, 3, QImage::Format_RGB32);
    if (!accepted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Damaged record: thumbnail"));
    QCOMPARE(BoundedReader::readImage(in, QSize(50, 50), "thumbnail", image), accepted);
    QCOMPARE(in.status() == QDataStream::Ok, accepted);
    QCOMPARE(image.size(), accepted ? size : QSize(3, 3));
}

QUENWICK_TEST_MAIN(TestBoundedReader)
#include "tst_boundedreader.moc"
