#include "app/app.h"
#include "gl/glfixture.h"
#include "globaltime.h"
#include "inputfeeder.h"
#include "media/orientedphoto.h"
#include "media/testmedia.h"
#include "media/texturetiles.h"
#include "picture/render/graphicsviewport.h"
#include "picturechecks.h"
#include "testenvironment.h"
#include "textures/texture.h"
#include "warninglog.h"

// A phone's portrait film (H.264 and AAC in QuickTime, its display matrix
// turning the picture a quarter) and JPEG photos in each EXIF orientation,
// added in the Textures dock: the tile and a quad over the whole output show
// the picture upright, sized as it is shown, a film's later pictures too.
// Pictures of four coloured quadrants tell each turn and mirroring apart.
class TestUprightMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shownUpright_data();
    void shownUpright();

private:
    QString makeFilm(const QString &rotate);
    QString makePhoto(int orientation);

    GLFixture mGL;
    GraphicsViewport mViewport;
    TestMedia mMedia;
};

namespace {

const int Size = 64;
// The stored picture: 64 by 32, its quadrants in these colours, in reading
// order, for its first second and for the second after.
const QSize Stored(64, 32);
const char *const Colours[2][4] = {{"red", "lime", "blue", "white"}, {"yellow", "magenta", "cyan", "black"}};

// The ffmpeg filter that paints the stored picture, for two seconds.
QString filmPictures()
{
    QString filter = QStringLiteral("color=c=%1:s=64x32:r=10:d=2").arg(Colours[0][0]);
    for (int second = 0; second < 2; ++second) {
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            filter += QStringLiteral(",drawbox=x=%1:y=%2:w=32:h=16:color=%3:t=fill:enable='%4'")
                          .arg(quadrant % 2 * 32)
                          .arg(quadrant / 2 * 16)
                          .arg(Colours[second][quadrant])
                          .arg(second == 0 ? "lt(t,1)" : "gte(t,1)");
        }
    }
    return filter;
}

QRgb colour(int second, int quadrant)
{
    return QColor(QLatin1String(Colours[second][quadrant])).rgb();
}

// The colours at the centres of an image's quadrants, within a tolerance:
// the stored quadrants the picture shows there, in reading order, as given.
bool showsQuadrants(const QImage &image, int second, const QVector<int> &shown, QString *report)
{
    for (int i = 0; i < 4; ++i) {
        const int x = (2 * (i % 2) + 1) * image.width() / 4;
        const int y = (2 * (i / 2) + 1) * image.height() / 4;
        const QRgb expected = colour(second, shown.at(i));
        if (!fuzzyColour(image.pixel(x, y), expected, 12)) {
            *report = pixelReport(image, x, y, expected);
            return false;
        }
    }
    return true;
}

} // namespace

void TestUprightMedia::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    mViewport.setRect(0, 0, Size, Size);
    QVERIFY(mGL.initialise(QSize(Size, Size)));
    App::instance()->initialiseOpenGL(nullptr);
    QVERIFY(App::instance()->openGLInitialised());
}

QString TestUprightMedia::makeFilm(const QString &rotate)
{
    const QString film = mMedia.make(QStringLiteral("recorded.mov"),
                                     {"-f", "lavfi", "-i", filmPictures(), "-f", "lavfi", "-i", "sine=d=2", "-c:v",
                                      "libx264", "-pix_fmt", "yuv420p", "-qp", "0", "-c:a", "aac", "-shortest"});
    if (film.isEmpty() || rotate.isEmpty())
        return film;
    // FFmpeg 5.1 writes the "rotate" tag into the track's display matrix.
    return mMedia.make(QStringLiteral("turned%1.mov").arg(rotate),
                       {"-i", film, "-c", "copy", "-metadata:s:v", "rotate=" + rotate});
}

QString TestUprightMedia::makePhoto(int orientation)
{
    // Written by Qt: FFmpeg's own JPEGs of plain colours end in a way its
    // decoder warns of.
    const QRgb colours[4] = {colour(0, 0), colour(0, 1), colour(0, 2), colour(0, 3)};
    const QByteArray photo = orientedPhoto(quadrantPicture(Stored, colours), orientation);
    return photo.isEmpty() ? QString() : mMedia.write(QStringLiteral("photo%1.jpg").arg(orientation), photo);
}

void TestUprightMedia::shownUpright_data()
{
    QTest::addColumn<bool>("film");
    // The film's "rotate" tag, or the photo's EXIF orientation (0: none).
    QTest::addColumn<QString>("rotate");
    QTest::addColumn<int>("orientation");
    // The stored quadrants shown top left, top right, bottom left, bottom
    // right (0 to 3 in reading order), as FFmpeg's tools show the films
    // and the EXIF standard places the photos.
    QTest::addColumn<QVector<int>>("shown");
    QTest::addColumn<bool>("sidesSwapped");
    const QVector<int> upright{0, 1, 2, 3};
    const QVector<int> clockwise{2, 0, 3, 1};
    const QVector<int> anticlockwise{1, 3, 0, 2};
    const QVector<int> halfRound{3, 2, 1, 0};
    QTest::newRow("film as recorded") << true << QString() << 0 << upright << false;
    // The display matrix of a phone held upright: a quarter turn clockwise.
    QTest::newRow("phone's portrait film") << true << "270" << 0 << clockwise << true;
    QTest::newRow("film turned a quarter anticlockwise") << true << "90" << 0 << anticlockwise << true;
    QTest::newRow("film turned half round") << true << "180" << 0 << halfRound << false;
    QTest::newRow("photo without EXIF") << false << QString() << 0 << upright << false;
    QTest::newRow("photo, orientation 1") << false << QString() << 1 << upright << false;
    QTest::newRow("photo, orientation 2") << false << QString() << 2 << QVector<int>{1, 0, 3, 2} << false;
    QTest::newRow("photo, orientation 3") << false << QString() << 3 << halfRound << false;
    QTest::newRow("photo, orientation 4") << false << QString() << 4 << QVector<int>{2, 3, 0, 1} << false;
    QTest::newRow("photo, orientation 5") << false << QString() << 5 << QVector<int>{0, 2, 1, 3} << true;
    QTest::newRow("photo, orientation 6") << false << QString() << 6 << clockwise << true;
    QTest::newRow("photo, orientation 7") << false << QString() << 7 << QVector<int>{3, 1, 2, 0} << true;
    QTest::newRow("photo, orientation 8") << false << QString() << 8 << anticlockwise << true;
}

void TestUprightMedia::shownUpright()
{
    QFETCH(bool, film);
    QFETCH(QString, rotate);
    QFETCH(int, orientation);
    QFETCH(QVector<int>, shown);
    QFETCH(bool, sidesSwapped);
    const QString file = film ? makeFilm(rotate) : makePhoto(orientation);
    QVERIFY(!file.isEmpty());
    const WarningLog log;
    setGlobalTime(0);

    // Added as the user adds a file: the thread pool opens it and makes the tile's picture.
    TextureWidget panel;
    auto *tile = opened(panel.loadTexture(file));
    pick(panel, tile);
    const QSharedPointer<Texture> texture = tile->texture();
    QVERIFY(texture);
    QCOMPARE(texture->isAnimated(), film);
    const QSize size = sidesSwapped ? Stored.transposed() : Stored;
    QCOMPARE(texture->imageSize(), size);
    QCOMPARE(tile->sourceSize(), size);
    const QImage thumbnail = tile->thumbnailImage();
    QCOMPARE(thumbnail.height() > thumbnail.width(), sidesSwapped);
    QString report;
    QVERIFY2(showsQuadrants(thumbnail, 0, shown, &report), qPrintable("tile: " + report));

    // Laid over the whole output by a quad.
    Brush brush;
    brush.setTexture1(texture);
    brush.setTexMapMode1(TexMapMode::Stretch);
    QVERIFY(mGL.makeCurrent());
    const QSharedPointer<Tool> quad = draggedShape("quad", brush, QPointF(0.001, 0.001), QPointF(1, 1), &mViewport);
    quad->redraw(QSize(Size, Size));
    QImage drawn = drawAlone(mGL, *quad);
    QVERIFY(!drawn.isNull());
    QVERIFY2(showsQuadrants(drawn, 0, shown, &report), qPrintable("quad: " + report));
    if (film) {
        // The pictures the film's reader decodes ahead come upright as well:
        // playing from 0, a second and a half on.
        texture->addUse(1);
        tickTexture(*texture, 0);
        const bool later = waitUntil([&]() {
            tickTexture(*texture, 1500);
            drawn = drawAlone(mGL, *quad);
            return showsQuadrants(drawn, 1, shown, &report);
        });
        texture->addUse(-1);
        QVERIFY2(later, qPrintable("quad, a second and a half on: " + report));
    }
    QVERIFY2(log.warnings().isEmpty(), qPrintable(log.warnings().join('\n')));
}

QUENWICK_TEST_MAIN(TestUprightMedia)
#include "tst_uprightmedia.moc"
