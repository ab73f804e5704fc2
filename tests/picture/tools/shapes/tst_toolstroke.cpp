/*
 * Checks the brush stroke (ToolBrush, one square dab of four vertices per stroke point) and the
 * Roller (ToolTriStrip, one two-vertex cross-section per stroke point), along with the
 * StrokeRandom generator behind their scatter. Helpers turn pixel paths on a 200 by 100 viewport
 * into InputPoint samples and feed them through inputEvent together with the previous sample.
 * Tests read vertex positions and texture coordinates at Tool::VertexFloats strides and compare
 * them with dabs worked out separately by square(). Expected points come from the stroke
 * interpolator's committed and pending points. Several tests compare an original shape with its
 * clone or a reloaded record, sample by sample.
 */
#include "app/app.h"
#include "media/testtexture.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapes/toolbrush.h"
#include "picture/tools/shapes/tooltristrip.h"
#include "picture/tools/strokes/strokerandom.h"
#include "picture/tools/toolfactory.h"
#include "pointlists.h"
#include "shapebytes.h"
#include "testenvironment.h"

#include <QDataStream>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

// The brush stroke and the Roller, built from samples of a 200 by 100 viewport.
class TestToolStroke : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void randomSequence_data();
    void randomSequence();
    void dabOfOnePoint_data();
    void dabOfOnePoint();
    void dabsOfTwoPoints_data();
    void dabsOfTwoPoints();
    void samePlaceGivesOneDab();
    void dabsFollowEveryStrokePoint_data();
    void dabsFollowEveryStrokePoint();
    void fadeShrinksTheDabs();
    void texelInsets_data();
    void texelInsets();
    void stripOfOnePoint();
    void stripOfTwoPoints_data();
    void stripOfTwoPoints();
    void stripCountsAndLengthCoordinates_data();
    void stripCountsAndLengthCoordinates();
    void viewportWithoutSizeDrawsNothing_data();
    void viewportWithoutSizeDrawsNothing();
    void copyContinuesIdentically_data();
    void copyContinuesIdentically();
    void keptGeometryMatchesARebuild_data();
    void keptGeometryMatchesARebuild();
    void recordsKeepTheVertices_data();
    void recordsKeepTheVertices();
    void namesAndFactory();
    void previewSkipsRepeatedPoints();

private:
    // The shared source of the samples; initTestCase sizes it to W by H pixels before any test
    // runs.
    GraphicsViewport mViewport;
};

// Lets StrokeInterpolation serve as a QTest column and be read with QFETCH.
Q_DECLARE_METATYPE(StrokeInterpolation)

namespace {

// Pixel size of mViewport. Pixel positions are divided by W and H to give shape coordinates, so
// (100, 50) becomes (0.5, 0.5).
const double W = 200;
const double H = 100;

using Samples = QList<InputPoint>;

QPolygonF path(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

// size is the dab diameter or strip width in pixels, 20 unless given.
QSharedDataPointer<StrokeSettings> settings(StrokeInterpolation interpolation, StrokeRotation rotation,
                                            double size = 20)
{
    QSharedDataPointer<StrokeSettings> s(new StrokeSettings);
    s->setInterpolation(interpolation);
    s->setRotationType(rotation);
    s->setSize(size);
    return s;
}

// Samples at pixel positions of the viewport, button 1 held, then released
// at the last one; each with the given random seed.
Samples samples(GraphicsViewport *viewport, const QPolygonF &pixels, qint32 seed = 0)
{
    Samples list;
    // The loop runs one past the last pixel, so n points give n + 1 samples: n with button 1 held
    // and a release that repeats the last position.
    for (int i = 0; i <= pixels.size(); ++i) {
        const QPointF p = pixels.at(qMin(i, pixels.size() - 1));
        InputPoint sample(viewport, QPointF(p.x() / W, p.y() / H), i < pixels.size(), false, i);
        sample.mRandom = seed;
        sample.mPressure = 1;
        list << sample;
    }
    return list;
}

void play(Tool &shape, const Samples &list)
{
    // The first sample is paired with a default InputPoint as its predecessor.
    InputPoint previous;
    for (const InputPoint &sample : list) {
        shape.inputEvent(sample, previous);
        previous = sample;
    }
}

QPointF position(const Tool &shape, int vertex)
{
    // Each vertex is Tool::VertexFloats floats long and starts with x and y.
    const float *v = shape.vertices().constData() + vertex * Tool::VertexFloats;
    return QPointF(v[0], v[1]);
}

QVector4D texCoord(const Tool &shape, int vertex, int unit)
{
    // After the position come four floats (s, t, r, q) for each texture unit, unit 0 first.
    const float *v = shape.vertices().constData() + vertex * Tool::VertexFloats + 2 + 4 * unit;
    return QVector4D(v[0], v[1], v[2], v[3]);
}

QString text(const QPointF &p)
{
    // Nine significant digits, so failure messages show differences at float precision.
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 9).arg(p.y(), 0, 'g', 9);
}

// The four corners of a square dab of half size r pixels about c, turned
// by a degrees, written out for the test.
QPolygonF square(const QPointF &c, double r, double degrees)
{
    // Each pixel offset is turned by the rotation matrix, then scaled to shape space separately on
    // x and y, since the viewport is twice as wide as it is high.
    const double t = degrees * M_PI / 180;
    QPolygonF corners;
    // The corner order matches the order in which the shape writes a dab's four vertices.
    for (const QPointF &o : {QPointF(-r, -r), QPointF(r, -r), QPointF(r, r), QPointF(-r, r)}) {
        const double x = o.x() * std::cos(t) - o.y() * std::sin(t);
        const double y = o.x() * std::sin(t) + o.y() * std::cos(t);
        corners << QPointF(c.x() + x / W, c.y() + y / H);
    }
    return corners;
}

void compareCorners(const Tool &shape, int firstVertex, const QPolygonF &expected)
{
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(nearPoint(position(shape, firstVertex + i), expected.at(i), 1e-5),
                 qPrintable(QStringLiteral("corner %1 at %2, expected %3")
                                .arg(i)
                                .arg(text(position(shape, firstVertex + i)), text(expected.at(i)))));
    }
}

} // namespace

void TestToolStroke::initTestCase()
{
    mViewport.setRect(0, 0, int(W), int(H));
}

void TestToolStroke::randomSequence_data()
{
    QTest::addColumn<qint32>("seed");
    QTest::addColumn<QVector<double>>("numbers");
    // Fixed outputs of StrokeRandom for each seed. The dab tests recompute scatter with this
    // generator, so these rows pin down its sequence.
    QTest::newRow("0") << qint32(0)
                       << QVector<double>{-1, -0.99768059327982417, -0.52885525070955541, 0.29630420850245676};
    QTest::newRow("1") << qint32(1)
                       << QVector<double>{-1, -0.99749748222296819, 0.12717062898648024, -0.61339152195806756};
    QTest::newRow("-1") << qint32(-1)
                        << QVector<double>{1, -0.99786370433668015, 0.81517990661336093, -0.79406109805597092};
    // 0x7FFFFFFF differs from -1 only in the top bit and yields the same sequence.
    QTest::newRow("largest") << qint32(0x7FFFFFFF)
                             << QVector<double>{1, -0.99786370433668015, 0.81517990661336093, -0.79406109805597092};
    // Likewise, the smallest qint32 gives the sequence of seed 0.
    QTest::newRow("smallest") << qint32(-0x7FFFFFFF - 1)
                              << QVector<double>{-1, -0.99768059327982417, -0.52885525070955541, 0.29630420850245676};
    QTest::newRow("123456789") << qint32(123456789)
                               << QVector<double>{-0.88506729331339462, -0.19071016571550647, 0.64641254921109659,
                                                  -0.17288735618152407};
}

void TestToolStroke::randomSequence()
{
    QFETCH(qint32, seed);
    QFETCH(QVector<double>, numbers);
    StrokeRandom random(seed);
    for (double expected : numbers)
        QCOMPARE(random.next(), expected);
}

void TestToolStroke::dabOfOnePoint_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("rotation");
    // The half size in pixels and the angle of the square, in degrees.
    QTest::addColumn<double>("half");
    QTest::addColumn<double>("angle");
    QTest::newRow("20 px") << 20.0 << 0.0 << 10.0 << 0.0;
    QTest::newRow("20 px, turned 90") << 20.0 << 90.0 << 10.0 << 90.0;
    QTest::newRow("30 px, turned 30") << 30.0 << 30.0 << 15.0 << 30.0;
    // The half size is the size halved, floored at 1 pixel: 3 gives 1.5 and 2 gives 1.
    QTest::newRow("3 px") << 3.0 << 0.0 << 1.5 << 0.0;
    QTest::newRow("2 px is the smallest") << 2.0 << 0.0 << 1.0 << 0.0;
    // 0.5 and -8 would halve to 0.25 and -4, both below the 1-pixel floor, so the dab is 2 pixels
    // wide.
    QTest::newRow("0.5 px gives 2") << 0.5 << 0.0 << 1.0 << 0.0;
    QTest::newRow("negative gives 2") << -8.0 << 0.0 << 1.0 << 0.0;
}

// A click without movement: one dab at the release position, with the
// texture coordinates of a brush without textures.
void TestToolStroke::dabOfOnePoint()
{
    QFETCH(double, size);
    QFETCH(double, rotation);
    QFETCH(double, half);
    QFETCH(double, angle);
    for (StrokeInterpolation mode :
         {StrokeInterpolation::EndPoints, StrokeInterpolation::Linear, StrokeInterpolation::Bezier}) {
        // Every interpolation mode must give the same single dab for a click.
        QSharedDataPointer<StrokeSettings> s = settings(mode, StrokeRotation::Angle, size);
        s->setRotation(rotation);
        ToolBrush brush(Brush(), s);
        Samples list = samples(&mViewport, path({QPointF(100, 50)}));
        list[0].mPosition = QPointF(0.3, 0.3); // the press; the release is what counts
        play(brush, list);
        QCOMPARE(brush.vertexCount(), 4);
        QCOMPARE(brush.triangleCount(), 2);
        // The centre (0.5, 0.5) is pixel (100, 50), where the release happened.
        QCOMPARE(brush.dabCentres(), QVector<QPointF>{QPointF(0.5, 0.5)});
        compareCorners(brush, 0, square(QPointF(0.5, 0.5), half, angle));
        // Without textures, unit 0 has t = 1 at the first two corners and 0 at the last two, while
        // unit 1 runs the other way. q is 1 at every corner.
        const QVector4D unit0[4] = {{0, 1, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}};
        const QVector4D unit1[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(texCoord(brush, i, 0), unit0[i]);
            QCOMPARE(texCoord(brush, i, 1), unit1[i]);
        }
        // The release finishes the shape.
        QVERIFY(brush.isFinished());
    }
}

void TestToolStroke::dabsOfTwoPoints_data()
{
    // rotation is an int, so a row can also hold a value outside StrokeRotation, such as 7.
    QTest::addColumn<int>("rotation");
    QTest::addColumn<double>("firstAngle");
    QTest::addColumn<double>("secondAngle");
    // A stroke straight down from (0.5, 0.2) to (0.5, 0.8): direction (0, 1),
    // normal (1, 0); the release point has neither.
    QTest::newRow("angle") << int(StrokeRotation::Angle) << 0.0 << 0.0;
    // Initial takes the stroke's first direction, (0, 1), which is 90 degrees, and keeps it for
    // the release point too.
    QTest::newRow("initial") << int(StrokeRotation::Initial) << 90.0 << 90.0;
    // The normal (1, 0) is 0 degrees; the release point has no normal and also gives 0.
    QTest::newRow("normal") << int(StrokeRotation::Normal) << 0.0 << 0.0;
    // Tangent turns the first dab along (0, 1), to 90 degrees. The release point has no direction,
    // so its dab stays at 0.
    QTest::newRow("tangent") << int(StrokeRotation::Tangent) << 90.0 << 0.0;
    // An unknown rotation type gives no turn at either point.
    QTest::newRow("other value") << 7 << 0.0 << 0.0;
}

void TestToolStroke::dabsOfTwoPoints()
{
    QFETCH(int, rotation);
    QFETCH(double, firstAngle);
    QFETCH(double, secondAngle);
    // With no interpolation the two samples are the only stroke points, and size 16 gives a half
    // size of 8 pixels.
    ToolBrush brush(Brush(), settings(StrokeInterpolation::None, StrokeRotation(rotation), 16));
    play(brush, samples(&mViewport, path({QPointF(100, 20), QPointF(100, 80)})));
    QCOMPARE(brush.vertexCount(), 8);
    QCOMPARE(brush.triangleCount(), 4);
    compareCorners(brush, 0, square(QPointF(0.5, 0.2), 8, firstAngle));
    compareCorners(brush, 4, square(QPointF(0.5, 0.8), 8, secondAngle));
}

void TestToolStroke::samePlaceGivesOneDab()
{
    // Points at one place without scatter: one dab. The interpolator never
    // lists such points, so the shape is given them one by one.
    ToolBrush brush;
    InputPoint point(&mViewport, QPointF(0.25, 0.5), true, false, 0);
    brush.addStrokePoint(QSize(200, 100), point);
    point.mRandom += 12345;
    brush.addStrokePoint(QSize(200, 100), point);
    QCOMPARE(brush.vertexCount(), 4);
    point.mPosition = QPointF(0.5, 0.5);
    // A new place adds a second dab of four vertices.
    brush.addStrokePoint(QSize(200, 100), point);
    QCOMPARE(brush.vertexCount(), 8);
    QCOMPARE(brush.dabCentres().size(), 2);
}

void TestToolStroke::dabsFollowEveryStrokePoint_data()
{
    QTest::addColumn<StrokeInterpolation>("interpolation");
    QTest::addColumn<double>("spacing");
    QTest::newRow("bezier") << StrokeInterpolation::Bezier << 0.0;
    QTest::newRow("linear, spaced") << StrokeInterpolation::Linear << 4.0;
    QTest::newRow("none") << StrokeInterpolation::None << 0.0;
}

// Scattered, turned and sized dabs, stroke point by stroke point, while the
// stroke grows and after release; the numbers come from each point's seed.
void TestToolStroke::dabsFollowEveryStrokePoint()
{
    QFETCH(StrokeInterpolation, interpolation);
    QFETCH(double, spacing);
    QSharedDataPointer<StrokeSettings> s = settings(interpolation, StrokeRotation::Normal, 12);
    s->setSpacing(spacing);
    // Each scatter setting scales one of the four StrokeRandom numbers drawn per point, as
    // recomputed below.
    s->setSizeRandom(4);
    s->setRotation(10);
    s->setRotationRandom(30);
    s->setPositionRandomX(6);
    s->setPositionRandomY(3);
    ToolBrush brush(Brush(), s);
    QPolygonF pixels;
    // 51 points along a sine wave, so both the positions and the normals keep changing.
    for (int i = 0; i <= 50; ++i)
        pixels << QPointF(20 + 3.2 * i, 50 + 30 * std::sin(i * 0.2));
    Samples list = samples(&mViewport, pixels);
    // Each sample gets a distinct seed; the expected values depend only on a point's own seed.
    for (int i = 0; i < list.size(); ++i)
        list[i].mRandom = 1000003 * i;

    InputPoint previous;
    for (int step = 0; step < list.size(); ++step) {
        brush.inputEvent(list.at(step), previous);
        previous = list.at(step);
        // Geometry is checked every seventh sample and after the last one, the release.
        if (step % 7 != 0 && step + 1 != list.size())
            continue;
        QList<InputPoint> points = brush.interpolator().committedPoints();
        const QList<InputPoint> &pending = brush.interpolator().pendingPoints();
        // When committed points exist, pending point 0 is left out of the expected list; otherwise
        // every pending point counts. The vertex count below must equal four per point of the
        // combined list.
        for (int i = points.isEmpty() ? 0 : 1; i < pending.size(); ++i)
            points << pending.at(i);
        QCOMPARE(brush.vertexCount(), 4 * points.size());
        for (int k = 0; k < points.size(); ++k) {
            const InputPoint &p = points.at(k);
            StrokeRandom random(p.mRandom);
            double r[4];
            // Four numbers are drawn per point, in this order: size, rotation, x offset, y offset.
            for (double &value : r)
                value = random.next();
            // For example, r0 = -0.5 gives (12 - 2) / 2 = 5 pixels. The 1-pixel floor only matters
            // for sizes below 2.
            const double half = qMax((12 + 4 * r[0]) / 2, 1.0);
            // The angle is a base rotation of 10 plus 30 times r1 degrees, added to the normal's
            // own angle because the rotation type is Normal.
            const double angle = 10 + 30 * r[1] + std::atan2(p.mNormal.y(), p.mNormal.x()) * 180 / M_PI;
            // Scatter is given in pixels, 6 on x and 3 on y, so it is divided by W and H before
            // being added.
            const QPointF centre = p.mPosition + QPointF(6 * r[2] / W, 3 * r[3] / H);
            compareCorners(brush, 4 * k, square(centre, half, angle));
        }
    }
}

// With the size following the stroke's progress, each dab's diameter is
// (1 - fraction) times the size, and the last dab is 2 by 2 pixels.
void TestToolStroke::fadeShrinksTheDabs()
{
    QSharedDataPointer<StrokeSettings> s = settings(StrokeInterpolation::Linear, StrokeRotation::Angle, 40);
    // Spacing 10 along 200 pixels gives dabs at 0, 10, and so on up to 200: 21 dabs, with k from 0
    // to 20.
    s->setSpacing(10);
    s->setSizeControl(ControlType::Fade);
    ToolBrush brush(Brush(), s);
    play(brush,
         samples(&mViewport,
                 path({QPointF(0, 50), QPointF(50, 50), QPointF(100, 50), QPointF(150, 50), QPointF(200, 50)})));
    QCOMPARE(brush.vertexCount(), 21 * 4);
    double previousWidth = 1e9;
    for (int k = 0; k < 21; ++k) {
        // At angle 0, corners 0 and 1 share a horizontal edge, so their x distance times W is the
        // dab's width in pixels.
        const double width = (position(brush, 4 * k + 1).x() - position(brush, 4 * k).x()) * W;
        // The fraction is k / 20, so dab 10 is 20 pixels wide; dab 20 would be 0 and is floored to
        // 2.
        const double expected = qMax(40 * (1 - k / 20.0), 2.0);
        QVERIFY2(std::fabs(width - expected) < 1e-3, qPrintable(QStringLiteral("dab %1 is %2 px").arg(k).arg(width)));
        // Dab sizes may only shrink along the stroke.
        QVERIFY(width <= previousWidth);
        previousWidth = width;
    }
}

void TestToolStroke::texelInsets_data()
{
    QTest::addColumn<QSize>("storage0");
    QTest::addColumn<QSize>("storage1");
    // An invalid QSize leaves that unit without a texture.
    QTest::newRow("brush image 4 by 8") << QSize(4, 8) << QSize();
    QTest::newRow("texture 16 by 2") << QSize() << QSize(16, 2);
    QTest::newRow("both") << QSize(32, 64) << QSize(8, 4);
    // A storage with a zero side counts as empty. That unit gets no inset, and its picture falls
    // back to 4 by 4.
    QTest::newRow("empty storage") << QSize(0, 8) << QSize(8, 0);
}

// Coordinates start half a texel inside each texture's storage; the Roller
// insets only across the strip.
void TestToolStroke::texelInsets()
{
    QFETCH(QSize, storage0);
    QFETCH(QSize, storage1);
    Brush brush;
    // Each picture fills its storage, so the texture is used whole.
    const auto texture = [](const QSize &storage) {
        const QSize size = storage.isEmpty() ? QSize(4, 4) : storage;
        return QSharedPointer<TestTexture>::create(QImage(size, QImage::Format_ARGB32), storage);
    };
    if (storage0.isValid())
        brush.setTexture0(texture(storage0));
    if (storage1.isValid())
        brush.setTexture1(texture(storage1));
    brush.setTexMapMode1(TexMapMode::Vertex);
    const auto inset = [](const QSize &size) {
        // The inset is one over the storage size on each axis, so a 4 by 8 storage gives (0.25,
        // 0.125).
        return size.isValid() && !size.isEmpty() ? QPointF(1.0 / size.width(), 1.0 / size.height()) : QPointF();
    };
    const QPointF i0 = inset(storage0);
    const QPointF i1 = inset(storage1);

    ToolBrush dabs(brush, settings(StrokeInterpolation::Linear, StrokeRotation::Angle));
    play(dabs, samples(&mViewport, path({QPointF(100, 50)})));
    // The insets pull each corner's coordinates in from 0 and 1. Unit 0 is flipped in t, as in
    // dabOfOnePoint; unit 1 is not.
    const QPointF unit0[4] = {{i0.x(), 1 - i0.y()}, {1 - i0.x(), 1 - i0.y()}, {1 - i0.x(), i0.y()}, i0};
    const QPointF unit1[4] = {i1, {1 - i1.x(), i1.y()}, {1 - i1.x(), 1 - i1.y()}, {i1.x(), 1 - i1.y()}};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(nearPoint(texCoord(dabs, i, 0).toPointF(), unit0[i]));
        QVERIFY(nearPoint(texCoord(dabs, i, 1).toPointF(), unit1[i]));
    }

    ToolTriStrip strip(brush, settings(StrokeInterpolation::Linear, StrokeRotation::Angle));
    play(strip, samples(&mViewport, path({QPointF(100, 50)})));
    // At the first cross-section s is 0 on both units, so only t is inset: 1 minus the inset at
    // vertex 0, and the inset itself at vertex 1.
    QVERIFY(nearPoint(texCoord(strip, 0, 0).toPointF(), QPointF(0, 1 - i0.y())));
    QVERIFY(nearPoint(texCoord(strip, 1, 0).toPointF(), QPointF(0, i0.y())));
    QVERIFY(nearPoint(texCoord(strip, 0, 1).toPointF(), QPointF(0, 1 - i1.y())));
    QVERIFY(nearPoint(texCoord(strip, 1, 1).toPointF(), QPointF(0, i1.y())));
}

// A click: one cross-section, nothing to draw.
void TestToolStroke::stripOfOnePoint()
{
    ToolTriStrip strip(Brush(), settings(StrokeInterpolation::Bezier, StrokeRotation::Angle, 20));
    play(strip, samples(&mViewport, path({QPointF(100, 50)})));
    QCOMPARE(strip.vertexCount(), 2);
    QCOMPARE(strip.triangleCount(), 0);
    // Size 20 puts each side 10 pixels from the point, which is 0.1 of the 100-pixel height, so
    // the cross-section runs vertically from (0.5, 0.6) to (0.5, 0.4).
    QVERIFY(nearPoint(position(strip, 0), QPointF(0.5, 0.6)));
    QVERIFY(nearPoint(position(strip, 1), QPointF(0.5, 0.4)));
    // s is 0 on this only cross-section; t is 1 on the first side and 0 on the second for both
    // units.
    QCOMPARE(texCoord(strip, 0, 0), QVector4D(0, 1, 0, 1));
    QCOMPARE(texCoord(strip, 1, 0), QVector4D(0, 0, 0, 1));
    QCOMPARE(texCoord(strip, 0, 1), QVector4D(0, 1, 0, 1));
    QCOMPARE(texCoord(strip, 1, 1), QVector4D(0, 0, 0, 1));
    QVERIFY(strip.isFinished());
}

void TestToolStroke::stripOfTwoPoints_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("degrees");
    // Offsets of the first side of each cross-section from its point, pixels.
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("second");
    // A stroke to the right from (40, 50) to (160, 50): direction (1, 0),
    // normal (0, -1); the release point has neither.
    QTest::newRow("normal: across the stroke")
        << int(StrokeRotation::Normal) << 20.0 << 0.0 << QPointF(0, 10) << QPointF(0, 10);
    // Tangent lays the first cross-section along the stroke, with its first side 10 pixels ahead
    // at +x. The release, with no direction, falls back to 10 pixels along +y.
    QTest::newRow("tangent: along the stroke")
        << int(StrokeRotation::Tangent) << 20.0 << 0.0 << QPointF(10, 0) << QPointF(0, 10);
    QTest::newRow("initial") << int(StrokeRotation::Initial) << 20.0 << 0.0 << QPointF(0, 10) << QPointF(0, 10);
    // A fixed 90-degree turn puts the first side 10 pixels to the left, (-10, 0), at both ends.
    QTest::newRow("angle, turned 90") << int(StrokeRotation::Angle) << 20.0 << 90.0 << QPointF(-10, 0)
                                      << QPointF(-10, 0);
    // A negative width flips the offsets, so the first side is above the point.
    QTest::newRow("negative size swaps the sides")
        << int(StrokeRotation::Normal) << -20.0 << 0.0 << QPointF(0, -10) << QPointF(0, -10);
    // Zero width puts both sides of each cross-section on the stroke point.
    QTest::newRow("no size collapses") << int(StrokeRotation::Normal) << 0.0 << 0.0 << QPointF() << QPointF();
}

void TestToolStroke::stripOfTwoPoints()
{
    QFETCH(int, rotation);
    QFETCH(double, size);
    QFETCH(double, degrees);
    QFETCH(QPointF, first);
    QFETCH(QPointF, second);
    QSharedDataPointer<StrokeSettings> s = settings(StrokeInterpolation::None, StrokeRotation(rotation), size);
    s->setRotation(degrees);
    ToolTriStrip strip(Brush(), s);
    play(strip, samples(&mViewport, path({QPointF(40, 50), QPointF(160, 50)})));
    QCOMPARE(strip.vertexCount(), 4);
    QCOMPARE(strip.triangleCount(), 2);
    // a and b are pixels (40, 50) and (160, 50) in shape space.
    const QPointF a(0.2, 0.5), b(0.8, 0.5);
    // Pixel offsets are scaled to shape space, so (0, 10) becomes (0, 0.1).
    const QPointF da(first.x() / W, first.y() / H), db(second.x() / W, second.y() / H);
    // Each cross-section lists its first side, the point plus the offset, then its second side,
    // the point minus the offset.
    const QPointF expected[4] = {a + da, a - da, b + db, b - db};
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(nearPoint(position(strip, i), expected[i], 1e-6),
                 qPrintable(QStringLiteral("vertex %1 at %2, expected %3")
                                .arg(i)
                                .arg(text(position(strip, i)), text(expected[i]))));
    }
}

void TestToolStroke::stripCountsAndLengthCoordinates_data()
{
    QTest::addColumn<StrokeInterpolation>("interpolation");
    QTest::addColumn<double>("spacing");
    QTest::newRow("bezier") << StrokeInterpolation::Bezier << 0.0;
    QTest::newRow("linear, spaced") << StrokeInterpolation::Linear << 5.0;
    QTest::newRow("none") << StrokeInterpolation::None << 0.0;
}

// n stroke points give 2n vertices and 2(n - 1) triangles; the i-th
// cross-section's unit-0 s coordinate is i.
void TestToolStroke::stripCountsAndLengthCoordinates()
{
    QFETCH(StrokeInterpolation, interpolation);
    QFETCH(double, spacing);
    QSharedDataPointer<StrokeSettings> s = settings(interpolation, StrokeRotation::Normal);
    s->setSpacing(spacing);
    // Random size changes each cross-section's width but, as checked below, not its centre.
    s->setSizeRandom(8);
    ToolTriStrip strip(Brush(), s);
    QPolygonF pixels;
    for (int i = 0; i <= 40; ++i)
        pixels << QPointF(10 + 4.5 * i, 50 + 25 * std::cos(i * 0.25));
    Samples list = samples(&mViewport, pixels);
    InputPoint previous;
    for (const InputPoint &sample : list) {
        // inputEvent returns true while button 1 is held and false for the release.
        QVERIFY(strip.inputEvent(sample, previous) == sample.button1());
        previous = sample;
        QList<InputPoint> points = strip.interpolator().committedPoints();
        const QList<InputPoint> &pending = strip.interpolator().pendingPoints();
        for (int i = points.isEmpty() ? 0 : 1; i < pending.size(); ++i)
            points << pending.at(i);
        const int n = points.size();
        QCOMPARE(strip.vertexCount(), 2 * n);
        // One point gives two vertices and no triangles; each further point adds two vertices and
        // two triangles.
        QCOMPARE(strip.triangleCount(), qMax(2 * (n - 1), 0));
        for (int k = 0; k < n; ++k) {
            // On unit 0, s counts cross-sections as 0, 1, 2 and so on, with the same value on both
            // sides.
            QCOMPARE(texCoord(strip, 2 * k, 0).x(), float(k));
            QCOMPARE(texCoord(strip, 2 * k + 1, 0).x(), float(k));
            const QPointF centre = (position(strip, 2 * k) + position(strip, 2 * k + 1)) / 2;
            QVERIFY(nearPoint(centre, points.at(k).mPosition, 1e-6));
        }
    }
    // Makes sure the stroke produced more than ten cross-sections.
    QVERIFY(strip.vertexCount() > 20);
}

void TestToolStroke::viewportWithoutSizeDrawsNothing_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("no viewport") << QSize();
    QTest::newRow("no width") << QSize(0, 100);
    QTest::newRow("no height") << QSize(200, 0);
}

void TestToolStroke::viewportWithoutSizeDrawsNothing()
{
    QFETCH(QSize, size);
    GraphicsViewport viewport;
    viewport.setRect(0, 0, size.width(), size.height());
    // QSize() is null, so that row passes no viewport at all; the other rows pass a viewport with
    // a zero side.
    GraphicsViewport *source = size.isNull() ? nullptr : &viewport;
    ToolBrush brush(Brush(), settings(StrokeInterpolation::Bezier, StrokeRotation::Normal));
    ToolTriStrip strip(Brush(), settings(StrokeInterpolation::Bezier, StrokeRotation::Normal));
    for (Tool *shape : {static_cast<Tool *>(&brush), static_cast<Tool *>(&strip)}) {
        play(*shape, samples(source, path({QPointF(10, 10), QPointF(60, 40), QPointF(120, 20)})));
        // With no usable output size the shape builds no vertices, yet the release still finishes
        // it.
        QCOMPARE(shape->vertexCount(), 0);
        QVERIFY(shape->vertices().isEmpty());
        QVERIFY(shape->isFinished());
    }
}

void TestToolStroke::copyContinuesIdentically_data()
{
    QTest::addColumn<bool>("roller");
    QTest::newRow("brush") << false;
    QTest::newRow("roller") << true;
}

void TestToolStroke::copyContinuesIdentically()
{
    QFETCH(bool, roller);
    QSharedDataPointer<StrokeSettings> s = settings(StrokeInterpolation::Bezier, StrokeRotation::Initial);
    s->setPositionRandomX(5);
    s->setRotationRandom(20);
    QScopedPointer<Tool> original(roller ? static_cast<Tool *>(new ToolTriStrip(Brush(), s))
                                         : static_cast<Tool *>(new ToolBrush(Brush(), s)));
    QPolygonF pixels;
    for (int i = 0; i <= 60; ++i)
        pixels << QPointF(10 + 3 * i, 50 + 30 * std::sin(i * 0.1));
    Samples list = samples(&mViewport, pixels);
    for (int i = 0; i < list.size(); ++i)
        list[i].mRandom = 77 * i;
    // The first 30 samples, all with button 1 held, are drawn on the original, which is then
    // cloned mid-stroke.
    play(*original, list.mid(0, 30));
    QScopedPointer<Tool> copy(static_cast<Tool *>(original->clone()));
    QCOMPARE(copy->vertices(), original->vertices());
    QVERIFY(copy->uuid() != original->uuid());
    // The copy continues with sample 29 as its predecessor, just like the original.
    InputPoint previous = list.at(29);
    for (int i = 30; i < list.size(); ++i) {
        original->inputEvent(list.at(i), previous);
        copy->inputEvent(list.at(i), previous);
        previous = list.at(i);
    }
    // Confirms the continuation added enough geometry for the comparison to mean something.
    QVERIFY(original->vertexCount() > 20);
    QCOMPARE(copy->vertexCount(), original->vertexCount());
    QCOMPARE(copy->triangleCount(), original->triangleCount());
    QCOMPARE(copy->vertices(), original->vertices());
}

void TestToolStroke::keptGeometryMatchesARebuild_data()
{
    QTest::addColumn<bool>("roller");
    QTest::addColumn<QString>("change");
    for (bool roller : {false, true}) {
        const char *shape = roller ? "roller" : "brush";
        for (const char *change :
             {"nothing", "brush image matrix", "texture matrix", "texture", "length mapping", "fade", "viewport size"})
            QTest::addRow("%s, %s", shape, change) << roller << QString::fromLatin1(change);
    }
}

// A shape builds only the new part of its stroke as long as nothing else
// changed; a copy builds the whole stroke at its first sample. Both give
// the same geometry, also when the brush or the output changed midway.
void TestToolStroke::keptGeometryMatchesARebuild()
{
    QFETCH(bool, roller);
    QFETCH(QString, change);
    QSharedDataPointer<StrokeSettings> s = settings(StrokeInterpolation::Bezier, StrokeRotation::Normal);
    s->setSizeRandom(5);
    s->setPositionRandomY(4);
    if (change == QLatin1String("fade"))
        s->setSizeControl(ControlType::Fade);
    Brush brush;
    brush.setTexture1(QSharedPointer<TestTexture>::create(QImage(8, 8, QImage::Format_ARGB32)));
    // Unit 1 uses Time mapping, and the samples carry press times 0.01 seconds apart, set below.
    brush.setTexMapMode1(TexMapMode::Time);
    QScopedPointer<Tool> original(roller ? static_cast<Tool *>(new ToolTriStrip(brush, s))
                                         : static_cast<Tool *>(new ToolBrush(brush, s)));
    QPolygonF pixels;
    for (int i = 0; i <= 80; ++i)
        pixels << QPointF(10 + 2.2 * i, 50 + 35 * std::sin(i * 0.12));
    Samples list = samples(&mViewport, pixels);
    for (int i = 0; i < list.size(); ++i) {
        list[i].mRandom = 7919 * i;
        list[i].mPressSeconds = 0.01 * i;
    }
    // 50 samples are drawn before the change, so the original holds geometry built under the old
    // state.
    play(*original, list.mid(0, 50));

    GraphicsViewport larger;
    larger.setRect(0, 0, 300, 120);
    QMatrix4x4 turned;
    turned.rotate(30, 0, 0, 1);
    // Each row changes one input after the first part: a brush matrix, the texture or its mapping
    // mode, or, for viewport size, the viewport of the remaining samples. Fade is set from the
    // start.
    if (change == QLatin1String("brush image matrix"))
        original->brush().setTexMat0(turned);
    else if (change == QLatin1String("texture matrix"))
        original->brush().setTexMat1(turned);
    else if (change == QLatin1String("texture"))
        original->brush().setTexture1(QSharedPointer<TestTexture>::create(QImage(4, 2, QImage::Format_ARGB32)));
    else if (change == QLatin1String("length mapping"))
        original->brush().setTexMapMode1(TexMapMode::Length);
    if (change == QLatin1String("viewport size")) {
        for (int i = 50; i < list.size(); ++i)
            list[i].mSource = &larger;
    }

    // Cloning after the change gives a shape whose geometry all comes from the new state; the
    // original must match it.
    QScopedPointer<Tool> copy(static_cast<Tool *>(original->clone()));
    InputPoint previous = list.at(49);
    for (int i = 50; i < list.size(); ++i) {
        original->inputEvent(list.at(i), previous);
        copy->inputEvent(list.at(i), previous);
        previous = list.at(i);
        // The shapes are compared after every sample, not only at the end.
        QCOMPARE(original->vertexCount(), copy->vertexCount());
        QCOMPARE(original->triangleCount(), copy->triangleCount());
        QCOMPARE(original->vertices(), copy->vertices());
    }
    QVERIFY(original->vertexCount() > 40);
}

void TestToolStroke::recordsKeepTheVertices_data()
{
    QTest::addColumn<QString>("className");
    QTest::newRow("brush") << "ToolBrush";
    QTest::newRow("roller") << "ToolTriStrip";
}

// The plain shape record: a read stroke keeps its vertices and nothing of
// its stroke, and has no bounds; a damaged record leaves a shape as it was.
void TestToolStroke::recordsKeepTheVertices()
{
    QFETCH(QString, className);
    QSharedPointer<Tool> drawn = ToolFactory::create(className);
    QVERIFY(drawn);
    play(*drawn, samples(&mViewport, path({QPointF(20, 20), QPointF(90, 70), QPointF(180, 30)})));
    QVERIFY(drawn->vertexCount() > 0);
    const QByteArray bytes = saved(*drawn);

    QSharedPointer<Tool> read = ToolFactory::create(className);
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_5);
    // Both stroke shapes write version 104 records.
    QCOMPARE(read->load(stream), 104u);
    QVERIFY(stream.atEnd());
    QCOMPARE(read->vertices(), drawn->vertices());
    QCOMPARE(read->vertexCount(), drawn->vertexCount());
    QCOMPARE(read->triangleCount(), drawn->triangleCount());
    QCOMPARE(read->primitive(), drawn->primitive());
    QCOMPARE(read->uuid(), drawn->uuid());
    // A read stroke has no bounds and no hit test: (0.45, 0.7) is pixel (90, 70), which the stroke
    // passed through, yet contains() is false.
    QVERIFY(read->bounds().isNull());
    QVERIFY(!read->contains(QPointF(0.45, 0.7)));
    // No stroke points come back from the record, only vertices.
    QVERIFY(qSharedPointerCast<ToolStroke>(read)->interpolator().committedPoints().isEmpty());

    // The vertex count of the array claims far more floats than follow.
    QByteArray damaged = bytes;
    // Five quint32 fields precede the vertex array, as in the record the quad test writes by hand.
    // QDataStream writes big-endian, so byte 20 is the top byte of the array's length.
    const int arrayCount = 4 + 4 + 4 + 4 + 4;
    damaged[arrayCount] = char(0x7F);
    QSharedPointer<Tool> kept = ToolFactory::create(className);
    // A one-click stroke gives the shape vertices to compare after the failed load.
    play(*kept, samples(&mViewport, path({QPointF(50, 50)})));
    const QVector<float> before = kept->vertices();
    QDataStream damagedStream(damaged);
    damagedStream.setVersion(QDataStream::Qt_5_5);
    // load returns 0 and keeps the earlier vertices.
    QCOMPARE(kept->load(damagedStream), 0u);
    QCOMPARE(kept->vertices(), before);
}

void TestToolStroke::namesAndFactory()
{
    QSharedPointer<Tool> brush = ToolFactory::create(QStringLiteral("ToolBrush"));
    QSharedPointer<Tool> strip = ToolFactory::create(QStringLiteral("ToolTriStrip"));
    QVERIFY(qSharedPointerDynamicCast<ToolBrush>(brush));
    QVERIFY(qSharedPointerDynamicCast<ToolTriStrip>(strip));
    QCOMPARE(brush->name(), QStringLiteral("Brush"));
    QCOMPARE(strip->name(), QStringLiteral("TriStrip"));
    // The brush draws quads and the Roller a triangle strip.
    QCOMPARE(brush->primitive(), GL_QUADS);
    QCOMPARE(strip->primitive(), GL_TRIANGLE_STRIP);
    // Neither stroke shape has handles to drag.
    QVERIFY(brush->handles().isEmpty());
    QVERIFY(strip->handles().isEmpty());
    const StrokeSettings defaults;
    // A brush made by the factory starts from the default StrokeSettings.
    QCOMPARE(qSharedPointerCast<ToolStroke>(brush)->interpolator().settings().size(), defaults.size());
}

// The preview joins the stroke points, each place once, in shape space.
void TestToolStroke::previewSkipsRepeatedPoints()
{
    ToolBrush brush(Brush(), settings(StrokeInterpolation::None, StrokeRotation::Normal));
    // The second point repeats the first, so the stroke has three distinct places.
    play(brush, samples(&mViewport, path({QPointF(20, 20), QPointF(20, 20), QPointF(180, 20), QPointF(180, 80)})));
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // A zero-width pen is cosmetic and stays one pixel wide whatever the scale. The scale maps
    // shape space 0 to 1 onto the 200 by 100 image.
    painter.setPen(QPen(Qt::white, 0));
    painter.scale(200, 100);
    brush.paint(nullptr, &painter);
    painter.end();
    // (100, 20) lies on the line from (20, 20) to (180, 20), (180, 50) on the line down to (180,
    // 80), and (100, 50) on neither.
    QCOMPARE(QColor(image.pixel(100, 20)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(180, 50)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(100, 50)), QColor(Qt::black));
}

QUENWICK_TEST_MAIN(TestToolStroke)
#include "tst_toolstroke.moc"
