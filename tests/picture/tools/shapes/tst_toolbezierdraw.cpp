/*
 * Renders filled Bezier shapes through an offscreen GL fixture and checks them pixel by pixel
 * against a CPU polygon of the same curve. initTestCase sets up one Size by Size GL surface that
 * every data row reuses. Each row appends its control points to a ToolBezier, builds the curve for
 * that size, draws the shape alone and reads back an image. Pixels whose centres lie well clear of
 * the sampled outline must be white inside and black outside, judged by odd-even containment.
 */
#include "app/app.h"
#include "beziercurves.h"
#include "gl/glfixture.h"
#include "picture/tools/shapes/toolbezier.h"
#include "picturechecks.h"
#include "testenvironment.h"

// Bezier shapes filled under Xvfb, against the curve sampled finely on the CPU.
class TestToolBezierDraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filledInsideItsCurve_data();
    void filledInsideItsCurve();

private:
    GLFixture mGL;
};

namespace {

// Side of the GL surface in pixels, and also the factor that turns unit control coordinates into
// pixels in sampled.
const int Size = 128;

// The closed curve in pixels, 256 points a segment, from the Bernstein form.
QPolygonF sampled(const Controls &controls)
{
    QPolygonF polygon;
    // The modulo wraps the last control back to the first, so the polygon closes. With four
    // controls this gives 1024 points.
    for (int a = 0; a < controls.size(); ++a) {
        const CurvePoint &from = controls.at(a);
        const CurvePoint &to = controls.at((a + 1) % controls.size());
        // t runs from 0 to 255/256 and never reaches 1, because t = 1 is the next segment's first
        // sample.
        for (int j = 0; j < 256; ++j)
            polygon.append(onSegment(from, to, j / 256.0) * Size);
    }
    return polygon;
}

} // namespace

void TestToolBezierDraw::initTestCase()
{
    // Runs once for the whole class, so every row draws into the same 128 by 128 surface.
    QVERIFY(mGL.initialise(QSize(Size, Size)));
}

void TestToolBezierDraw::filledInsideItsCurve_data()
{
    QTest::addColumn<Controls>("controls");

    // A circle of radius 0.375 from four quarter arcs.
    const double r = 0.375;
    // The usual cubic constant for a quarter circle. For r = 0.375 it gives k of about 0.2071, the
    // offset along each arc's tangent.
    const double k = 0.5522847498 * r;
    const QPointF c(0.5, 0.5);
    QTest::newRow("circle") << Controls{point(c + QPointF(r, 0), c + QPointF(r, -k), c + QPointF(r, k)),
                                        point(c + QPointF(0, r), c + QPointF(k, r), c + QPointF(-k, r)),
                                        point(c + QPointF(-r, 0), c + QPointF(-r, k), c + QPointF(-r, -k)),
                                        point(c + QPointF(0, -r), c + QPointF(-k, -r), c + QPointF(k, -r))};
    QTest::newRow("lens of two points") << Controls{point({0.75, 0.5}, {0.75, 0.75}, {0.75, 0.25}),
                                                    point({0.25, 0.5}, {0.25, 0.25}, {0.25, 0.75})};
    // Segments that cross themselves fill alternately.
    QTest::newRow("crossing loop") << Controls{point({0.125, 0.5}, {0.125, 0.125}, {0.125, 0.875}),
                                               point({0.875, 0.5}, {0.875, 0.125}, {0.875, 0.875})};
    QTest::newRow("three points") << Controls{point({0.25, 0.25}, {0.125, 0.5}, {0.5, 0.0}),
                                              point({0.75, 0.5}, {0.875, 0.125}, {0.625, 0.875}),
                                              point({0.25, 0.75}, {0.5, 0.75}, {0.0, 0.75})};
}

void TestToolBezierDraw::filledInsideItsCurve()
{
    QFETCH(Controls, controls);

    QVERIFY(mGL.makeCurrent());
    Brush brush;
    brush.setColor1(Qt::white);
    ToolBezier shape(brush);
    // Inserting at the current size appends, so the shape keeps the row's control order.
    for (const CurvePoint &c : controls)
        shape.insertControlPoint(shape.controls().size(), c);
    shape.updateCurve(QSize(Size, Size));
    const QImage image = drawAlone(mGL, shape);
    QVERIFY(!image.isNull());

    // The outline is within two pixels of the curve: pixels nearer to it may go either way.
    const QPolygonF curve = sampled(controls);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            // The skip distance is 3 pixels, one more than the two-pixel tolerance, so edge pixels
            // that could go either way are never judged.
            if (distanceToOutline(curve, centre) < 3.0)
                continue;
            // Odd-even filling matches the crossing-loop row, where the overlapping lobes fill
            // alternately.
            const bool filled = curve.containsPoint(centre, Qt::OddEvenFill);
            (filled ? inside : outside) += 1;
            const QRgb expected = filled ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            QVERIFY2(fuzzyColour(image.pixel(x, y), expected), qPrintable(pixelReport(image, x, y, expected)));
        }
    }
    // Both counts must pass 500 so that a row cannot pass by skipping nearly every pixel or by
    // testing only one side of the outline.
    QVERIFY(inside > 500);
    QVERIFY(outside > 500);
}

QUENWICK_TEST_MAIN(TestToolBezierDraw)
#include "tst_toolbezierdraw.moc"
