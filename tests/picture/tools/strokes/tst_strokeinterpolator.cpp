/*
 * Checks how StrokeInterpolator turns pointer samples into stroke points under each interpolation
 * mode, spacing and smoothing. Helpers build settings, turn pixel positions on a 200 by 100
 * viewport into normalised samples, feed a press, moves and an optional release, and join
 * committed and pending points into what is drawn. Each test builds a fresh interpolator and calls
 * addPoint with a final flag that is true only on release. It then reads committedPoints,
 * pendingPoints and controlPoints. initTestCase must size the shared viewport before any test
 * runs, because every pixel conversion assumes that size.
 */
#include "app/app.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/strokes/strokeinterpolator.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QPolygonF>

#include <cmath>
#include <limits>

// Samples are given in pixels of a 200 by 100 viewport.
class TestStrokeInterpolator : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase before every test, and each _data function before its test, which
    // then runs once per row.
    void initTestCase();
    void clickGivesOnePoint_data();
    void clickGivesOnePoint();
    void uninterpolatedDropsRepeats_data();
    void uninterpolatedDropsRepeats();
    void endPointsFollowThePointer();
    void spacingPlacesPointsApart_data();
    void spacingPlacesPointsApart();
    void pointsOnceWithDistancesAlongTheStroke_data();
    void pointsOnceWithDistancesAlongTheStroke();
    void strokeShorterThanSmoothingStaysPending_data();
    void strokeShorterThanSmoothingStaysPending();
    void fractionsWithoutLength();
    void pendingTailJoinsTheCommittedPoints_data();
    void pendingTailJoinsTheCommittedPoints();
    void copyContinuesIdentically_data();
    void copyContinuesIdentically();
    void unusableSettingsFinishQuickly_data();
    void unusableSettingsFinishQuickly();
    void viewportWithoutSizeIsIgnored_data();
    void viewportWithoutSizeIsIgnored();
    void nonFiniteSampleIsIgnored();
    void firstSampleTakesPrivateSettings();

private:
    // Sized in initTestCase to W by H; the sample helper points every sample at it, so its rect
    // and those constants must agree.
    GraphicsViewport mViewport;
};

// Lets StrokeInterpolation be a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(StrokeInterpolation)

namespace {

// Pixel size of the test viewport; sample divides by these and inPixels multiplies by them, so
// both conversions use the same scale.
const double W = 200;
const double H = 100;

// Builds a new record for each stroke. The defaults (no spacing, 20 px smoothing) are what several
// tests rely on, such as the 20 px control-point gap checked in
// pendingTailJoinsTheCommittedPoints.
QSharedDataPointer<StrokeSettings> settings(StrokeInterpolation interpolation, double spacing = 0,
                                            double smoothing = 20)
{
    QSharedDataPointer<StrokeSettings> s(new StrokeSettings);
    s->setInterpolation(interpolation);
    s->setSpacing(spacing);
    s->setSmoothing(smoothing);
    return s;
}

// Normalises a pixel position by the viewport size, so (40, 30) becomes (0.2, 0.3). Tests use the
// time to tell which sample a kept point came from.
InputPoint sample(GraphicsViewport *viewport, const QPointF &pixels, bool down, qint64 time)
{
    return InputPoint(viewport, QPointF(pixels.x() / W, pixels.y() / H), down, false, time);
}

// A press at the first position, moves through the others, and with release
// a release at the last one.
void feed(StrokeInterpolator &stroke, GraphicsViewport *viewport, const QPolygonF &pixels, bool release = true)
{
    // Samples get times 1 to n and the release gets n + 1; for two positions that is 1, 2 and then
    // 3. The release repeats the last position, so it adds no movement.
    for (int i = 0; i < pixels.size(); ++i)
        stroke.addPoint(sample(viewport, pixels.at(i), true, i + 1), false);
    if (release)
        stroke.addPoint(sample(viewport, pixels.last(), false, pixels.size() + 1), true);
}

// Reverses the normalisation in sample, so (0.2, 0.3) gives back (40, 30) px.
QPointF inPixels(const InputPoint &p)
{
    return QPointF(p.mPosition.x() * W, p.mPosition.y() * H);
}

// What a shape draws: committed points, then pending ones after the joint.
QList<InputPoint> drawn(const StrokeInterpolator &stroke)
{
    QList<InputPoint> points = stroke.committedPoints();
    const QList<InputPoint> &pending = stroke.pendingPoints();
    // Once something is committed, the first pending point stands on the last committed one, so it
    // is skipped to avoid drawing that point twice. With nothing committed, all pending points are
    // kept.
    for (int i = points.isEmpty() ? 0 : 1; i < pending.size(); ++i)
        points << pending.at(i);
    return points;
}

// Gives steps + 1 evenly spaced points including both ends; line((10, 50), (190, 50), 60) gives 61
// samples 3 px apart.
QPolygonF line(const QPointF &from, const QPointF &to, int steps)
{
    QPolygonF polygon;
    for (int i = 0; i <= steps; ++i)
        polygon << from + (to - from) * (double(i) / steps);
    return polygon;
}

// Runs from x = 10 to 190 with y swinging 35 px about 50. For every step count used here the last
// y differs from the first, which is how the spacing tests tell a wave from a straight line.
QPolygonF wave(int steps)
{
    QPolygonF polygon;
    for (int i = 0; i <= steps; ++i)
        polygon << QPointF(10 + 180.0 * i / steps, 50 + 35 * std::sin(i * 0.15));
    return polygon;
}

// Absolute tolerance; the default of 1e-6 is for normalised values and fractions.
bool close(double a, double b, double tolerance = 1e-6)
{
    return std::fabs(a - b) <= tolerance;
}

// Curve and resampled points are placed in single precision: they may lie a
// float's rounding (far under a thousandth of a pixel) from the exact place.
bool nearPixels(const QPointF &a, const QPointF &b)
{
    return close(a.x(), b.x(), 1e-3) && close(a.y(), b.y(), 1e-3);
}

// Adds one row for each interpolating mode, leaving out None; the caller must already have added
// the single "interpolation" column.
void addModeRows(const char *name)
{
    QTest::addRow("%s, end points", name) << StrokeInterpolation::EndPoints;
    QTest::addRow("%s, linear", name) << StrokeInterpolation::Linear;
    QTest::addRow("%s, bezier", name) << StrokeInterpolation::Bezier;
}

} // namespace

void TestStrokeInterpolator::initTestCase()
{
    mViewport.setRect(0, 0, int(W), int(H));
}

void TestStrokeInterpolator::clickGivesOnePoint_data()
{
    QTest::addColumn<StrokeInterpolation>("interpolation");
    QTest::addColumn<double>("spacing");
    // The point kept: the press (1) or the release (2), told by its time.
    QTest::addColumn<qint64>("kept");
    // Only the uninterpolated mode keeps the press (time 1); every other mode, spaced or not,
    // keeps the release (time 2).
    QTest::newRow("none") << StrokeInterpolation::None << 0.0 << qint64(1);
    QTest::newRow("end points") << StrokeInterpolation::EndPoints << 0.0 << qint64(2);
    QTest::newRow("linear") << StrokeInterpolation::Linear << 0.0 << qint64(2);
    QTest::newRow("bezier") << StrokeInterpolation::Bezier << 0.0 << qint64(2);
    QTest::newRow("linear, spaced") << StrokeInterpolation::Linear << 5.0 << qint64(2);
    QTest::newRow("bezier, spaced") << StrokeInterpolation::Bezier << 5.0 << qint64(2);
}

// A press and a release at one place must give exactly one committed point at that place, with
// fraction 1 and nothing left pending.
void TestStrokeInterpolator::clickGivesOnePoint()
{
    QFETCH(StrokeInterpolation, interpolation);
    QFETCH(double, spacing);
    QFETCH(qint64, kept);
    StrokeInterpolator stroke(settings(interpolation, spacing));
    stroke.addPoint(sample(&mViewport, QPointF(40, 30), true, 1), false);
    stroke.addPoint(sample(&mViewport, QPointF(40, 30), false, 2), true);
    QCOMPARE(stroke.committedPoints().size(), 1);
    QCOMPARE(stroke.committedPoints().first().mTime, kept);
    QCOMPARE(stroke.committedPoints().first().mFraction, 1.0);
    QCOMPARE(inPixels(stroke.committedPoints().first()), QPointF(40, 30));
    QVERIFY(stroke.pendingPoints().isEmpty());
}

void TestStrokeInterpolator::uninterpolatedDropsRepeats_data()
{
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("smoothing");
    QTest::newRow("plain") << 0.0 << 20.0;
    // Large spacing and smoothing values show that the uninterpolated mode ignores both.
    QTest::newRow("spacing and smoothing have no effect") << 3.0 << 500.0;
}

// Without interpolation every sample that moves is a point; distances are in
// normalised units, and each point looks towards the next one in pixels.
void TestStrokeInterpolator::uninterpolatedDropsRepeats()
{
    QFETCH(double, spacing);
    QFETCH(double, smoothing);
    StrokeInterpolator stroke(settings(StrokeInterpolation::None, spacing, smoothing));
    // Repeated positions collapse, leaving three distinct points.
    feed(stroke, &mViewport, QPolygonF({{20, 20}, {20, 20}, {60, 20}, {60, 20}, {60, 60}, {60, 60}}));
    const QList<InputPoint> &points = stroke.committedPoints();
    QCOMPARE(points.size(), 3);
    QCOMPARE(inPixels(points[0]), QPointF(20, 20));
    QCOMPARE(inPixels(points[1]), QPointF(60, 20));
    QCOMPARE(inPixels(points[2]), QPointF(60, 60));
    // 40 px across is 40 / 200 = 0.2 in normalised x; the next 40 px down is 40 / 100 = 0.4 in
    // normalised y, giving 0.6 in all, so the middle fraction is 0.2 / 0.6 = 1/3.
    QVERIFY(close(points[1].mDistance, 0.2));
    QVERIFY(close(points[2].mDistance, 0.6));
    QVERIFY(close(points[0].mFraction, 0) && close(points[1].mFraction, 1 / 3.0) && close(points[2].mFraction, 1));
    // The first point heads right toward (60, 20), and its normal (0, -1) points up; the second
    // heads down toward (60, 60).
    QCOMPARE(points[0].mDirection, QVector2D(1, 0));
    QCOMPARE(points[0].mNormal, QVector2D(0, -1));
    QCOMPARE(points[1].mDirection, QVector2D(0, 1));
    QVERIFY(stroke.pendingPoints().isEmpty());
}

void TestStrokeInterpolator::endPointsFollowThePointer()
{
    StrokeInterpolator stroke(settings(StrokeInterpolation::EndPoints));
    // Without a release nothing is committed; the pending list holds only the press and the latest
    // sample, and the middle samples are dropped.
    feed(stroke, &mViewport, QPolygonF({{10, 10}, {50, 80}, {120, 40}, {170, 90}}), false);
    QVERIFY(stroke.committedPoints().isEmpty());
    const QList<InputPoint> &pending = stroke.pendingPoints();
    QCOMPARE(pending.size(), 2);
    QCOMPARE(inPixels(pending[0]), QPointF(10, 10));
    QCOMPARE(inPixels(pending[1]), QPointF(170, 90));
    // Both end points share the direction of the chord from (10, 10) to (170, 90), which is (160,
    // 80) normalised.
    const QVector2D direction = QVector2D(160, 80).normalized();
    QVERIFY(qFuzzyCompare(pending[0].mDirection, direction));
    QVERIFY(qFuzzyCompare(pending[1].mDirection, direction));
    QCOMPARE(pending[0].mFraction, 0.0);
    QCOMPARE(pending[1].mFraction, 1.0);

    // The release commits the same two points.
    stroke.addPoint(sample(&mViewport, QPointF(170, 90), false, 9), true);
    const QList<InputPoint> &committed = stroke.committedPoints();
    QCOMPARE(committed.size(), 2);
    QCOMPARE(inPixels(committed[0]), QPointF(10, 10));
    QCOMPARE(inPixels(committed[1]), QPointF(170, 90));
    QVERIFY(qFuzzyCompare(committed[0].mDirection, direction));
    QVERIFY(qFuzzyCompare(committed[1].mDirection, direction));
    // Unlike the uninterpolated case, this distance is in pixels: hypot(160, 80) is about 178.9.
    QVERIFY(close(committed[1].mDistance, std::hypot(160, 80), 1e-3));
    QCOMPARE(committed[1].mFraction, 1.0);
}

void TestStrokeInterpolator::spacingPlacesPointsApart_data()
{
    QTest::addColumn<StrokeInterpolation>("interpolation");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<QPolygonF>("pixels");
    // 61 samples 3 px apart across 180 px, so the spacing is larger than the gap between samples.
    const QPolygonF straight = line(QPointF(10, 50), QPointF(190, 50), 60);
    QTest::newRow("linear, 5 px, straight") << StrokeInterpolation::Linear << 5.0 << straight;
    QTest::newRow("linear, 7 px, straight") << StrokeInterpolation::Linear << 7.0 << straight;
    QTest::newRow("bezier, 5 px, straight") << StrokeInterpolation::Bezier << 5.0 << straight;
    QTest::newRow("linear, 4 px, wave") << StrokeInterpolation::Linear << 4.0 << wave(90);
    QTest::newRow("bezier, 3 px, wave") << StrokeInterpolation::Bezier << 3.0 << wave(90);
    // A 40 px spacing is far longer than the 2 px steps of the wave, so several samples pass
    // between points.
    QTest::newRow("bezier, 40 px, wave") << StrokeInterpolation::Bezier << 40.0 << wave(90);
    QTest::newRow("end points, 6 px") << StrokeInterpolation::EndPoints << 6.0 << straight;
}

// Successive points lie `spacing` pixels apart (along a straight stroke; at
// most that on a curve) and each distance is the previous one's plus the
// spacing, after every sample and after release.
void TestStrokeInterpolator::spacingPlacesPointsApart()
{
    QFETCH(StrokeInterpolation, interpolation);
    QFETCH(double, spacing);
    QFETCH(QPolygonF, pixels);
    // Rows made with line have equal end heights and wave rows do not.
    const bool straight = pixels.first().y() == pixels.last().y();
    StrokeInterpolator stroke(settings(interpolation, spacing));
    // Runs one step past the last sample; that step repeats the last position as the release, with
    // down false and final true.
    for (int i = 0; i <= pixels.size(); ++i) {
        const bool release = i == pixels.size();
        stroke.addPoint(sample(&mViewport, pixels.at(qMin(i, pixels.size() - 1)), !release, i), release);
        // Checked after every sample, so pending points must keep the spacing too, not only the
        // result after release.
        const QList<InputPoint> points = drawn(stroke);
        for (int k = 1; k < points.size(); ++k) {
            const double gap = QLineF(inPixels(points[k - 1]), inPixels(points[k])).length();
            QVERIFY2(straight ? close(gap, spacing, 1e-3) : gap <= spacing + 1e-3,
                     qPrintable(QStringLiteral("points %1 and %2 lie %3 px apart").arg(k - 1).arg(k).arg(gap)));
            // Distances count whole spacings from the first point; with 5 px spacing the third
            // point (k = 2) is at 10.
            QVERIFY(close(points[k].mDistance, k * spacing));
        }
    }
    const QList<InputPoint> &points = stroke.committedPoints();
    const double length = QLineF(pixels.first(), pixels.last()).length();
    // Every whole spacing along a straight stroke has its point; one due at
    // the very end may fall either side of it by a float's rounding.
    const double covered = (points.size() - 1) * spacing;
    if (straight)
        QVERIFY2(covered <= length + 1e-3 && length - covered < spacing + 1e-3,
                 qPrintable(QStringLiteral("%1 points cover %2 of %3 px").arg(points.size()).arg(covered).arg(length)));
    // The last point carries fraction 1 even when it falls short of the stroke's end.
    QCOMPARE(points.last().mFraction, 1.0);
}

void TestStrokeInterpolator::pointsOnceWithDistancesAlongTheStroke_data()
{
    QTest::addColumn<StrokeInterpolation>("interpolation");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<QPolygonF>("pixels");
    // 41 samples 5 px apart spanning the full 200 px width of the viewport.
    const QPolygonF straight = line(QPointF(0, 50), QPointF(200, 50), 40);
    QTest::newRow("linear, 200 px") << StrokeInterpolation::Linear << 0.0 << straight;
    QTest::newRow("linear, 200 px, spaced") << StrokeInterpolation::Linear << 10.0 << straight;
    QTest::newRow("bezier, 200 px") << StrokeInterpolation::Bezier << 0.0 << straight;
    QTest::newRow("bezier, 200 px, spaced") << StrokeInterpolation::Bezier << 10.0 << straight;
    QTest::newRow("linear, wave") << StrokeInterpolation::Linear << 0.0 << wave(60);
    QTest::newRow("bezier, wave") << StrokeInterpolation::Bezier << 0.0 << wave(60);
    QTest::newRow("bezier, wave, spaced") << StrokeInterpolation::Bezier << 2.5 << wave(60);
}

// No point is listed twice; each distance is the length of the stroke's
// polyline up to the point; the last point lies at the stroke's length
// with fraction 1, and fractions are distances over that length.
void TestStrokeInterpolator::pointsOnceWithDistancesAlongTheStroke()
{
    QFETCH(StrokeInterpolation, interpolation);
    QFETCH(double, spacing);
    QFETCH(QPolygonF, pixels);
    StrokeInterpolator stroke(settings(interpolation, spacing));
    feed(stroke, &mViewport, pixels);
    const QList<InputPoint> &points = stroke.committedPoints();
    // Requires more than two points, so intermediate points are checked and not just the ends.
    QVERIFY(points.size() > 2);
    double along = 0;
    for (int k = 1; k < points.size(); ++k) {
        const double step = QLineF(inPixels(points[k - 1]), inPixels(points[k])).length();
        QVERIFY2(step > 1e-6, qPrintable(QStringLiteral("point %1 repeats point %2").arg(k).arg(k - 1)));
        along += step;
        // Resampled points are measured along the generated curve, which the
        // chords between them shorten a little.
        QVERIFY2(close(points[k].mDistance, along, spacing > 0 ? 0.02 * along + 1e-3 : 1e-3),
                 qPrintable(QStringLiteral("point %1 at %2, %3 along").arg(k).arg(points[k].mDistance).arg(along)));
    }
    const double total = points.last().mDistance;
    // An unspaced straight stroke must measure exactly its 200 px.
    if (spacing == 0 && pixels.first().y() == pixels.last().y())
        QVERIFY(close(total, 200, 1e-3));
    QCOMPARE(points.last().mFraction, 1.0);
    for (const InputPoint &p : points)
        QVERIFY(close(p.mFraction, p.mDistance / total, 1e-12));
}

void TestStrokeInterpolator::strokeShorterThanSmoothingStaysPending_data()
{
    QTest::addColumn<StrokeInterpolation>("interpolation");
    // The samples span x from 50 to 80, which is 30 px and less than the 50 px smoothing.
    addModeRows("30 px under 50 px smoothing");
}

void TestStrokeInterpolator::strokeShorterThanSmoothingStaysPending()
{
    QFETCH(StrokeInterpolation, interpolation);
    StrokeInterpolator stroke(settings(interpolation, 0, 50));
    feed(stroke, &mViewport, QPolygonF({{50, 50}, {60, 50}, {70, 55}, {80, 50}}), false);
    // With the stroke shorter than the smoothing, only two control points exist.
    QCOMPARE(stroke.controlPoints().size(), 2);
    QVERIFY(stroke.committedPoints().isEmpty());
    // Copied rather than bound by reference, so the list read before release can still be compared
    // after release empties the pending points.
    const QList<InputPoint> pending = stroke.pendingPoints();
    // nearPixels is used because curve points are placed in single precision.
    QVERIFY(nearPixels(inPixels(pending.first()), QPointF(50, 50)));
    QVERIFY(nearPixels(inPixels(pending.last()), QPointF(80, 50)));
    QCOMPARE(pending.last().mFraction, 1.0);

    stroke.addPoint(sample(&mViewport, QPointF(80, 50), false, 9), true);
    QVERIFY(stroke.pendingPoints().isEmpty());
    const QList<InputPoint> &committed = stroke.committedPoints();
    // Release commits exactly the points that were pending, in the same order and places.
    QCOMPARE(committed.size(), pending.size());
    for (int i = 0; i < committed.size(); ++i)
        QCOMPARE(committed[i].mPosition, pending[i].mPosition);
}

// A span of no length: the fractions are spread evenly over its points.
void TestStrokeInterpolator::fractionsWithoutLength()
{
    // Two pressed samples at one place with no release leave three pending points. With zero
    // length, fraction i / (n - 1) gives 0, 0.5 and 1.
    StrokeInterpolator stroke(settings(StrokeInterpolation::Bezier));
    stroke.addPoint(sample(&mViewport, QPointF(30, 30), true, 1), false);
    stroke.addPoint(sample(&mViewport, QPointF(30, 30), true, 2), false);
    const QList<InputPoint> &pending = stroke.pendingPoints();
    QCOMPARE(pending.size(), 3);
    QCOMPARE(pending[0].mFraction, 0.0);
    QCOMPARE(pending[1].mFraction, 0.5);
    QCOMPARE(pending[2].mFraction, 1.0);
}

void TestStrokeInterpolator::pendingTailJoinsTheCommittedPoints_data()
{
    QTest::addColumn<StrokeInterpolation>("interpolation");
    addModeRows("wave");
}

// While drawing, the first pending point stands on the last committed one,
// and control points are fixed at least `smoothing` apart.
void TestStrokeInterpolator::pendingTailJoinsTheCommittedPoints()
{
    QFETCH(StrokeInterpolation, interpolation);
    StrokeInterpolator stroke(settings(interpolation, 0, 20));
    const QPolygonF pixels = wave(60);
    for (int i = 0; i < pixels.size(); ++i) {
        stroke.addPoint(sample(&mViewport, pixels.at(i), true, i), false);
        if (!stroke.committedPoints().isEmpty()) {
            QVERIFY(!stroke.pendingPoints().isEmpty());
            // The join must match in position and in distance, or drawn would show a jump between
            // committed and pending parts.
            QCOMPARE(stroke.pendingPoints().first().mPosition, stroke.committedPoints().last().mPosition);
            QVERIFY(close(stroke.pendingPoints().first().mDistance, stroke.committedPoints().last().mDistance));
        }
    }
    // The end-points mode never commits before release, so there are no control gaps to check.
    if (interpolation == StrokeInterpolation::EndPoints) {
        QVERIFY(stroke.committedPoints().isEmpty());
        return;
    }
    QVERIFY(!stroke.committedPoints().isEmpty());
    const QVector<InputPoint> &controls = stroke.controlPoints();
    // With i + 2 < size, the last pair checked is controls[size - 4] and controls[size - 3], so
    // the two newest control points are not held to the gap.
    for (int i = 1; i + 2 < controls.size(); ++i)
        QVERIFY(QLineF(inPixels(controls[i - 1]), inPixels(controls[i])).length() >= 20 - 1e-3);
}

void TestStrokeInterpolator::copyContinuesIdentically_data()
{
    QTest::addColumn<StrokeInterpolation>("interpolation");
    QTest::addColumn<double>("spacing");
    QTest::newRow("none") << StrokeInterpolation::None << 0.0;
    QTest::newRow("end points") << StrokeInterpolation::EndPoints << 0.0;
    QTest::newRow("linear") << StrokeInterpolation::Linear << 0.0;
    QTest::newRow("bezier") << StrokeInterpolation::Bezier << 0.0;
    QTest::newRow("linear, spaced") << StrokeInterpolation::Linear << 3.0;
    QTest::newRow("bezier, spaced") << StrokeInterpolation::Bezier << 3.0;
}

void TestStrokeInterpolator::copyContinuesIdentically()
{
    QFETCH(StrokeInterpolation, interpolation);
    QFETCH(double, spacing);
    const QPolygonF pixels = wave(80);
    StrokeInterpolator original(settings(interpolation, spacing));
    // Samples 0 to 36 go in without a release; the copy is taken mid-stroke.
    feed(original, &mViewport, pixels.mid(0, 37), false);
    StrokeInterpolator copy(original);
    const QPolygonF rest = pixels.mid(37);
    QList<InputPoint> samples;
    // The remaining 44 samples get fresh times from 100, then a release at time 200.
    for (int i = 0; i < rest.size(); ++i)
        samples << sample(&mViewport, rest.at(i), true, 100 + i);
    samples << sample(&mViewport, rest.last(), false, 200);
    // The original is advanced first. A copy that shared mutable state with it would already hold
    // that progress and then diverge.
    for (StrokeInterpolator *stroke : {&original, &copy}) {
        for (int i = 0; i < samples.size(); ++i)
            stroke->addPoint(samples.at(i), i + 1 == samples.size());
    }
    const QList<InputPoint> &a = original.committedPoints();
    const QList<InputPoint> &b = copy.committedPoints();
    QVERIFY(a.size() >= 2);
    QCOMPARE(b.size(), a.size());
    for (int i = 0; i < a.size(); ++i) {
        QCOMPARE(b[i].mPosition, a[i].mPosition);
        QCOMPARE(b[i].mDirection, a[i].mDirection);
        QCOMPARE(b[i].mDistance, a[i].mDistance);
        QCOMPARE(b[i].mFraction, a[i].mFraction);
        // Random values must match too, so the copy carries whatever produces them.
        QCOMPARE(b[i].mRandom, a[i].mRandom);
    }
}

void TestStrokeInterpolator::unusableSettingsFinishQuickly_data()
{
    QTest::addColumn<StrokeInterpolation>("interpolation");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("smoothing");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (StrokeInterpolation mode : {StrokeInterpolation::Linear, StrokeInterpolation::Bezier}) {
        const char *name = mode == StrokeInterpolation::Linear ? "linear" : "bezier";
        QTest::addRow("%s, NaN smoothing", name) << mode << 0.0 << nan;
        QTest::addRow("%s, zero smoothing", name) << mode << 0.0 << 0.0;
        QTest::addRow("%s, negative smoothing", name) << mode << 2.0 << -5.0;
        QTest::addRow("%s, infinite smoothing", name) << mode << 2.0 << inf;
        QTest::addRow("%s, NaN spacing", name) << mode << nan << 20.0;
        QTest::addRow("%s, infinite spacing", name) << mode << inf << 20.0;
        QTest::addRow("%s, negative spacing", name) << mode << -3.0 << 20.0;
        // A spacing of 1e-300 would call for an astronomically large number of points over the
        // stroke.
        QTest::addRow("%s, tiny spacing", name) << mode << 1e-300 << 20.0;
        QTest::addRow("%s, NaN both", name) << mode << nan << nan;
    }
}

// Settings that would never let a stroke end: the stroke still ends quickly,
// with a bounded number of points, none of them at a non-finite place.
void TestStrokeInterpolator::unusableSettingsFinishQuickly()
{
    QFETCH(StrokeInterpolation, interpolation);
    QFETCH(double, spacing);
    QFETCH(double, smoothing);
    StrokeInterpolator stroke(settings(interpolation, spacing, smoothing));
    const QPolygonF pixels = wave(100);
    QElapsedTimer timer;
    timer.start();
    feed(stroke, &mViewport, pixels);
    // A five-second limit stands in for "did not loop without end".
    QVERIFY(timer.elapsed() < 5000);
    const QList<InputPoint> &points = stroke.committedPoints();
    QVERIFY(!points.isEmpty());
    // feed makes pixels.size() + 1 calls to addPoint, 102 for wave(100); the bound allows twice
    // the per-sample maximum for each call.
    QVERIFY(points.size() <= (pixels.size() + 1) * 2 * StrokeInterpolator::MaxPointsPerSample);
    for (const InputPoint &p : points) {
        QVERIFY(std::isfinite(p.mPosition.x()) && std::isfinite(p.mPosition.y()));
        QVERIFY(std::isfinite(p.mFraction));
    }
    // The negated test also catches NaN, zero and negative spacing; infinite spacing is grouped
    // with them.
    if (!(spacing > 0) || std::isinf(spacing)) {
        // Treated as no spacing: the stroke ends where the pointer ended.
        QVERIFY(QLineF(inPixels(points.last()), pixels.last()).length() < 1e-3);
    }
}

void TestStrokeInterpolator::viewportWithoutSizeIsIgnored_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("no viewport") << QSize();
    QTest::newRow("no width") << QSize(0, 100);
    QTest::newRow("no height") << QSize(200, 0);
}

void TestStrokeInterpolator::viewportWithoutSizeIsIgnored()
{
    QFETCH(QSize, size);
    GraphicsViewport viewport;
    viewport.setRect(0, 0, size.width(), size.height());
    GraphicsViewport *source = size.isNull() ? nullptr : &viewport;
    for (StrokeInterpolation mode :
         {StrokeInterpolation::None, StrokeInterpolation::Linear, StrokeInterpolation::Bezier}) {
        // Every mode gets spacing 2 over 21 samples with a release.
        StrokeInterpolator stroke(settings(mode, 2));
        feed(stroke, source, wave(20));
        // No point of any kind may be produced.
        QVERIFY(stroke.controlPoints().isEmpty());
        QVERIFY(stroke.committedPoints().isEmpty());
        QVERIFY(stroke.pendingPoints().isEmpty());
    }
}

void TestStrokeInterpolator::nonFiniteSampleIsIgnored()
{
    StrokeInterpolator stroke(settings(StrokeInterpolation::Bezier));
    const QPolygonF pixels = wave(40);
    feed(stroke, &mViewport, pixels.mid(0, 20), false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Non-finite positions are given directly in normalised units, bypassing sample; one has NaN x
    // and the other infinite y.
    stroke.addPoint(InputPoint(&mViewport, QPointF(nan, 0.5), true, false, 50), false);
    stroke.addPoint(InputPoint(&mViewport, QPointF(0.5, std::numeric_limits<double>::infinity()), true, false, 51),
                    false);
    feed(stroke, &mViewport, pixels.mid(20));
    // More than five committed points shows the stroke went on after the bad samples.
    QVERIFY(stroke.committedPoints().size() > 5);
    for (const InputPoint &p : stroke.committedPoints())
        QVERIFY(std::isfinite(p.mPosition.x()) && std::isfinite(p.mPosition.y()));
}

// The stroke keeps the values that held at its first sample, whatever the
// panel does later; before that it shares the panel's record.
void TestStrokeInterpolator::firstSampleTakesPrivateSettings()
{
    QSharedDataPointer<StrokeSettings> panel(new StrokeSettings);
    StrokeInterpolator stroke(panel);
    // Before any sample the stroke reads the panel's own record.
    QCOMPARE(&stroke.settings(), panel.constData());
    feed(stroke, &mViewport, QPolygonF() << QPointF(10, 10) << QPointF(20, 20), false);
    // After the first sample it holds a record of its own.
    QVERIFY(&stroke.settings() != panel.constData());
    panel->setSize(70);
    // 20 is the size a fresh record held when the first sample arrived; the later change to 70
    // must not reach the stroke.
    QCOMPARE(stroke.settings().size(), 20.0);
}

QUENWICK_TEST_MAIN(TestStrokeInterpolator)
#include "tst_strokeinterpolator.moc"
