/*
 * Renders each ToolLine type white on black into a 64 by 32 GL framebuffer and compares every
 * pixel with a list of expected rectangles. Each data row gives the type, the width, the points in
 * picture coordinates from 0 to 1 and the bands in pixels. A pixel passes when its centre lies in
 * some band and the image there is white, or lies in none and the image is black. The fixture is
 * initialised once for the whole case and made current again in each row before the line is built,
 * redrawn and drawn.
 */
#include "app/app.h"
#include "gl/glfixture.h"
#include "picture/tools/shapes/toolline.h"
#include "picturechecks.h"
#include "testenvironment.h"

// Lines drawn under Xvfb into a framebuffer wider than high: each covers the
// pixels of its bands, the given width to each side of the centre line in
// pixels of either direction, and no others.
class TestToolLineDraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void coversItsBands_data();
    void coversItsBands();

private:
    // Offscreen GL context and framebuffer shared by every row; if initialise fails in
    // initTestCase, QtTest runs no row.
    GLFixture mGL;
};

namespace {

const int Width = 64;
const int Height = 32;

using Points = QVector<QPointF>;
using Bands = QVector<QRectF>;

// A rectangle in pixels as picture coordinates.
QRectF pixels(double left, double top, double width, double height)
{
    // Each coordinate is divided by its own axis, so pixels(16, 13, 32, 6) becomes (0.25, 0.40625,
    // 0.5, 0.1875).
    return QRectF(left / Width, top / Height, width / Width, height / Height);
}

// The centre of pixel (x, y) in picture coordinates.
QPointF centre(int x, int y)
{
    // Used both to place Pixels-type points and to test band membership, so a band whose edge is
    // on a pixel border holds exactly the pixels whose centres fall inside: a band from x 16 to 48
    // covers columns 16 to 47.
    return QPointF((x + 0.5) / Width, (y + 0.5) / Height);
}

} // namespace

void TestToolLineDraw::initTestCase()
{
    QVERIFY(mGL.initialise(QSize(Width, Height)));
}

void TestToolLineDraw::coversItsBands_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("width");
    QTest::addColumn<Points>("points");
    // The covered area as a union of rectangles.
    QTest::addColumn<Bands>("bands");

    const double w = 3.0;
    // From x 0.25 × 64 = 16 to 0.75 × 64 = 48 along row 16, so width 3 gives rows 13 to 18.
    QTest::newRow("horizontal segment") << int(ToolLine::Segments) << w << Points{{0.25, 0.5}, {0.75, 0.5}}
                                        << Bands{pixels(16, 13, 32, 6)};
    // Width 1 still covers two rows, 15 and 16, because their centres 15.5 and 16.5 lie within 16
    // ± 1.
    QTest::newRow("width 1 is two pixels thick")
        << int(ToolLine::Segments) << 1.0 << Points{{0.25, 0.5}, {0.75, 0.5}} << Bands{pixels(16, 15, 32, 2)};
    // Rays run from the first point to each later one: a vertical band at column 16 ± 3 from y 8
    // to 24 and a horizontal band at row 24 ± 3 from x 16 to 48, neither extended past its ends.
    QTest::newRow("rays up and right") << int(ToolLine::Rays) << w << Points{{0.25, 0.75}, {0.25, 0.25}, {0.75, 0.75}}
                                       << Bands{pixels(13, 8, 6, 16), pixels(16, 21, 32, 6)};
    // The mitre squares the outer corner.
    QTest::newRow("right-angle path") << int(ToolLine::Path) << w << Points{{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}}
                                      << Bands{pixels(16, 5, 35, 6), pixels(45, 5, 6, 19)};
    // The loop also joins the last point back to the first, so all four corners are mitred:
    // columns 13 to 51 for the horizontal sides and rows 5 to 27 for the vertical ones.
    QTest::newRow("closed loop") << int(ToolLine::Loop) << w
                                 << Points{{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}
                                 << Bands{pixels(13, 5, 38, 6), pixels(13, 21, 38, 6), pixels(13, 5, 6, 22),
                                          pixels(45, 5, 6, 22)};
    // Pixels lights only the pixel under each point whatever the width; centre(63, 31) checks the
    // last column and row.
    QTest::newRow("pixels") << int(ToolLine::Pixels) << w << Points{centre(3, 4), centre(40, 20), centre(63, 31)}
                            << Bands{pixels(3, 4, 1, 1), pixels(40, 20, 1, 1), pixels(63, 31, 1, 1)};
}

void TestToolLineDraw::coversItsBands()
{
    QFETCH(int, type);
    QFETCH(double, width);
    QFETCH(Points, points);
    QFETCH(Bands, bands);

    // The fixture's context has to be current before the line is built, redrawn and drawn.
    QVERIFY(mGL.makeCurrent());
    Brush brush;
    brush.setColor1(Qt::white);
    // The type travels through the data table as an int and is cast back to LineType here.
    ToolLine line(brush, ToolLine::LineType(type), width);
    for (const QPointF &p : points)
        line.addPoint(p);
    line.redraw(QSize(Width, Height));
    const QImage image = drawAlone(mGL, line);
    QVERIFY(!image.isNull());

    int covered = 0;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const bool inside = std::any_of(bands.cbegin(), bands.cend(),
                                            [&](const QRectF &band) { return band.contains(centre(x, y)); });
            covered += inside ? 1 : 0;
            const QRgb expected = inside ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            // fuzzyColour allows a tolerance; on failure pixelReport describes the pixel at (x, y)
            // against the expected colour.
            QVERIFY2(fuzzyColour(image.pixel(x, y), expected), qPrintable(pixelReport(image, x, y, expected)));
        }
    }
    // Guards against a row whose bands contain no pixel centre, which would otherwise pass on an
    // all-black image.
    QVERIFY(covered > 0);
}

QUENWICK_TEST_MAIN(TestToolLineDraw)
#include "tst_toollinedraw.moc"
