/*
 * Tests PolygonTessellator, which splits a polygon outline into triangles under the odd winding
 * rule, reports their bounds and writes them as vertex data. Per the checks below, each vertex is
 * ten floats: two for the position, then four for each of two texture units. One GL fixture, set
 * up in initTestCase, serves the rendering test. That test draws the triangles additively and
 * compares each pixel with a crossing-count reference. Other tests check that degenerate outlines
 * give zero triangles and null bounds, and that non-finite corners are refused with a warning
 * while the previous result stays. The last test checks that updateProjection carries the bounds'
 * corners onto each unit's targets.
 */
#include "picture/tools/geometry/polygontessellator.h"

#include "app/app.h"
#include "gl/glfixture.h"
#include "picture/tools/brush/brush.h"
#include "picturechecks.h"
#include "testenvironment.h"

#include <QLineF>
#include <QtMath>

Q_DECLARE_METATYPE(QPolygonF)

class TestPolygonTessellator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void trianglesAndBounds_data();
    void trianglesAndBounds();
    void pixelsCoveredOnceByOddRule_data();
    void pixelsCoveredOnceByOddRule();
    void noTrianglesForDegenerateOutlines_data();
    void noTrianglesForDegenerateOutlines();
    void projectionCarriesBoundsOntoTargets_data();
    void projectionCarriesBoundsOntoTargets();
    void cornersNotFiniteAreRefused_data();
    void cornersNotFiniteAreRefused();

private:
    // Created once in initTestCase with a Size by Size framebuffer and reused by every rendering
    // test.
    GLFixture mGL;
};

namespace {

// Also sets the edge margin in the pixel test: one pixel is 1/64 of the unit square.
const int Size = 64;

QPolygonF star()
{
    // A five-pointed star drawn in one stroke: every second point of a pentagon.
    QPolygonF points;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144 degrees visit every second vertex of a pentagon, so the edges cross.
        // Starting at -90 degrees puts the first point at the smallest y.
        const double angle = -M_PI / 2 + i * 4 * M_PI / 5;
        points << QPointF(0.5 + 0.45 * std::cos(angle), 0.5 + 0.45 * std::sin(angle));
    }
    return points;
}

// Odd winding rule by counting crossings of a ray going right from p.
bool insideOdd(const QPolygonF &outline, const QPointF &p)
{
    bool inside = false;
    for (int i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const QPointF &a = outline.at(i);
        const QPointF &b = outline.at(j);
        // The edge counts only if it straddles the horizontal line through p. Because one end is
        // compared with > and the other is not, a vertex lying on that line is counted for just
        // one of its two edges.
        if ((a.y() > p.y()) != (b.y() > p.y())) {
            // This is where the edge meets the line through p; the straddle test guarantees a.y
            // differs from b.y, so the division is never by zero.
            const double x = a.x() + (p.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
            if (p.x() < x)
                inside = !inside;
        }
    }
    return inside;
}

// One table serves two tests. For simple outlines the triangle count is the corner count minus
// two: 4, 6, 6 and 5 corners give 2, 4, 4 and 3.
void outlines()
{
    QTest::addColumn<QPolygonF>("outline");
    QTest::addColumn<int>("triangles");
    QTest::addColumn<QRectF>("bounds");

    QTest::newRow("convex square") << QPolygonF({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}) << 2
                                   << QRectF(0.1, 0.1, 0.8, 0.8);
    QTest::newRow("convex hexagon") << QPolygonF(
        {{0.3, 0.1}, {0.7, 0.1}, {0.9, 0.5}, {0.7, 0.9}, {0.3, 0.9}, {0.1, 0.5}})
                                    << 4 << QRectF(0.1, 0.1, 0.8, 0.8);
    QTest::newRow("concave L") << QPolygonF({{0.1, 0.1}, {0.4, 0.1}, {0.4, 0.6}, {0.9, 0.6}, {0.9, 0.9}, {0.1, 0.9}})
                               << 4 << QRectF(0.1, 0.1, 0.8, 0.8);
    QTest::newRow("concave arrow, clockwise")
        << QPolygonF({{0.1, 0.1}, {0.1, 0.9}, {0.5, 0.5}, {0.9, 0.9}, {0.9, 0.1}}) << 3 << QRectF(0.1, 0.1, 0.8, 0.8);
    // The crossing of a bow tie is a vertex GLU makes through the combine callback.
    QTest::newRow("self-intersecting bow tie")
        << QPolygonF({{0.1, 0.1}, {0.9, 0.9}, {0.9, 0.1}, {0.1, 0.9}}) << 2 << QRectF(0.1, 0.1, 0.8, 0.8);
    // The odd rule leaves the twice-wound centre of a star empty: five points remain.
    const QPolygonF points = star();
    QTest::newRow("self-intersecting star") << points << 5 << points.boundingRect();
}

} // namespace

void TestPolygonTessellator::initTestCase()
{
    // A failure in initTestCase stops every test in the class, so no rendering check runs without
    // a context.
    QVERIFY(mGL.initialise(QSize(Size, Size)));
}

void TestPolygonTessellator::trianglesAndBounds_data()
{
    outlines();
}

void TestPolygonTessellator::trianglesAndBounds()
{
    QFETCH(QPolygonF, outline);
    QFETCH(int, triangles);
    QFETCH(QRectF, bounds);

    PolygonTessellator tessellator;
    QVERIFY(tessellator.tessellate(outline));
    QCOMPARE(tessellator.triangleCount(), triangles);
    // triangles() holds three points per triangle, with no shared indices.
    QCOMPARE(tessellator.triangles().size(), 3 * triangles);
    QCOMPARE(tessellator.bounds(), bounds);
}

void TestPolygonTessellator::pixelsCoveredOnceByOddRule_data()
{
    outlines();
}

void TestPolygonTessellator::pixelsCoveredOnceByOddRule()
{
    QFETCH(QPolygonF, outline);

    PolygonTessellator tessellator;
    QVERIFY(tessellator.tessellate(outline));
    QVector<float> vertices;
    tessellator.writeVertices(vertices);

    // Each triangle adds a quarter of white, so a pixel covered twice would
    // show half and a gap would show black.
    QVERIFY(mGL.makeCurrent());
    QOpenGLFunctions_2_1 *gl = mGL.functions();
    mGL.beginDrawing();
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glEnable(GL_BLEND);
    // With GL_ONE, GL_ONE each covering triangle adds its colour. A quarter of 255 rounds to 64,
    // so one cover gives 64, two give 128 and none leaves 0.
    gl->glBlendFunc(GL_ONE, GL_ONE);
    // Alpha 0 keeps the cleared alpha of 1, so every expected colour has alpha 255.
    gl->glColor4f(0.25f, 0.25f, 0.25f, 0.0f);
    gl->glEnableClientState(GL_VERTEX_ARRAY);
    // The stride skips a whole ten-float vertex; only the two position floats are read.
    gl->glVertexPointer(2, GL_FLOAT, 10 * sizeof(float), vertices.constData());
    // The vertex count is the float count divided by ten.
    gl->glDrawArrays(GL_TRIANGLES, 0, vertices.size() / 10);
    gl->glDisableClientState(GL_VERTEX_ARRAY);
    gl->glDisable(GL_BLEND);
    const QImage image = mGL.readPixels();
    // The framebuffer is released while the context is still current, before doneCurrent.
    mGL.framebuffer()->release();
    mGL.doneCurrent();

    int insideCount = 0;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            // The unit square spans the whole framebuffer, so pixel (x, y) samples the outline at
            // its centre, ((x + 0.5)/64, (y + 0.5)/64).
            const QPointF centre((x + 0.5) / Size, (y + 0.5) / Size);
            // Pixels on an edge may go either way.
            if (distanceToOutline(outline, centre) < 1.0 / Size)
                continue;
            const bool inside = insideOdd(outline, centre);
            insideCount += inside;
            const QRgb expected = inside ? qRgba(64, 64, 64, 255) : qRgba(0, 0, 0, 255);
            if (!fuzzyColour(image.pixel(x, y), expected))
                QFAIL(qPrintable(pixelReport(image, x, y, expected)));
        }
    }
    // The count makes sure enough interior pixels were compared, so a passing run cannot rest on
    // an image that is almost all outside.
    QVERIFY(insideCount > 100);
}

void TestPolygonTessellator::noTrianglesForDegenerateOutlines_data()
{
    QTest::addColumn<QPolygonF>("outline");
    QTest::newRow("empty") << QPolygonF();
    QTest::newRow("one point") << QPolygonF({QPointF(0.5, 0.5)});
    QTest::newRow("two points") << QPolygonF(QVector<QPointF>{{0.1, 0.1}, {0.9, 0.9}});
    QTest::newRow("collinear") << QPolygonF({{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.9}, {0.3, 0.3}});
}

void TestPolygonTessellator::noTrianglesForDegenerateOutlines()
{
    QFETCH(QPolygonF, outline);

    PolygonTessellator tessellator;
    // A real triangle is tessellated first, so the degenerate call must clear an earlier result
    // rather than find empty state.
    QVERIFY(tessellator.tessellate(QPolygonF({{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}})));
    QCOMPARE(tessellator.triangleCount(), 1);
    QVERIFY(tessellator.tessellate(outline));
    QCOMPARE(tessellator.triangleCount(), 0);
    QVERIFY(tessellator.bounds().isNull());
    // The list is filled in advance, so this checks that writeVertices replaces the contents
    // instead of appending.
    QVector<float> vertices{1, 2, 3};
    tessellator.writeVertices(vertices);
    QVERIFY(vertices.isEmpty());
}

void TestPolygonTessellator::cornersNotFiniteAreRefused_data()
{
    QTest::addColumn<QPolygonF>("outline");
    QTest::newRow("NaN x") << QPolygonF({{0.2, 0.2}, {qQNaN(), 0.2}, {0.5, 0.9}});
    QTest::newRow("NaN y, a square") << QPolygonF({{0.1, 0.1}, {0.9, 0.1}, {0.9, qQNaN()}, {0.1, 0.9}});
    QTest::newRow("infinite") << QPolygonF({{0.2, 0.2}, {0.8, 0.2}, {0.5, qInf()}});
    QTest::newRow("minus infinity") << QPolygonF({{-qInf(), 0.2}, {0.8, 0.2}, {0.5, 0.5}, {0.1, 0.7}});
}

void TestPolygonTessellator::cornersNotFiniteAreRefused()
{
    QFETCH(QPolygonF, outline);

    PolygonTessellator tessellator;
    QVERIFY(tessellator.tessellate(QPolygonF({{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}})));
    const QVector<QPointF> triangles = tessellator.triangles();
    // QtTest fails the test if this exact warning is not emitted.
    QTest::ignoreMessage(QtWarningMsg, "Polygon outline with a corner that is not a finite number is not tessellated");
    QVERIFY(!tessellator.tessellate(outline));
    // The previous triangles and bounds stay.
    QCOMPARE(tessellator.triangles(), triangles);
    // These are the bounds of the first triangle, x and y both from 0.1 to 0.9, so the refused
    // call changed nothing.
    QCOMPARE(tessellator.bounds(), QRectF(0.1, 0.1, 0.8, 0.8));
}

void TestPolygonTessellator::projectionCarriesBoundsOntoTargets_data()
{
    QTest::addColumn<QPolygonF>("outline");
    QTest::addColumn<QList<QPointF>>("mapping");
    QTest::addColumn<double>("scale0");
    // Where the corners top-left, top-right, bottom-left, bottom-right of the
    // bounds land on each unit.
    QTest::addColumn<QList<QPointF>>("image");
    QTest::addColumn<QList<QPointF>>("texture");

    // Mapping and expected lists are in the order top-left, top-right, bottom-left, bottom-right,
    // not in the outline's ring order.
    const QList<QPointF> square{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    QTest::newRow("unit square, plain brush")
        << QPolygonF({{0, 0}, {1, 0}, {1, 1}, {0, 1}}) << square << 1.0 << square << square;
    const QList<QPointF> bent{{0.125, 0.25}, {1, 0}, {0, 1}, {0.75, 0.75}};
    // Per the expected values, unit 0 carries the bounds onto the unit square transformed by the
    // brush's matrix 0 (here scaled by 2), and unit 1 carries them onto the mapping points.
    QTest::newRow("rectangle, bent mapping, scaled brush image")
        << QPolygonF({{0.25, 0.125}, {0.75, 0.125}, {0.75, 0.875}, {0.25, 0.875}}) << bent << 2.0
        << QList<QPointF>{{0, 0}, {2, 0}, {0, 2}, {2, 2}} << bent;
}

void TestPolygonTessellator::projectionCarriesBoundsOntoTargets()
{
    QFETCH(QPolygonF, outline);
    QFETCH(QList<QPointF>, mapping);
    QFETCH(double, scale0);
    QFETCH(QList<QPointF>, image);
    QFETCH(QList<QPointF>, texture);

    Brush brush;
    QMatrix4x4 matrix0;
    matrix0.scale(float(scale0));
    brush.setTexMat0(matrix0);
    PolygonTessellator tessellator;
    QVERIFY(tessellator.tessellate(outline));
    tessellator.updateProjection(brush, mapping, QSize(640, 480));
    QVector<float> vertices;
    tessellator.writeVertices(vertices);
    // A rectangle gives 2 triangles of 3 vertices with 10 floats each: 60 floats.
    QCOMPARE(vertices.size(), 6 * 10);

    const QRectF bounds = tessellator.bounds();
    const QList<QPointF> corners{bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()};
    for (int i = 0; i < 6; ++i) {
        const float *v = vertices.constData() + 10 * i;
        const QPointF position(v[0], v[1]);
        QCOMPARE(position, tessellator.triangles().at(i));
        // Exact matching works because 0.25, 0.125, 0.75 and 0.875 survive the trip through float
        // unchanged, so each position equals one bounds corner.
        const int corner = corners.indexOf(position);
        QVERIFY(corner >= 0);
        // The z of both units is 0; v[5] and v[9] are the divisors for units 0 and 1.
        QCOMPARE(v[4], 0.0f);
        QCOMPARE(v[8], 0.0f);
        QVERIFY(qAbs(v[2] / v[5] - image.at(corner).x()) < 1e-5);
        QVERIFY(qAbs(v[3] / v[5] - image.at(corner).y()) < 1e-5);
        QVERIFY(qAbs(v[6] / v[9] - texture.at(corner).x()) < 1e-5);
        QVERIFY(qAbs(v[7] / v[9] - texture.at(corner).y()) < 1e-5);
    }
}

QUENWICK_TEST_MAIN(TestPolygonTessellator)
#include "tst_polygontessellator.moc"
