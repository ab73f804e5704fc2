/*
 * Draws brush dabs and Roller strips through the stroke tools' own input path with the quadrant
 * texture, reads the picture back from the GL fixture and compares pixels with the quadrant
 * expected at each. Each data row gives stroke points and the outlines they should cover, both in
 * pixels. drawnTextured feeds the points as input samples against a viewport the size of the
 * picture. It then finds each pixel's texture coordinates from the outline's box in vertex mode or
 * from the whole picture otherwise. Pixels near an outline or a quadrant border are skipped, and
 * more than half must still be checked.
 */
#include "app/app.h"
#include "gl/glfixture.h"
#include "media/testtexture.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapes/toolbrush.h"
#include "picture/tools/shapes/tooltristrip.h"
#include "picturechecks.h"
#include "testenvironment.h"

#include <QPolygonF>

#include <cmath>

// Brush strokes and Roller strips drawn with a texture under Xvfb, read back
// and compared with the texture's quadrants placed by hand.
class TestStrokeDraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawnTextured_data();
    void drawnTextured();

private:
    GLFixture mGL;
    GraphicsViewport mViewport;
};

using Outlines = QList<QPolygonF>;
// Lets the data table and QFETCH carry a list of outlines as one column.
Q_DECLARE_METATYPE(Outlines)

namespace {

const int Size = 64;
// A square of half size r pixels about c, turned by the given degrees.
QPolygonF square(const QPointF &c, double r, double degrees)
{
    const double t = degrees * M_PI / 180;
    QPolygonF corners;
    // Rotates each corner offset by t about c; with r 12 and no turn about (20, 20) the corners
    // are (8, 8), (32, 8), (32, 32) and (8, 32).
    for (const QPointF &o : {QPointF(-r, -r), QPointF(r, -r), QPointF(r, r), QPointF(-r, r)})
        corners << c + QPointF(o.x() * std::cos(t) - o.y() * std::sin(t), o.x() * std::sin(t) + o.y() * std::cos(t));
    return corners;
}

} // namespace

void TestStrokeDraw::initTestCase()
{
    // Input samples are made against this viewport, which spans the same 64 by 64 pixels the
    // fixture renders.
    mViewport.setRect(0, 0, Size, Size);
    QVERIFY(mGL.initialise(QSize(Size, Size)));
}

void TestStrokeDraw::drawnTextured_data()
{
    QTest::addColumn<bool>("roller");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("rotation");
    // Stroke points in pixels; the outlines of what they cover, in pixels.
    QTest::addColumn<QPolygonF>("points");
    QTest::addColumn<Outlines>("outlines");

    const int vertex = int(TexMapMode::Vertex);
    const int stretch = int(TexMapMode::Stretch);
    const QPolygonF two = QPolygonF() << QPointF(20, 20) << QPointF(44, 44);
    // Size 24 gives half size 12, so the squares span 8 to 32 and 32 to 56 and meet only at the
    // corner (32, 32).
    QTest::newRow("dabs, texture on each")
        << false << vertex << 24.0 << 0.0 << two << Outlines{square(two[0], 12, 0), square(two[1], 12, 0)};
    const QPolygonF one = QPolygonF() << QPointF(32, 32);
    QTest::newRow("dab turned 30, texture over the picture")
        << false << stretch << 36.0 << 30.0 << one << Outlines{square(one[0], 18, 30)};
    const QPolygonF across = QPolygonF() << QPointF(8, 32) << QPointF(56, 32);
    // With rotation along the normal the 16-wide strip reaches 8 pixels each side of y 32, rows 24
    // to 40.
    QTest::newRow("strip, texture over the picture")
        << true << stretch << 16.0 << 0.0 << across
        << Outlines{QPolygonF({QPointF(8, 24), QPointF(56, 24), QPointF(56, 40), QPointF(8, 40)})};
}

void TestStrokeDraw::drawnTextured()
{
    QFETCH(bool, roller);
    QFETCH(int, mode);
    QFETCH(double, size);
    QFETCH(double, rotation);
    QFETCH(QPolygonF, points);
    QFETCH(Outlines, outlines);

    QVERIFY(mGL.makeCurrent());
    Brush brush;
    brush.setTexture1(QSharedPointer<TestTexture>::create(quadrantImage()));
    brush.setTexMapMode1(TexMapMode(mode));
    QSharedDataPointer<StrokeSettings> settings(new StrokeSettings);
    settings->setInterpolation(StrokeInterpolation::None);
    settings->setRotationType(roller ? StrokeRotation::Normal : StrokeRotation::Angle);
    settings->setSize(size);
    settings->setRotation(rotation);
    QScopedPointer<Tool> shape(roller ? static_cast<Tool *>(new ToolTriStrip(brush, settings))
                                      : static_cast<Tool *>(new ToolBrush(brush, settings)));
    InputPoint previous;
    // Runs one step past the points: the extra sample repeats the last point with its third
    // argument false.
    for (int i = 0; i <= points.size(); ++i) {
        const QPointF p = points.at(qMin(i, points.size() - 1)) / Size;
        const InputPoint sample(&mViewport, p, i < points.size(), false, i);
        shape->inputEvent(sample, previous);
        previous = sample;
    }

    const QImage image = drawAlone(mGL, *shape);
    QVERIFY(!image.isNull());

    int checked = 0;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            QRgb expected = qRgb(0, 0, 0);
            bool edge = false;
            for (const QPolygonF &outline : outlines) {
                // A pixel within 1.5 pixels of any outline is skipped, even if it lies inside
                // another.
                edge = edge || distanceToOutline(outline, centre) < 1.5;
                // Where outlines overlap, the last one containing the pixel sets the colour.
                if (!outline.containsPoint(centre, Qt::OddEvenFill))
                    continue;
                // Texture coordinates across the dab (before it is turned) or across the picture.
                QPointF uv = centre / Size;
                // Vertex rows use only unturned squares, whose bounding box is the square itself.
                if (mode == int(TexMapMode::Vertex)) {
                    const QRectF box = outline.boundingRect();
                    uv = QPointF((centre.x() - box.left()) / box.width(), (centre.y() - box.top()) / box.height());
                }
                const QSizeF span =
                    mode == int(TexMapMode::Vertex) ? outline.boundingRect().size() : QSizeF(Size, Size);
                // Across 64 pixels, centres 31.5 and 32.5 lie 0.5 from the middle and are skipped;
                // 30.5 lies 1.5 away and is checked.
                edge = edge || qAbs(uv.x() - 0.5) * span.width() < 1.5 || qAbs(uv.y() - 0.5) * span.height() < 1.5;
                expected = quadrantAt(uv);
            }
            if (edge)
                continue;
            ++checked;
            QVERIFY2(fuzzyColour(image.pixel(x, y), expected), qPrintable(pixelReport(image, x, y, expected)));
        }
    }
    // More than 2048 of the 4096 pixels must be compared, so skipped edges cannot hide a blank
    // picture.
    QVERIFY(checked > Size * Size / 2);
}

QUENWICK_TEST_MAIN(TestStrokeDraw)
#include "tst_strokedraw.moc"
