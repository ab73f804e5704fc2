#include "app/app.h"
#include "testenvironment.h"
#include "textures/video/pictureorientation.h"

#include <QImage>
#include <QTransform>

// Pictures turned upright as their files say, byte by byte: the eight EXIF
// orientations and the display matrices of films, against pixels placed by
// hand and against Qt's own turning and mirroring of larger pictures.
class TestPictureOrientation : public QObject
{
    Q_OBJECT

private slots:
    void exifPlacesEveryPixel_data();
    void exifPlacesEveryPixel();
    void largePicturesTurnAsQtTurnsThem_data();
    void largePicturesTurnAsQtTurnsThem();
    void displayMatrices_data();
    void displayMatrices();
};

namespace {

// A 3 by 2 picture whose pixel in column x, row y carries the byte "a" + 3y + x
// in each channel: shown pictures are spelled by their pixels, row by row.
QByteArray turned(int orientation, int pixelBytes)
{
    QByteArray source;
    for (char letter : QByteArray("abcdef"))
        source += QByteArray(pixelBytes, letter);
    const PictureOrientation turn = PictureOrientation::fromExif(orientation);
    const QSize shown = turn.turned(QSize(3, 2));
    QByteArray target(shown.width() * shown.height() * pixelBytes, '\0');
    turn.turn(reinterpret_cast<const uchar *>(source.constData()), QSize(3, 2), 3 * pixelBytes,
              reinterpret_cast<uchar *>(target.data()), shown.width() * pixelBytes, pixelBytes);
    QByteArray letters;
    for (int i = 0; i < target.size(); i += pixelBytes) {
        if (target.mid(i, pixelBytes) != QByteArray(pixelBytes, target.at(i)))
            return "pixel split";
        letters += target.at(i);
    }
    return letters;
}

// The pixels of an image without padding, as the turn takes them.
QByteArray packed(const QImage &image)
{
    QByteArray bytes;
    const int line = image.width() * (image.depth() / 8);
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), line);
    return bytes;
}

} // namespace

void TestPictureOrientation::exifPlacesEveryPixel_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("shown");
    // The stored picture reads "abc" over "def".
    QTest::addColumn<QByteArray>("rows");
    QTest::newRow("1: as stored") << 1 << QSize(3, 2) << QByteArray("abcdef");
    QTest::newRow("2: mirrored left to right") << 2 << QSize(3, 2) << QByteArray("cbafed");
    QTest::newRow("3: half round") << 3 << QSize(3, 2) << QByteArray("fedcba");
    QTest::newRow("4: mirrored top to bottom") << 4 << QSize(3, 2) << QByteArray("defabc");
    QTest::newRow("5: across the diagonal") << 5 << QSize(2, 3) << QByteArray("adbecf");
    QTest::newRow("6: a quarter clockwise") << 6 << QSize(2, 3) << QByteArray("daebfc");
    QTest::newRow("7: across the other diagonal") << 7 << QSize(2, 3) << QByteArray("fcebda");
    QTest::newRow("8: a quarter anticlockwise") << 8 << QSize(2, 3) << QByteArray("cfbead");
    QTest::newRow("0: no such orientation") << 0 << QSize(3, 2) << QByteArray("abcdef");
    QTest::newRow("9: no such orientation") << 9 << QSize(3, 2) << QByteArray("abcdef");
}

void TestPictureOrientation::exifPlacesEveryPixel()
{
    QFETCH(int, orientation);
    QFETCH(QSize, shown);
    QFETCH(QByteArray, rows);
    QCOMPARE(PictureOrientation::fromExif(orientation).turned(QSize(3, 2)), shown);
    QCOMPARE(PictureOrientation::fromExif(orientation).isUpright(), rows == "abcdef");
    QCOMPARE(turned(orientation, 4), rows);
    QCOMPARE(turned(orientation, 3), rows);
}

void TestPictureOrientation::largePicturesTurnAsQtTurnsThem_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QTransform>("transform");
    // Qt's transforms turn clockwise; with the mirroring after them.
    QTest::addColumn<bool>("mirror");
    QTest::newRow("2") << 2 << QTransform().scale(-1, 1) << false;
    QTest::newRow("3") << 3 << QTransform().rotate(180) << false;
    QTest::newRow("4") << 4 << QTransform().scale(1, -1) << false;
    QTest::newRow("5") << 5 << QTransform().rotate(90) << true;
    QTest::newRow("6") << 6 << QTransform().rotate(90) << false;
    QTest::newRow("7") << 7 << QTransform().rotate(270) << true;
    QTest::newRow("8") << 8 << QTransform().rotate(270) << false;
}

void TestPictureOrientation::largePicturesTurnAsQtTurnsThem()
{
    QFETCH(int, orientation);
    QFETCH(QTransform, transform);
    QFETCH(bool, mirror);
    // Larger than a few tiles of the turn, with sides that are no multiple of them.
    for (QImage::Format format : {QImage::Format_RGBA8888, QImage::Format_RGB888}) {
        QImage source(150, 77, format);
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, qRgba(x, y, (x * 7 + y * 3) % 256, 255 - x));
        }
        QImage expected = source.transformed(transform).mirrored(mirror, false);
        const PictureOrientation turn = PictureOrientation::fromExif(orientation);
        QCOMPARE(turn.turned(source.size()), expected.size());
        const int pixelBytes = source.depth() / 8;
        QByteArray target(expected.width() * expected.height() * pixelBytes, '\0');
        turn.turn(source.constBits(), source.size(), source.bytesPerLine(), reinterpret_cast<uchar *>(target.data()),
                  expected.width() * pixelBytes, pixelBytes);
        QVERIFY(target == packed(expected));
    }
}

void TestPictureOrientation::displayMatrices_data()
{
    QTest::addColumn<QVector<int>>("matrix");
    // The EXIF orientation the matrix shows the picture as.
    QTest::addColumn<int>("orientation");
    const int one = 0x10000;
    const int w = 1 << 30;
    QTest::newRow("identity") << QVector<int>{one, 0, 0, 0, one, 0, 0, 0, w} << 1;
    // As a phone writes its portrait films: shown turned a quarter clockwise.
    QTest::newRow("a phone's portrait film") << QVector<int>{0, one, 0, -one, 0, 0, 0, 0, w} << 6;
    QTest::newRow("a quarter anticlockwise") << QVector<int>{0, -one, 0, one, 0, 0, 0, 0, w} << 8;
    QTest::newRow("half round") << QVector<int>{-one, 0, 0, 0, -one, 0, 0, 0, w} << 3;
    QTest::newRow("mirrored left to right") << QVector<int>{-one, 0, 0, 0, one, 0, 0, 0, w} << 2;
    QTest::newRow("mirrored top to bottom") << QVector<int>{one, 0, 0, 0, -one, 0, 0, 0, w} << 4;
    QTest::newRow("across the diagonal") << QVector<int>{0, one, 0, one, 0, 0, 0, 0, w} << 5;
    // A slight tilt is taken to the nearest quarter turn; scaling changes nothing.
    QTest::newRow("a quarter clockwise, tilted") << QVector<int>{9000, one, 0, -one, 9000, 0, 0, 0, w} << 6;
    QTest::newRow("identity, scaled") << QVector<int>{2 * one, 0, 0, 0, 3 * one, 0, 0, 0, w} << 1;
    QTest::newRow("empty") << QVector<int>(9, 0) << 1;
}

void TestPictureOrientation::displayMatrices()
{
    QFETCH(QVector<int>, matrix);
    QFETCH(int, orientation);
    const std::vector<int32_t> numbers(matrix.begin(), matrix.end());
    QVERIFY(PictureOrientation::fromDisplayMatrix(numbers.data()) == PictureOrientation::fromExif(orientation));
}

QUENWICK_TEST_MAIN(TestPictureOrientation)
#include "tst_pictureorientation.moc"
