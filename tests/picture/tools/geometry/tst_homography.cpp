/*
 * Checks the projective map that carries one four-corner outline onto another. It covers the eight
 * coefficients Homography solves for, the 4x4 matrix and texture vectors built from them, and the
 * Tool helpers that solve into a matrix or write texture coordinates into vertex data. Each test
 * solves through the local solve, which flattens QPolygonF corners into the float arrays the
 * Homography constructor takes. Results are checked against apply, the same map written out in
 * double precision. Tolerances are 1e-9 for coefficients known by hand, 1e-6 for corners mapped in
 * double and 1e-5 where float matrices take part.
 */
#include "app/app.h"
#include "picture/tools/geometry/homography.h"
#include "picture/tools/tool.h"
#include "testenvironment.h"

#include <QPolygonF>

#include <cmath>

class TestHomography : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void matrixMapsRowVectors();
    void degenerateQuadIsFinite_data();
    void degenerateQuadIsFinite();
    void solveHomographyGivesTheMatrix();
    void mapQuadTexCoordsWritesOneUnit_data();
    void mapQuadTexCoordsWritesOneUnit();
};

namespace {

// Corners run (0,0), (1,0), (1,1), (0,1); corner i of one quad is always paired with corner i of
// the other.
const QPolygonF unitSquare({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});

// Writes x0, y0, x1, y1 and so on; only the first four points are read, so the quad needs at least
// four.
void toFloats(const QPolygonF &quad, float out[8])
{
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = float(quad[i].x());
        out[2 * i + 1] = float(quad[i].y());
    }
}

Homography solve(const QPolygonF &from, const QPolygonF &to)
{
    float f[8];
    float t[8];
    toFloats(from, f);
    toFloats(to, t);
    return Homography(f, t);
}

// The projective map written out from its definition, in double precision.
QPointF apply(const Homography &homography, const QPointF &p)
{
    // The ninth coefficient is fixed at 1 in the denominator, so eight values define the map. For
    // "scale by 2", h0 = h4 = 2 and the rest are 0: w = 1 and (x, y) goes to (2x, 2y).
    const std::array<double, 8> &h = homography.coefficients();
    const double w = h[6] * p.x() + h[7] * p.y() + 1;
    return QPointF((h[0] * p.x() + h[1] * p.y() + h[2]) / w, (h[3] * p.x() + h[4] * p.y() + h[5]) / w);
}

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

void TestHomography::roundTrip_data()
{
    QTest::addColumn<QPolygonF>("from");
    QTest::addColumn<QPolygonF>("to");
    // Expected h0 … h7 where they are known by hand; empty otherwise.
    QTest::addColumn<QVector<double>>("expected");
    // Expected coefficients run h0 to h7, so identity is 1 at h0 and h4 and 0 elsewhere.
    QTest::newRow("identity") << unitSquare << unitSquare << QVector<double>{1, 0, 0, 0, 1, 0, 0, 0};
    QTest::newRow("scale by 2") << unitSquare << QPolygonF({QPointF(0, 0), QPointF(2, 0), QPointF(2, 2), QPointF(0, 2)})
                                << QVector<double>{2, 0, 0, 0, 2, 0, 0, 0};
    // Check of the expected row: corner (1,0) gives x = 1 - 0 + 0.25 = 1.25 and corner (0,1) gives
    // x = 0 - 0.25 + 0.25 = 0, both matching the target.
    QTest::newRow("shear") << unitSquare
                           << QPolygonF({QPointF(0.25, 0), QPointF(1.25, 0), QPointF(1, 1), QPointF(0, 1)})
                           << QVector<double>{1, -0.25, 0.25, 0, 1, 0, 0, 0};
    QTest::newRow("perspective") << unitSquare
                                 << QPolygonF(
                                        {QPointF(0.3, 0.1), QPointF(0.7, 0.1), QPointF(0.9, 0.8), QPointF(0.1, 0.8)})
                                 << QVector<double>();
    // The last two corners are swapped, so the target outline crosses itself; only the round trip
    // is checked.
    QTest::newRow("fold") << unitSquare << QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(1, 1)})
                          << QVector<double>();
    QTest::newRow("shape to square") << QPolygonF(
        {QPointF(0.12, 0.2), QPointF(0.8, 0.15), QPointF(0.7, 0.9), QPointF(0.2, 0.6)})
                                     << unitSquare << QVector<double>();
}

void TestHomography::roundTrip()
{
    QFETCH(QPolygonF, from);
    QFETCH(QPolygonF, to);
    QFETCH(QVector<double>, expected);
    const Homography forward = solve(from, to);
    const Homography inverse = solve(to, from);
    // Rows with an empty expected list skip the coefficient check.
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(std::abs(forward.coefficients()[i] - expected[i]) < 1e-9, qPrintable(QString("h%1").arg(i)));
    for (int i = 0; i < 4; ++i) {
        const QPointF there = apply(forward, from[i]);
        QVERIFY2(distance(there, to[i]) < 1e-6, qPrintable(QString("corner %1 forward").arg(i)));
        // The inverse is solved on its own and applied to the forward result rather than to to[i],
        // so the errors of both solutions add up in this check.
        QVERIFY2(distance(apply(inverse, there), from[i]) < 1e-6, qPrintable(QString("corner %1 back").arg(i)));
    }
}

void TestHomography::matrixMapsRowVectors()
{
    // The row vector (x, y, 0, 1) times the matrix gives (s, t, 0, q), and
    // s/q, t/q land on the target corners.
    const QPolygonF to({QPointF(0.3, 0.1), QPointF(0.7, 0.1), QPointF(0.9, 0.8), QPointF(0.1, 0.8)});
    const Homography h = solve(unitSquare, to);
    const QMatrix4x4 m = h.matrix();
    for (int i = 0; i < 4; ++i) {
        // A QVector4D on the left of a QMatrix4x4 multiplies as a row vector.
        const QVector4D c = QVector4D(float(unitSquare[i].x()), float(unitSquare[i].y()), 0, 1) * m;
        // texCoord must give the same vector as the matrix product, so both paths share one
        // convention.
        QCOMPARE(c, h.texCoord(float(unitSquare[i].x()), float(unitSquare[i].y())));
        QCOMPARE(c.z(), 0.0f);
        QVERIFY(distance(QPointF(c.x() / c.w(), c.y() / c.w()), to[i]) < 1e-5);
    }
    // With column 2 all zero, the z of every product is 0 whatever the input z.
    QCOMPARE(m.column(2), QVector4D(0, 0, 0, 0));
    // With input z = 0 and w = 1, this entry is the constant 1 added to q, matching the 1 in
    // apply's denominator.
    QCOMPARE(m(3, 3), 1.0f);
}

// Every row makes the linear system singular; the test asks only that no coefficient becomes NaN
// or infinite, not for any particular map.
void TestHomography::degenerateQuadIsFinite_data()
{
    QTest::addColumn<QPolygonF>("from");
    QTest::addColumn<QPolygonF>("to");
    QTest::newRow("collapsed target") << unitSquare
                                      << QPolygonF({QPointF(0.5, 0.5), QPointF(0.5, 0.5), QPointF(0.5, 0.5),
                                                    QPointF(0.5, 0.5)});
    QTest::newRow("zero-size shape") << QPolygonF(
        {QPointF(0.2, 0.3), QPointF(0.2, 0.3), QPointF(0.2, 0.3), QPointF(0.2, 0.3)})
                                     << unitSquare;
    QTest::newRow("three collinear") << QPolygonF({QPointF(0, 0), QPointF(0.5, 0), QPointF(1, 0), QPointF(0, 1)})
                                     << unitSquare;
    QTest::newRow("repeated corner") << QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(1, 0), QPointF(0, 1)})
                                     << unitSquare;
}

void TestHomography::degenerateQuadIsFinite()
{
    QFETCH(QPolygonF, from);
    QFETCH(QPolygonF, to);
    const Homography h = solve(from, to);
    for (double c : h.coefficients())
        QVERIFY(std::isfinite(c));
}

// Tool::solveHomography takes point lists and writes the result into a matrix passed by reference;
// it is checked with the same row-vector convention.
void TestHomography::solveHomographyGivesTheMatrix()
{
    const QList<QPointF> from{QPointF(0.2, 0.1), QPointF(0.8, 0.2), QPointF(0.9, 0.9), QPointF(0.1, 0.7)};
    const QList<QPointF> to{QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)};
    QMatrix4x4 result;
    Tool::solveHomography(from, to, result);
    for (int i = 0; i < 4; ++i) {
        const QVector4D c = QVector4D(float(from[i].x()), float(from[i].y()), 0, 1) * result;
        QVERIFY(distance(QPointF(c.x() / c.w(), c.y() / c.w()), to[i]) < 1e-5);
    }
}

// The offset is the float index within each vertex where the four written floats begin.
void TestHomography::mapQuadTexCoordsWritesOneUnit_data()
{
    QTest::addColumn<int>("offset");
    QTest::newRow("unit 0") << 2;
    QTest::newRow("unit 1") << 6;
}

void TestHomography::mapQuadTexCoordsWritesOneUnit()
{
    QFETCH(int, offset);
    // A square from 0.2 to 0.6 is mapped onto the perspective quad used above.
    const float from[8] = {0.2f, 0.2f, 0.6f, 0.2f, 0.6f, 0.6f, 0.2f, 0.6f};
    const float to[8] = {0.3f, 0.1f, 0.7f, 0.1f, 0.9f, 0.8f, 0.1f, 0.8f};
    // Five vertices, every float a marker; only four floats of each of the
    // first four vertices may change.
    QVector<float> data(5 * Tool::VertexFloats);
    // Each float gets a distinct marker, 1000 plus its index, so any stray write shows up as a
    // changed value.
    for (int i = 0; i < data.size(); ++i)
        data[i] = 1000.0f + i;
    Tool::mapQuadTexCoords(offset, from, to, data.data());
    for (int i = 0; i < data.size(); ++i) {
        const int vertex = i / Tool::VertexFloats;
        // k is the index within the written block. For example, with offset 6, float i =
        // VertexFloats + 7 falls in vertex 1 with k = 1, so it is skipped.
        const int k = i % Tool::VertexFloats - offset;
        // The fifth vertex is never skipped, so any write past four vertices fails the comparison
        // below.
        if (vertex < 4 && k >= 0 && k < 4)
            continue;
        QCOMPARE(data[i], 1000.0f + i);
    }
    for (int v = 0; v < 4; ++v) {
        const float *c = data.constData() + v * Tool::VertexFloats + offset;
        QCOMPARE(c[2], 0.0f);
        // c[3] is the divisor q; s/q and t/q must land on target corner v.
        QVERIFY(std::abs(c[0] / c[3] - to[2 * v]) < 1e-5);
        QVERIFY(std::abs(c[1] / c[3] - to[2 * v + 1]) < 1e-5);
    }
}

QUENWICK_TEST_MAIN(TestHomography)
#include "tst_homography.moc"
