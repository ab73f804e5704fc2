/*
 * Tests CurveFlattener, which turns a cubic Bézier curve into a list of samples, each with a
 * parameter t, a point and the curve's derivative at that t. The list is built by the point
 * constructor, or by init after default construction. It is read whole through samples() or one
 * sample at a time through nextSample, whose read position init resets. The checks cover a curve
 * shrunk to one point, straight curves, exact end derivatives, a half-unit bound from curve to
 * polyline, non-finite input and the order of reading.
 */
#include "beziercurves.h"
#include "picture/tools/geometry/curveflattener.h"
#include "picturechecks.h"

#include <QElapsedTimer>
#include <QPolygonF>
#include <QtTest>

#include <cmath>
#include <limits>

using Curve = QPolygonF; // the four control points

class TestCurveFlattener : public QObject
{
    Q_OBJECT

private slots:
    void equalPointsGiveFirstThirdAndLast();
    void straightCurveGivesItsEnds_data();
    void straightCurveGivesItsEnds();
    void derivativesAtTheEnds_data();
    void derivativesAtTheEnds();
    void curveStaysWithinHalfAUnit_data();
    void curveStaysWithinHalfAUnit();
    void nonFiniteCurveGivesItsEnds_data();
    void nonFiniteCurveGivesItsEnds();
    void readingWalksTheList();
    void initStartsAfresh();
};

namespace {

// Takes a Curve's four control points in order, so each row must hold exactly four.
CurveFlattener flatten(const Curve &c)
{
    return CurveFlattener(c[0], c[1], c[2], c[3]);
}

void addCurveColumn()
{
    QTest::addColumn<Curve>("curve");
}

} // namespace

void TestCurveFlattener::equalPointsGiveFirstThirdAndLast()
{
    // All four points are equal, so the curve is a single point, yet the list still holds t of 0,
    // 0.5 and 1, all with zero derivatives.
    const QPointF p(3.5, -2);
    CurveFlattener f(p, p, p, p);
    const QVector<CurveSample> &s = f.samples();
    QCOMPARE(s.size(), 3);
    QCOMPARE(s[0].t, 0.0);
    QCOMPARE(s[1].t, 0.5);
    QCOMPARE(s[2].t, 1.0);
    for (const CurveSample &sample : s) {
        QCOMPARE(sample.x, 3.5);
        QCOMPARE(sample.y, -2.0);
        QCOMPARE(sample.dx, 0.0);
        QCOMPARE(sample.dy, 0.0);
    }
}

void TestCurveFlattener::straightCurveGivesItsEnds_data()
{
    addCurveColumn();
    // In every row both control points lie on the line between the ends, so the curve never leaves
    // that segment and the two end samples cover it.
    QTest::newRow("horizontal") << Curve({QPointF(0, 0), QPointF(10, 0), QPointF(90, 0), QPointF(100, 0)});
    QTest::newRow("diagonal") << Curve({QPointF(0, 0), QPointF(30, 30), QPointF(60, 60), QPointF(100, 100)});
    QTest::newRow("backwards") << Curve({QPointF(500, 7), QPointF(400, 7), QPointF(450, 7), QPointF(-20, 7)});
    QTest::newRow("long vertical") << Curve({QPointF(1, 0), QPointF(1, 9000), QPointF(1, 1), QPointF(1, 10000)});
}

void TestCurveFlattener::straightCurveGivesItsEnds()
{
    QFETCH(Curve, curve);
    const QVector<CurveSample> s = flatten(curve).samples();
    QCOMPARE(s.size(), 2);
    QCOMPARE(QPointF(s[0].x, s[0].y), curve[0]);
    QCOMPARE(s[0].t, 0.0);
    QCOMPARE(QPointF(s[1].x, s[1].y), curve[3]);
    QCOMPARE(s[1].t, 1.0);
}

void TestCurveFlattener::derivativesAtTheEnds_data()
{
    addCurveColumn();
    QTest::newRow("arch") << Curve({QPointF(0, 0), QPointF(20, 80), QPointF(80, 80), QPointF(100, 0)});
    QTest::newRow("s-curve") << Curve({QPointF(0, 0), QPointF(100, 0), QPointF(0, 100), QPointF(100, 100)});
    QTest::newRow("loop") << Curve({QPointF(0, 0), QPointF(200, 100), QPointF(-100, 100), QPointF(100, 0)});
    QTest::newRow("straight") << Curve({QPointF(0, 0), QPointF(10, 0), QPointF(90, 0), QPointF(100, 0)});
}

void TestCurveFlattener::derivativesAtTheEnds()
{
    QFETCH(Curve, curve);
    const QVector<CurveSample> s = flatten(curve).samples();
    // B'(0) = 3(P1 - P0) and B'(1) = 3(P3 - P2); for the arch these are (60, 240) at the start and
    // (60, -240) at the end.
    const QPointF start = (curve[1] - curve[0]) * 3;
    const QPointF end = (curve[3] - curve[2]) * 3;
    QCOMPARE(s.first().dx, start.x());
    QCOMPARE(s.first().dy, start.y());
    QCOMPARE(s.last().dx, end.x());
    QCOMPARE(s.last().dy, end.y());
}

void TestCurveFlattener::curveStaysWithinHalfAUnit_data()
{
    addCurveColumn();
    QTest::newRow("s-curve") << Curve({QPointF(0, 0), QPointF(100, 0), QPointF(0, 100), QPointF(100, 100)});
    QTest::newRow("wide s-curve") << Curve({QPointF(0, 0), QPointF(900, -400), QPointF(100, 700), QPointF(1000, 300)});
    QTest::newRow("tight s-curve") << Curve({QPointF(0, 0), QPointF(10, -6), QPointF(-4, 12), QPointF(6, 6)});
    QTest::newRow("arch") << Curve({QPointF(0, 0), QPointF(20, 80), QPointF(80, 80), QPointF(100, 0)});
    QTest::newRow("loop") << Curve({QPointF(0, 0), QPointF(200, 100), QPointF(-100, 100), QPointF(100, 0)});
    QTest::newRow("folded line") << Curve({QPointF(0, 0), QPointF(150, 0), QPointF(-50, 0), QPointF(100, 0)});
}

// Every point of the curve lies within half a unit of the polyline, the
// parameters run from 0 to 1 without going back, and every stored derivative
// is the curve's derivative at the stored parameter.
void TestCurveFlattener::curveStaysWithinHalfAUnit()
{
    QFETCH(Curve, curve);
    const QVector<CurveSample> s = flatten(curve).samples();
    QVERIFY(s.size() >= 2);
    QCOMPARE(s.first().t, 0.0);
    QCOMPARE(s.last().t, 1.0);

    QPolygonF polyline;
    for (int i = 0; i < s.size(); ++i) {
        polyline << QPointF(s[i].x, s[i].y);
        if (i > 0)
            QVERIFY(s[i].t >= s[i - 1].t);
        const double t = s[i].t, u = 1 - t;
        // The cubic's derivative 3u²(P1 - P0) + 6ut(P2 - P1) + 3t²(P3 - P2), worked out at each
        // stored t.
        const QPointF derivative = (curve[1] - curve[0]) * (3 * u * u) + (curve[2] - curve[1]) * (6 * u * t)
            + (curve[3] - curve[2]) * (3 * t * t);
        QVERIFY(std::fabs(s[i].dx - derivative.x()) < 1e-9);
        QVERIFY(std::fabs(s[i].dy - derivative.y()) < 1e-9);
    }

    // Measures 4001 curve points, at steps of 1/4000, against every polyline segment; the nearest
    // segment must lie within 0.5, plus 1e-9 for rounding.
    for (int j = 0; j <= 4000; ++j) {
        const QPointF p = cubic(curve[0], curve[1], curve[2], curve[3], j / 4000.0);
        double nearest = std::numeric_limits<double>::max();
        for (int i = 1; i < polyline.size(); ++i)
            nearest = std::min(nearest, distanceToSegment(p, polyline[i - 1], polyline[i]));
        if (nearest > 0.5 + 1e-9)
            QFAIL(qPrintable(QString("curve point at t = %1 lies %2 from the polyline").arg(j / 4000.0).arg(nearest)));
    }
}

void TestCurveFlattener::nonFiniteCurveGivesItsEnds_data()
{
    QTest::addColumn<int>("coordinate");
    QTest::addColumn<double>("value");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Sixteen rows: each of the 8 coordinates gets a NaN and an infinity, with the infinity
    // negative on odd indexes, which are the y values.
    for (int i = 0; i < 8; ++i) {
        QTest::addRow("NaN in coordinate %d", i) << i << nan;
        QTest::addRow("infinity in coordinate %d", i) << i << (i % 2 ? -inf : inf);
    }
}

void TestCurveFlattener::nonFiniteCurveGivesItsEnds()
{
    QFETCH(int, coordinate);
    QFETCH(double, value);
    // x and y of the four points in order: indexes 0 and 1 are the start, 6 and 7 the end.
    double c[8] = {0, 0, 40, 90, 60, -90, 100, 0};
    c[coordinate] = value;

    QElapsedTimer timer;
    timer.start();
    CurveFlattener f;
    f.init(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    // The 100 ms limit fails a flattener that spends long on non-finite input.
    QVERIFY(timer.elapsed() < 100);

    const QVector<CurveSample> &s = f.samples();
    QCOMPARE(s.size(), 2);
    QCOMPARE(s[0].t, 0.0);
    QCOMPARE(s[1].t, 1.0);
    // An end is compared only when the replaced coordinate is not its own, since a NaN never
    // compares equal.
    if (coordinate > 1)
        QCOMPARE(QPointF(s[0].x, s[0].y), QPointF(c[0], c[1]));
    if (coordinate < 6)
        QCOMPARE(QPointF(s[1].x, s[1].y), QPointF(c[6], c[7]));
}

void TestCurveFlattener::readingWalksTheList()
{
    // The arch needs more than two samples, so reading has inner samples to walk through.
    CurveFlattener f(QPointF(0, 0), QPointF(20, 80), QPointF(80, 80), QPointF(100, 0));
    const QVector<CurveSample> all = f.samples();
    QVERIFY(all.size() > 2);
    CurveSample sample;
    // nextSample returns 1 for the first sample, 2 for each later one and 0 once the list runs
    // out, and it keeps returning 0 after that.
    QCOMPARE(f.nextSample(sample), 1);
    QCOMPARE(sample.t, 0.0);
    for (int i = 1; i < all.size(); ++i) {
        QCOMPARE(f.nextSample(sample), 2);
        QCOMPARE(sample.x, all[i].x);
        QCOMPARE(sample.t, all[i].t);
    }
    QCOMPARE(f.nextSample(sample), 0);
    QCOMPARE(f.nextSample(sample), 0);
}

void TestCurveFlattener::initStartsAfresh()
{
    CurveFlattener f(QPointF(0, 0), QPointF(20, 80), QPointF(80, 80), QPointF(100, 0));
    CurveSample sample;
    f.nextSample(sample);
    f.nextSample(sample);
    // init on a straight curve replaces the list and rewinds reading, so the next call returns 1
    // again, with the new start.
    f.init(0, 0, 10, 0, 90, 0, 100, 0);
    QCOMPARE(f.samples().size(), 2);
    QCOMPARE(f.nextSample(sample), 1);
    QCOMPARE(sample.x, 0.0);
    QCOMPARE(f.nextSample(sample), 2);
    QCOMPARE(sample.x, 100.0);
    QCOMPARE(f.nextSample(sample), 0);
}

// The appless main runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestCurveFlattener)
#include "tst_curveflattener.moc"
