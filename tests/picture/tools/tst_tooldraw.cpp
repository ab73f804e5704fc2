/*
 * Checks that a TestShape, given a primitive type, positions in picture units of 0 to 1, optional
 * indices and a vertex count, paints its brush colour on exactly those pixels of an 8x8
 * framebuffer whose centres fall inside the expected rectangle, while inconsistent counts or
 * indices leave the cleared background. Each data row is translated by its moves, drawn between
 * bindBrush and releaseBrush, and then checked twice: first that GL client state and the
 * model-view matrix are back to their defaults, then pixel by pixel. initTestCase must succeed
 * first, because every row draws with the fixture's context.
 */
#include "app/app.h"
#include "gl/glfixture.h"
#include "testenvironment.h"
#include "testshape.h"

// Shapes drawn with their brush into a small framebuffer cover exactly the
// pixels whose centres lie inside their geometry.
class TestToolDraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void coversExpectedPixels_data();
    void coversExpectedPixels();

private:
    GLFixture mGL;
};

namespace {

// At 8 pixels a side, one pixel is 0.125 picture units; rectangle r then covers the centres of
// columns 2 to 5 and rows 2 to 3, since column 2's centre is 0.3125 and column 6's is 0.8125.
const QSize Size(8, 8);

QPolygonF quad(const QRectF &r)
{
    // Corners go round the rectangle, so GL_QUADS fills it, and the indices 0,1,2 and 2,3,0 split
    // it into two triangles that together cover it.
    return QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()});
}

} // namespace

void TestToolDraw::initTestCase()
{
    QVERIFY(mGL.initialise(Size));
}

void TestToolDraw::coversExpectedPixels_data()
{
    QTest::addColumn<int>("primitive");
    QTest::addColumn<QPolygonF>("positions");
    QTest::addColumn<QVector<int>>("indices");
    QTest::addColumn<int>("vertexCount");
    QTest::addColumn<int>("moves");
    QTest::addColumn<QRectF>("covered");
    const QRectF r(0.25, 0.25, 0.5, 0.25);
    const QRectF other(0, 0.75, 0.25, 0.25);
    // The strip order top-left, bottom-left, top-right, bottom-right forms the triangles
    // (tl,bl,tr) and (bl,tr,br), which together cover r.
    const QPolygonF strip({r.topLeft(), r.bottomLeft(), r.topRight(), r.bottomRight()});
    QTest::newRow("quads") << GL_QUADS << quad(r) << QVector<int>() << 4 << 0 << r;
    QTest::newRow("indexed triangles") << GL_TRIANGLES << quad(r) << QVector<int>{0, 1, 2, 2, 3, 0} << 4 << 0 << r;
    QTest::newRow("strip") << GL_TRIANGLE_STRIP << strip << QVector<int>() << 4 << 0 << r;
    // Two moves by an eighth of the picture: two pixels to the right.
    QTest::newRow("moved twice") << GL_QUADS << quad(r) << QVector<int>() << 4 << 2 << r.translated(0.25, 0);
    // Eight positions with a count of 4 draw only r; drawing the fifth to eighth would turn
    // columns 0 to 1 of rows 6 to 7 red.
    QTest::newRow("count limits the vertices")
        << GL_QUADS << QPolygonF(quad(r) + quad(other)) << QVector<int>() << 4 << 0 << r;
    // Counts and indices that disagree with the array (a damaged record) draw nothing.
    QTest::newRow("count beyond the array") << GL_QUADS << quad(r) << QVector<int>() << 8 << 0 << QRectF();
    QTest::newRow("index beyond the array")
        << GL_TRIANGLES << quad(r) << QVector<int>{0, 1, 2, 2, 3, 4} << 4 << 0 << QRectF();
    QTest::newRow("negative index") << GL_TRIANGLES << quad(r) << QVector<int>{0, 1, 2, 2, 3, -1} << 4 << 0 << QRectF();
    // With no vertices to draw, every pixel stays the clear colour.
    QTest::newRow("count of 0") << GL_QUADS << quad(r) << QVector<int>() << 0 << 0 << QRectF();
}

void TestToolDraw::coversExpectedPixels()
{
    QFETCH(int, primitive);
    QFETCH(QPolygonF, positions);
    QFETCH(QVector<int>, indices);
    QFETCH(int, vertexCount);
    QFETCH(int, moves);
    QFETCH(QRectF, covered);
    Brush brush;
    brush.setColor1(Qt::red);
    TestShape shape(brush);
    shape.setGeometry(primitive, positions, indices, vertexCount);
    // Each move is 0.125, one pixel, so two moves shift the quad by 0.25 to match
    // r.translated(0.25, 0).
    for (int i = 0; i < moves; ++i)
        shape.translate(QPointF(0.125, 0));

    QVERIFY(mGL.makeCurrent());
    mGL.beginDrawing();
    QOpenGLFunctions_2_1 *f = mGL.functions();
    // Opaque blue is the colour every uncovered pixel is expected to keep.
    f->glClearColor(0, 0, 1, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    shape.bindBrush();
    shape.draw(nullptr);
    shape.releaseBrush();

    // Client state and the model-view matrix are as they were.
    GLint unit = 0;
    f->glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &unit);
    QCOMPARE(unit, GLint(GL_TEXTURE0));
    QVERIFY(!f->glIsEnabled(GL_VERTEX_ARRAY));
    QVERIFY(!f->glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    f->glClientActiveTexture(GL_TEXTURE1);
    QVERIFY(!f->glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    // Unit 0 is made the client-active unit again, as the comparison above expects, before the
    // next row draws.
    f->glClientActiveTexture(GL_TEXTURE0);
    GLfloat modelView[16];
    f->glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    QVERIFY(QMatrix4x4(modelView).isIdentity());
    // Read after the draw and the state queries, so an error raised by any of them fails the row.
    QCOMPARE(f->glGetError(), GLenum(GL_NO_ERROR));

    const QImage image = mGL.readPixels();
    for (int y = 0; y < Size.height(); ++y) {
        for (int x = 0; x < Size.width(); ++x) {
            // Pixel (2, 3), for example, has centre (0.3125, 0.4375), which lies inside r and so
            // must be red.
            const QPointF centre((x + 0.5) / Size.width(), (y + 0.5) / Size.height());
            const QRgb expected = covered.contains(centre) ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 255);
            QVERIFY2(fuzzyColour(image.pixel(x, y), expected), qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
        }
    }
}

QUENWICK_TEST_MAIN(TestToolDraw)
#include "tst_tooldraw.moc"
