// GIF decoding and frame composition, with files written at test time: by
// giflib's encoder, or byte by byte where the file is malformed.

#include "filebytes.h"
#include "media/gifbytes.h"
#include "textures/images/gifanimation.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

// Each *_data slot fills the rows that the test slot of the same name fetches, and the run needs
// no application object.
class TestGifAnimation : public QObject
{
    Q_OBJECT

private slots:
    void frameTiming_data();
    void frameTiming();
    void composition_data();
    void composition();
    void failedLoad_data();
    void failedLoad();
    void nonAsciiName();
    void memoryBudget_data();
    void memoryBudget();
};

namespace {

const int maximumSide = 64;
const QRgb red = qRgb(255, 0, 0);
const QRgb green = qRgb(0, 255, 0);
const QRgb blue = qRgb(0, 0, 255);
const QRgb white = qRgb(255, 255, 255);

// The bytes are copied because QBuffer needs a writable array; a failed load only warns and hands
// back the empty animation, so the caller's checks fail on the frames and not here, and no memory
// limit is passed.
GifAnimation loaded(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    GifAnimation animation;
    QString why;
    if (!animation.load(buffer, maximumSide, why))
        qWarning() << "load failed:" << why;
    return animation;
}

// Each frame built here waits 10, with no transparent index and disposal 0 unless the caller says
// otherwise.
GifFrameLayout frame(const QRect &rect, const QByteArray &indices, int transparent = -1, int disposal = 0)
{
    GifFrameLayout layout;
    layout.rect = rect;
    layout.indices = indices;
    layout.transparent = transparent;
    layout.disposal = disposal;
    layout.delay = 10;
    return layout;
}

// Rows are read top to bottom, each left to right, so a 2 x 2 image lists (0,0), (1,0), (0,1),
// (1,1).
QVector<QRgb> pixels(const QImage &image)
{
    QVector<QRgb> values;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            values.append(image.pixel(x, y));
    return values;
}

} // namespace

void TestGifAnimation::frameTiming_data()
{
    QTest::addColumn<QVector<int>>("delays");
    QTest::addColumn<QVector<qint64>>("elapsed");
    QTest::addColumn<QVector<int>>("expected");
    QTest::newRow("10, 20, 10") << QVector<int>{10, 20, 10} << QVector<qint64>{0, 99, 100, 299, 300, 399, 400, 500, 800}
                                << QVector<int>{0, 0, 1, 1, 2, 2, 0, 1, 0};
    // A zero delay among frames that have delays is never shown, so every time lands on frame 1.
    QTest::newRow("0, 50") << QVector<int>{0, 50} << QVector<qint64>{0, 1, 499, 500, 10000}
                           << QVector<int>{1, 1, 1, 1, 1};
    // When every delay is 0, each frame is held for 100 ms: 1000 ms is 100 into the 300 ms loop
    // and shows frame 1.
    QTest::newRow("all 0") << QVector<int>{0, 0, 0} << QVector<qint64>{0, 99, 100, 250, 300, 1000}
                           << QVector<int>{0, 0, 1, 2, 0, 1};
    // Frames without a control block time like all-zero delays, and 200 ms wraps to the start of
    // the 200 ms loop.
    QTest::newRow("no control blocks") << QVector<int>{-1, -1} << QVector<qint64>{0, 100, 200} << QVector<int>{0, 1, 0};
}

void TestGifAnimation::frameTiming()
{
    QFETCH(QVector<int>, delays);
    QFETCH(QVector<qint64>, elapsed);
    QFETCH(QVector<int>, expected);
    const GifAnimation animation = loaded(gifBytes(solidFramesGif(QSize(2, 2), {red, green, blue, white}, delays)));
    QCOMPARE(animation.frames().size(), delays.size());
    for (int i = 0; i < delays.size(); ++i)
        QCOMPARE(animation.delays()[i], qMax(0, delays[i]));
    for (int i = 0; i < elapsed.size(); ++i)
        QVERIFY2(animation.frameAt(elapsed[i]) == expected[i],
                 qPrintable(QStringLiteral("%1 ms: frame %2").arg(elapsed[i]).arg(animation.frameAt(elapsed[i]))));
}

void TestGifAnimation::composition_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<QRgb>>("lastFrame");

    // Frame 0 paints the 2 x 1 screen red; frame 1 paints green and a
    // transparent pixel (index 3).
    GifLayout layout;
    layout.screen = QSize(2, 1);
    layout.map = {red, green, blue, white};
    layout.background = 2;
    layout.frames = {frame(QRect(0, 0, 2, 1), QByteArray("\0\0", 2)),
                     frame(QRect(0, 0, 2, 1), QByteArray("\1\3", 2), 3, 1)};
    // Disposal 1 keeps frame 0 under the transparent pixel, so it stays red.
    QTest::newRow("transparent, disposal 1") << gifBytes(layout) << QVector<QRgb>{green, red};
    layout.frames[1].disposal = 2;
    // With disposal 2, the transparent pixel comes out as the background colour, index 2 (blue),
    // with zero alpha instead of frame 0's red.
    QTest::newRow("transparent, disposal 2") << gifBytes(layout) << QVector<QRgb>{green, qRgba(0, 0, 255, 0)};
    layout.frames[1].map = {white, blue};
    layout.frames[1].indices = QByteArray("\0\1", 2);
    layout.frames[1].transparent = -1;
    // Indices 0 and 1 are now read from the frame's own map, giving white and blue instead of the
    // global red and green.
    QTest::newRow("own colour map") << gifBytes(layout) << QVector<QRgb>{white, blue};

    GifLayout noMap;
    noMap.screen = QSize(2, 1);
    noMap.frames = {frame(QRect(0, 0, 2, 1), QByteArray("\0\1", 2))};
    // Without any colour map, both pixels come out as 0, transparent black.
    QTest::newRow("no colour map") << literalGifBytes(noMap) << QVector<QRgb>{0, 0};

    GifLayout pastMap;
    pastMap.screen = QSize(2, 1);
    pastMap.map = {red, green};
    pastMap.frames = {frame(QRect(0, 0, 2, 1), QByteArray("\1\5", 2))};
    // Index 1 finds green, and index 5 falls past the two-entry map and gives 0.
    QTest::newRow("index past the map") << literalGifBytes(pastMap) << QVector<QRgb>{green, 0};

    GifLayout offScreen;
    offScreen.screen = QSize(2, 2);
    offScreen.map = {red, green};
    offScreen.frames = {frame(QRect(1, 1, 2, 2), QByteArray("\1\1\1\1", 4)),
                        frame(QRect(300, 200, 1, 1), QByteArray("\0", 1))};
    // Only the top-left pixel of the first frame lands on the 2 x 2 screen, at (1, 1); the frame
    // at (300, 200) lies wholly outside and changes nothing.
    QTest::newRow("frames off screen") << literalGifBytes(offScreen) << QVector<QRgb>{0, 0, 0, green};

    // Ten rows of one pixel, each row's colour its number modulo 4.
    GifLayout interlaced;
    interlaced.screen = QSize(1, 10);
    interlaced.map = {red, green, blue, white};
    interlaced.frames = {frame(QRect(0, 0, 1, 10), QByteArray("\0\1\2\3\0\1\2\3\0\1", 10))};
    interlaced.frames[0].interlaced = true;
    // The encoder stores the rows in interlaced order, so they come out in this natural order only
    // if the decoder puts them back.
    QTest::newRow("interlaced") << gifBytes(interlaced)
                                << QVector<QRgb>{red, green, blue, white, red, green, blue, white, red, green};
}

void TestGifAnimation::composition()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<QRgb>, lastFrame);
    const GifAnimation animation = loaded(bytes);
    QVERIFY(!animation.frames().isEmpty());
    const QImage image = animation.frames().last();
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    QCOMPARE(image.size(), animation.screenSize());
    QCOMPARE(pixels(image), lastFrame);
}

void TestGifAnimation::failedLoad_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = gifBytes(solidFramesGif(QSize(4, 4), {red, green}, {10, 10}));
    GifLayout noFrame;
    noFrame.screen = QSize(4, 4);
    noFrame.map = {red, green};
    GifLayout zeroScreen = solidFramesGif(QSize(4, 4), {red, green}, {10});
    zeroScreen.screen = QSize(0, 4);
    QTest::newRow("not a GIF") << QByteArray("hello, world");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << good.left(good.size() / 2);
    QTest::newRow("no frame") << literalGifBytes(noFrame);
    // Screen width 0 must fail.
    QTest::newRow("screen width 0") << literalGifBytes(zeroScreen);
    QTest::newRow("screen above maximum")
        << gifBytes(solidFramesGif(QSize(maximumSide + 1, 1), {red, green}, {10, 10}));
    GifLayout wideFrame = solidFramesGif(QSize(4, 4), {red, green}, {10});
    // The screen is 4 x 4 and within the limit, so only the frame's own width of 65 can make this
    // load fail.
    wideFrame.frames[0].rect = QRect(0, 0, maximumSide + 1, 1);
    wideFrame.frames[0].indices = QByteArray(maximumSide + 1, '\1');
    QTest::newRow("frame above maximum") << literalGifBytes(wideFrame);
}

void TestGifAnimation::failedLoad()
{
    QFETCH(QByteArray, bytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    GifAnimation animation;
    QString why;
    // A failed load must give its reason and leave both the frames and the screen size empty.
    QVERIFY(!animation.load(buffer, maximumSide, why));
    QVERIFY(!why.isEmpty());
    QVERIFY(animation.frames().isEmpty());
    QVERIFY(animation.screenSize().isEmpty());
}

void TestGifAnimation::memoryBudget_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<bool>("loads");
    // Three composed frames of 8 x 4 pixels take 3 x 128 bytes; the library
    // tile's 50 x 25 picture of one takes a converted copy of it (128) and
    // the tile twice (2 x 5,000).
    QTest::newRow("just enough") << qint64(10512) << true;
    // The parts above sum to 384 + 128 + 10,000 = 10,512 bytes, so one byte less must reject the
    // whole file rather than keep some of its frames.
    QTest::newRow("one byte short") << qint64(10511) << false;
}

void TestGifAnimation::memoryBudget()
{
    QFETCH(qint64, budget);
    QFETCH(bool, loads);
    QByteArray bytes = gifBytes(solidFramesGif(QSize(8, 4), {red, green, blue, white}, {10, 10, 10}));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    GifAnimation animation;
    QString why;
    QCOMPARE(animation.load(buffer, maximumSide, why, budget), loads);
    QCOMPARE(animation.frames().size(), loads ? 3 : 0);
    // The reason starts with the frame count and size, so a user can see which file was too large.
    if (!loads)
        QVERIFY2(why.startsWith("its 3 frames of 8 x 4 would take"), qPrintable(why));
}

void TestGifAnimation::nonAsciiName()
{
    QTemporaryDir dir;
    // Loading by file name must cope with non-ASCII characters in the path.
    const QString fileName = dir.filePath(QStringLiteral("Brücke – 夜.gif"));
    QVERIFY(writeFileBytes(fileName, gifBytes(solidFramesGif(QSize(3, 2), {red, green}, {10, 10}))));
    GifAnimation animation;
    QString why;
    QVERIFY2(animation.load(fileName, maximumSide, why), qPrintable(why));
    QCOMPARE(animation.frames().size(), 2);
    // (2, 1) is the bottom-right pixel of the 3 x 2 screen, which frame 1 paints green.
    QCOMPARE(animation.frames()[1].pixel(2, 1), green);
}

QTEST_APPLESS_MAIN(TestGifAnimation)
#include "tst_gifanimation.moc"
