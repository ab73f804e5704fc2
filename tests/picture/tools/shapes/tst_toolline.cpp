/*
 * Tests ToolLine, a shape built from a list of points as one of five types: Pixels, Segments,
 * Path, Loop or Rays. Adding points does not rebuild the geometry; redraw(size) turns the points
 * and a pixel width into quads, or point vertices for Pixels, with texture coordinates on units 0
 * and 1. The tests feed input through InputFeeder over a 1000 by 500 GraphicsViewport, then check
 * the points, the undo entries, and geometry that survives undo and redo. Further tests check
 * handles, point commands, width changes, cloning, stream and QSettings round trips, damaged
 * records and rebuilding through the factory and a layer. Each vertex is Tool::VertexFloats
 * floats, 10 here, with x and y first.
 */
#include "picture/tools/shapes/toolline.h"

#include "app/app.h"
#include "inputfeeder.h"
#include "media/testtexture.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/pointarraysettings.h"
#include "picture/tools/pointcommands/commandtoolpointadd.h"
#include "picture/tools/pointcommands/commandtoolpointmove.h"
#include "picture/tools/pointcommands/commandtoolpointremove.h"
#include "picture/tools/toolfactory.h"
#include "pointlists.h"
#include "shapebytes.h"
#include "shapeinputtest.h"
#include "shapes/layershapes.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>

class TestToolLine : public ShapeInputTest
{
    Q_OBJECT

public:
    TestToolLine()
        : ShapeInputTest(0.01)
    {
    }

private slots:
    void geometry_data();
    void geometry();
    void textureCoordinates_data();
    void textureCoordinates();
    void pressSequences_data();
    void pressSequences();
    void heldButtonWithoutPointsChangesNothing();
    void withoutLayerOnlyTheFirstPointIsPlaced();
    void insertionHandleOnlyWhileNoPointIsHovered();
    void pointCommands();
    void lineWidth();
    void namesAndPrimitives_data();
    void namesAndPrimitives();
    void cloneHasNoSelection();
    void streamRoundTrip_data();
    void streamRoundTrip();
    void streamExtrasLayout();
    void damagedPointCountIsRejected();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void settingsWithoutWidthCollapse();
    void damagedSettingsArrayIsBounded();
    void factoryAndLayerRebuildLines();
};

namespace {

using Points = QVector<QPointF>;
using Type = ToolLine::LineType;

Points positions(const Tool &shape)
{
    Points list;
    const QVector<float> &v = shape.vertices();
    // The bound stops before a trailing partial vertex; only each vertex's first two floats, x and
    // y, are read.
    for (int i = 0; i + Tool::VertexFloats <= v.size(); i += Tool::VertexFloats)
        list.append(QPointF(v.at(i), v.at(i + 1)));
    return list;
}

// Texture coordinates of one unit (offset 2 or 6) divided by q.
Points texCoords(const Tool &shape, int offset)
{
    Points list;
    const QVector<float> &v = shape.vertices();
    for (int i = 0; i + Tool::VertexFloats <= v.size(); i += Tool::VertexFloats) {
        // q is three floats after the unit's s. For a vertex starting at i on unit 1 it is float i
        // + 9.
        const double q = v.at(i + offset + 3);
        list.append(QPointF(v.at(i + offset) / q, v.at(i + offset + 1) / q));
    }
    return list;
}

// The points are only appended: the shape has no geometry until the caller runs redraw.
QSharedPointer<ToolLine> line(Type type, const Points &points, double width = 10.0)
{
    auto shape = QSharedPointer<ToolLine>::create(Brush(), type, width);
    for (const QPointF &p : points)
        shape->addPoint(p);
    return shape;
}

InputSteps clicks(const Points &points)
{
    InputSteps steps;
    for (const QPointF &p : points)
        steps += click(p);
    return steps;
}

// Three points shared by most rows. The press and drag rows hit Corner[1] at (0.75, 0.25).
const Points Corner{{0.25, 0.25}, {0.75, 0.25}, {0.5, 0.75}};

} // namespace

void TestToolLine::geometry_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Points>("points");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Points>("expected");

    // Width 10 reaches 0.02 of a 500-pixel height and 0.01 of 1000 pixels.
    const QSize wide(1000, 500);
    const QSize square(1000, 1000);
    // For a horizontal line at 1000 by 500 the offset is in y: 10 / 500 = 0.02 each side, giving
    // 0.48 and 0.52. Vertex order is start side A, start side B, end side B, end side A.
    QTest::newRow("two-point segment") << int(ToolLine::Segments) << Points{{0.25, 0.5}, {0.75, 0.5}} << wide
                                       << Points{{0.25, 0.48}, {0.25, 0.52}, {0.75, 0.52}, {0.75, 0.48}};
    // Segments pair points 0 and 1, then 2 and 3. The fifth point has no partner, so there are two
    // quads and 8 vertices, each 0.01 thick on a square output.
    QTest::newRow("segments skip an unpaired point")
        << int(ToolLine::Segments) << Points{{0.1, 0.1}, {0.3, 0.1}, {0.1, 0.3}, {0.3, 0.3}, {0.9, 0.9}} << square
        << Points{{0.1, 0.09}, {0.1, 0.11}, {0.3, 0.11}, {0.3, 0.09},
                  {0.1, 0.29}, {0.1, 0.31}, {0.3, 0.31}, {0.3, 0.29}};
    // Each path segment gets its own quad. Where the direction does not change, both quads end
    // square at the joint (0.5), so its corners appear twice.
    QTest::newRow("straight path keeps its corners")
        << int(ToolLine::Path) << Points{{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}} << wide
        << Points{{0.2, 0.48}, {0.2, 0.52}, {0.5, 0.52}, {0.5, 0.48},
                  {0.5, 0.48}, {0.5, 0.52}, {0.8, 0.52}, {0.8, 0.48}};
    // The outer corners meet at (0.61, 0.19), the inner ones at (0.59, 0.21).
    QTest::newRow("right-angle join") << int(ToolLine::Path) << Points{{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.6}} << square
                                      << Points{{0.2, 0.19},  {0.2, 0.21},  {0.59, 0.21}, {0.61, 0.19},
                                                {0.61, 0.19}, {0.59, 0.21}, {0.59, 0.6},  {0.61, 0.6}};
    // Directions that differ by rounding alone must not meet: these offset
    // lines would, 0.057 beyond the joint.
    QTest::newRow("straight slanted path keeps its corners")
        << int(ToolLine::Path) << Points{{0.025, 0.05}, {0.1, 0.15}, {0.175, 0.25}} << square
        << Points{{0.033, 0.044}, {0.017, 0.056}, {0.092, 0.156}, {0.108, 0.144},
                  {0.108, 0.144}, {0.092, 0.156}, {0.167, 0.256}, {0.183, 0.244}};
    // Turning back along (-0.8, 0.6): the mitre reaches 0.03 beyond the joint.
    QTest::newRow("sharp join") << int(ToolLine::Path) << Points{{0.1, 0.5}, {0.5, 0.5}, {0.1, 0.8}} << square
                                << Points{{0.1, 0.49},  {0.1, 0.51},  {0.47, 0.51},   {0.53, 0.49},
                                          {0.53, 0.49}, {0.47, 0.51}, {0.094, 0.792}, {0.106, 0.808}};
    // The loop adds a closing segment from the last point back to the first: four points give four
    // mitred quads, 16 vertices.
    QTest::newRow("closed loop") << int(ToolLine::Loop) << Points{{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}
                                 << square << Points{{0.19, 0.19}, {0.21, 0.21}, {0.79, 0.21}, {0.81, 0.19},
                                                     {0.81, 0.19}, {0.79, 0.21}, {0.79, 0.79}, {0.81, 0.81},
                                                     {0.81, 0.81}, {0.79, 0.79}, {0.21, 0.79}, {0.19, 0.81},
                                                     {0.19, 0.81}, {0.21, 0.79}, {0.21, 0.21}, {0.19, 0.19}};
    // With two points the closing segment retraces the first, so the second quad is the first with
    // its corners in a different order.
    QTest::newRow("loop of two points goes there and back")
        << int(ToolLine::Loop) << Points{{0.2, 0.5}, {0.8, 0.5}} << wide
        << Points{{0.2, 0.48}, {0.2, 0.52}, {0.8, 0.52}, {0.8, 0.48},
                  {0.8, 0.52}, {0.8, 0.48}, {0.2, 0.48}, {0.2, 0.52}};
    // Each point after the first gets a quad from the origin (0.5, 0.5) to it, so three points
    // give two quads.
    QTest::newRow("rays from one origin") << int(ToolLine::Rays) << Points{{0.5, 0.5}, {0.9, 0.5}, {0.5, 0.1}} << square
                                          << Points{{0.5, 0.49}, {0.5, 0.51}, {0.9, 0.51}, {0.9, 0.49},
                                                    {0.49, 0.5}, {0.51, 0.5}, {0.51, 0.1}, {0.49, 0.1}};
    // A single point has no ray, so no vertices are built.
    QTest::newRow("rays with one point") << int(ToolLine::Rays) << Points{{0.5, 0.5}} << square << Points();
    // Pixels give one vertex per point at the point itself, whatever the width and size.
    QTest::newRow("pixels") << int(ToolLine::Pixels) << Corner << wide << Corner;
    // A repeated point has no direction: its quad lies on the point and the
    // neighbours end square instead of mitring against it.
    QTest::newRow("repeated point") << int(ToolLine::Path) << Points{{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.2}, {0.6, 0.6}}
                                    << square << Points{{0.2, 0.19}, {0.2, 0.21}, {0.6, 0.21}, {0.6, 0.19},
                                                        {0.6, 0.2},  {0.6, 0.2},  {0.6, 0.2},  {0.6, 0.2},
                                                        {0.61, 0.2}, {0.59, 0.2}, {0.59, 0.6}, {0.61, 0.6}};
}

void TestToolLine::geometry()
{
    QFETCH(int, type);
    QFETCH(Points, points);
    QFETCH(QSize, size);
    QFETCH(Points, expected);

    auto shape = line(Type(type), points);
    // The geometry depends on the output size: the same width in pixels is a different unit offset
    // on each axis.
    shape->redraw(size);
    QVERIFY2(samePoints(positions(*shape), expected, 1e-6), qPrintable(pointsText(positions(*shape))));
    QCOMPARE(shape->vertexCount(), expected.size());
    QCOMPARE(shape->triangleCount(), 0);
    // Bounds span the vertices.
    const QRectF expectedBounds = QPolygonF(expected).boundingRect();
    QVERIFY(nearPoint(shape->bounds().topLeft(), expectedBounds.topLeft()));
    QVERIFY(nearPoint(shape->bounds().bottomRight(), expectedBounds.bottomRight()));
}

void TestToolLine::textureCoordinates_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    // Storage size of the texture on unit 1; none when empty.
    QTest::addColumn<QSize>("texture");
    QTest::addColumn<Points>("points");
    QTest::addColumn<Points>("expected");

    const int length = int(TexMapMode::Length);
    const int stretch = int(TexMapMode::Stretch);
    // Segments of lengths 0.1 and 0.3: a quarter and three quarters of the run.
    const Points path{{0.2, 0.5}, {0.3, 0.5}, {0.6, 0.5}};
    QTest::newRow("path by length") << int(ToolLine::Path) << length << QSize() << path
                                    << Points{{0, 0},    {0, 1},    {0.25, 1}, {0.25, 0},
                                              {0.25, 0}, {0.25, 1}, {1, 1},    {1, 0}};
    // One texel of a 64 by 32 texture inset at the start of each quad and at top and bottom.
    QTest::newRow("path by length, texel inset")
        << int(ToolLine::Path) << length << QSize(64, 32) << path
        << Points{{1 / 64.0, 1 / 32.0},        {1 / 64.0, 31 / 32.0},        {0.25, 31 / 32.0}, {0.25, 1 / 32.0},
                  {0.25 + 1 / 64.0, 1 / 32.0}, {0.25 + 1 / 64.0, 31 / 32.0}, {1, 31 / 32.0},    {1, 1 / 32.0}};
    // A single segment takes the whole 0 to 1 run by length.
    QTest::newRow("segments by length") << int(ToolLine::Segments) << length << QSize() << path.mid(0, 2)
                                        << Points{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // Otherwise the texture spans the bounds 0.2 to 0.6 by 0.48 to 0.52.
    QTest::newRow("path stretched over its bounds")
        << int(ToolLine::Path) << stretch << QSize() << path
        << Points{{0, 0}, {0, 1}, {0.25, 1}, {0.25, 0}, {0.25, 0}, {0.25, 1}, {1, 1}, {1, 0}};
    QTest::newRow("loop stretched over its bounds")
        << int(ToolLine::Loop) << stretch << QSize() << Points{{0.2, 0.5}, {0.6, 0.5}}
        << Points{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}};
    // The bounds of these pixels are 0.2 to 0.6 by 0.5 to 0.7, so (0.3, 0.5) maps to (0.25, 0) and
    // (0.6, 0.7) to (1, 1).
    QTest::newRow("pixels stretched over their bounds")
        << int(ToolLine::Pixels) << stretch << QSize() << Points{{0.2, 0.5}, {0.3, 0.5}, {0.6, 0.7}}
        << Points{{0, 0}, {0.25, 0}, {1, 1}};
    // By length, each pixel's unit-1 coordinate is its own position.
    QTest::newRow("pixels by length keep their positions")
        << int(ToolLine::Pixels) << length << QSize() << Points{{0.2, 0.5}, {0.3, 0.5}, {0.6, 0.7}}
        << Points{{0.2, 0.5}, {0.3, 0.5}, {0.6, 0.7}};
}

void TestToolLine::textureCoordinates()
{
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(QSize, texture);
    QFETCH(Points, points);
    QFETCH(Points, expected);

    Brush brush;
    brush.setTexMapMode1(TexMapMode(mode));
    // An empty size leaves unit 1 without a texture, so no texel inset applies.
    if (!texture.isEmpty())
        brush.setTexture1(QSharedPointer<TestTexture>::create(QImage(texture, QImage::Format_ARGB32)));
    auto shape = QSharedPointer<ToolLine>::create(brush, Type(type), 10.0);
    for (const QPointF &p : points)
        shape->addPoint(p);
    shape->redraw(QSize(1000, 500));
    QVERIFY2(samePoints(texCoords(*shape, 6), expected, 1e-5), qPrintable(pointsText(texCoords(*shape, 6))));

    // The brush image spans every quad; a pixel takes its own position.
    Points image;
    for (int i = 0; i < shape->vertexCount(); ++i) {
        const QPointF corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        // On unit 0 each quad's four vertices take the corners in build order. For pixels, vertex
        // i is point i.
        image.append(type == ToolLine::Pixels ? points.at(i) : corners[i % 4]);
    }
    QVERIFY2(samePoints(texCoords(*shape, 2), image, 1e-5), qPrintable(pointsText(texCoords(*shape, 2))));
}

void TestToolLine::pressSequences_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("control");
    QTest::addColumn<InputSteps>("input");
    QTest::addColumn<Points>("expected");
    QTest::addColumn<QStringList>("entries");

    const QStringList twoAdds{"Point Add", "Point Add"};
    // Each line type gets the same three rows, prefixed with its name.
    for (int type : {int(ToolLine::Pixels), int(ToolLine::Segments), int(ToolLine::Path), int(ToolLine::Loop),
                     int(ToolLine::Rays)}) {
        // A throwaway empty shape of this type is built only to read its name.
        const QByteArray kind = line(Type(type), {})->name().toLatin1();
        // Three presses make three points but only two Point Add entries: the first point is
        // placed without a command.
        QTest::newRow(kind + ": three presses") << type << false << clicks(Corner) << Corner << twoAdds;
        // The second press is held and moved, so the new point ends where the drag stops, still
        // with no Point Move entry.
        QTest::newRow(kind + ": a held press drags the new point")
            << type << false << clicks(Corner.mid(0, 2)) + InputSteps{{{0.875, 0.75}, 1}, {{0.875, 0.875}, 1}}
            << Points{Corner.at(0), Corner.at(1), {0.875, 0.875}} << twoAdds;
        // A press on the existing point (0.75, 0.25) drags it, and the release records one Point
        // Move.
        QTest::newRow(kind + ": a press on a point drags it")
            << type << false
            << clicks(Corner)
                + InputSteps{{{0.75, 0.25}, 1}, {{0.8125, 0.25}, 1}, {{0.875, 0.375}, 1}, {{0.875, 0.375}, 0}}
            << Points{{0.25, 0.25}, {0.875, 0.375}, {0.5, 0.75}} << twoAdds + QStringList{"Point Move"};
    }
    // With control held the point moves a tenth of the 0.125 drag: 0.75 + 0.0125 = 0.7625.
    QTest::newRow("control drags a tenth of the way")
        << int(ToolLine::Path) << true
        << clicks(Corner) + InputSteps{{{0.75, 0.25}, 1}, {{0.875, 0.25}, 1}, {{0.875, 0.25}, 0}}
        << Points{{0.25, 0.25}, {0.7625, 0.25}, {0.5, 0.75}} << twoAdds + QStringList{"Point Move"};
    // Each press and release pair is its own entry. The second press is at (0.875, 0.25), where
    // the first drag left the point.
    QTest::newRow("two drags are two entries")
        << int(ToolLine::Rays) << false
        << clicks(Corner) + InputSteps{{{0.75, 0.25}, 1},  {{0.875, 0.25}, 1},  {{0.875, 0.25}, 0},
                                       {{0.875, 0.25}, 1}, {{0.875, 0.125}, 1}, {{0.875, 0.125}, 0}}
        << Points{{0.25, 0.25}, {0.875, 0.125}, {0.5, 0.75}} << twoAdds + QStringList{"Point Move", "Point Move"};
    // The probe reaches 20 of the viewport's 1000 pixels.
    QTest::newRow("a press within reach of a path's segment inserts")
        << int(ToolLine::Path) << false << clicks({{0, 0}, {1, 0}}) + click({0.5, 0.015})
        << Points{{0, 0}, {0.5, 0.015}, {1, 0}} << twoAdds;
    QTest::newRow("a press beyond reach appends")
        << int(ToolLine::Path) << false << clicks({{0, 0}, {1, 0}}) + click({0.5, 0.03})
        << Points{{0, 0}, {1, 0}, {0.5, 0.03}} << twoAdds;
    // The inserted point at index 1 is the one the held press then moves, giving Add, Add, Move.
    QTest::newRow("an inserted point follows through moves")
        << int(ToolLine::Path) << false
        << clicks({{0, 0}, {1, 0}}) + InputSteps{{{0.5, 0.015}, 1}, {{0.5, 0.125}, 1}, {{0.5, 0.125}, 0}}
        << Points{{0, 0}, {0.5, 0.125}, {1, 0}} << QStringList{"Point Add", "Point Add", "Point Move"};
    // Segments append even within reach of a segment.
    QTest::newRow("segments do not insert")
        << int(ToolLine::Segments) << false << clicks({{0, 0}, {1, 0}}) + click({0.5, 0.015})
        << Points{{0, 0}, {1, 0}, {0.5, 0.015}} << twoAdds;
    // The closing segment of a loop runs from (0.5, 0.75) back to (0.25, 0.25). A press near it
    // appends rather than inserts.
    QTest::newRow("a press next to the closing segment of a loop appends")
        << int(ToolLine::Loop) << false << clicks(Corner) + click({0.37, 0.5}) << Corner + Points{{0.37, 0.5}}
        << twoAdds + QStringList{"Point Add"};
    QTest::newRow("a press next to a loop's first segment inserts")
        << int(ToolLine::Loop) << false << clicks(Corner) + click({0.5, 0.26})
        << Points{Corner.at(0), {0.5, 0.26}, Corner.at(1), Corner.at(2)} << twoAdds + QStringList{"Point Add"};
    // Button 2 on a point pushes Point Remove for Path, Loop and the ends of Rays. It does nothing
    // on the ray origin, on Segments, on Pixels, or away from every point.
    QTest::newRow("button 2 removes a path's point")
        << int(ToolLine::Path) << false << clicks(Corner) + click({0.75, 0.25}, 2) << Points{{0.25, 0.25}, {0.5, 0.75}}
        << twoAdds + QStringList{"Point Remove"};
    QTest::newRow("button 2 removes a ray's end")
        << int(ToolLine::Rays) << false << clicks(Corner) + click({0.5, 0.75}, 2) << Corner.mid(0, 2)
        << twoAdds + QStringList{"Point Remove"};
    QTest::newRow("button 2 keeps the origin of rays")
        << int(ToolLine::Rays) << false << clicks(Corner) + click({0.25, 0.25}, 2) << Corner << twoAdds;
    QTest::newRow("button 2 does nothing to segments")
        << int(ToolLine::Segments) << false << clicks(Corner) + click({0.75, 0.25}, 2) << Corner << twoAdds;
    QTest::newRow("button 2 does nothing to pixels")
        << int(ToolLine::Pixels) << false << clicks(Corner) + click({0.75, 0.25}, 2) << Corner << twoAdds;
    QTest::newRow("button 2 away from points removes nothing")
        << int(ToolLine::Loop) << false << clicks(Corner) + click({0.5, 0.5}, 2) << Corner << twoAdds;
}

void TestToolLine::pressSequences()
{
    QFETCH(int, type);
    QFETCH(bool, control);
    QFETCH(InputSteps, input);
    QFETCH(Points, expected);
    QFETCH(QStringList, entries);

    auto shape = line(Type(type), {});
    InputFeeder feeder(shape);
    GraphicsViewport viewport;
    viewport.setRect(0, 0, 1000, 500);
    feeder.mSource = &viewport;
    // Feeds the steps through the base class's window, holding control when the row asks.
    feeder.play(input, &mWindow, control);

    QVERIFY2(samePoints(shape->points(), expected), qPrintable(pointsText(shape->points())));
    QCOMPARE(undoTexts(), entries);
    QUndoStack &stack = *App::instance()->undoStack();
    QVERIFY(shape->vertexCount() > 0);
    // Ten floats per vertex, so no stale floats are left after the last rebuild.
    QCOMPARE(shape->vertices().size(), 10 * shape->vertexCount());

    // Undoing every entry leaves the first point; redoing gives back the very
    // same points and geometry.
    const QVector<float> vertices = shape->vertices();
    while (stack.canUndo())
        stack.undo();
    // Undo stops at the first point, which no command placed.
    QVERIFY2(samePoints(shape->points(), expected.mid(0, 1)), qPrintable(pointsText(shape->points())));
    while (stack.canRedo())
        stack.redo();
    QVERIFY2(samePoints(shape->points(), expected), qPrintable(pointsText(shape->points())));
    // Redo must rebuild exactly the same vertices, not merely the same points.
    QCOMPARE(shape->vertices(), vertices);
}

void TestToolLine::heldButtonWithoutPointsChangesNothing()
{
    auto shape = line(ToolLine::Path, {});
    auto layer = QSharedPointer<LayerBase>::create();
    layer->addTool(shape.staticCast<Tool>());
    GraphicsViewport viewport;
    viewport.setRect(0, 0, 1000, 500);
    // Button 1 down in both samples: held, not pressed.
    InputPoint previous(&viewport, QPointF(0.25, 0.25), true, false, 0);
    InputPoint current(&viewport, QPointF(0.5, 0.5), true, false, 0);
    current.mLayer = layer;
    QVERIFY(shape->inputEvent(current, previous));
    QVERIFY(shape->points().isEmpty());
    QCOMPARE(shape->vertexCount(), 0);
    QCOMPARE(App::instance()->undoStack()->count(), 0);
    QVERIFY(!viewport.toolDecorationChanged());
}

void TestToolLine::withoutLayerOnlyTheFirstPointIsPlaced()
{
    auto shape = line(ToolLine::Path, {});
    InputFeeder feeder(shape, false);
    // The later presses and the drag would each need a command; none is pushed and the points stay
    // as the first click left them.
    feeder.play(clicks(Corner) + InputSteps{{{0.25, 0.25}, 1}, {{0.5, 0.5}, 1}, {{0.5, 0.5}, 0}});
    // The first point needs no command; presses and drags that would push one push none.
    QVERIFY(samePoints(shape->points(), {{0.25, 0.25}}));
    QCOMPARE(App::instance()->undoStack()->count(), 0);
}

void TestToolLine::insertionHandleOnlyWhileNoPointIsHovered()
{
    auto shape = line(ToolLine::Path, {});
    InputFeeder feeder(shape);
    GraphicsViewport viewport;
    viewport.setRect(0, 0, 1000, 500);
    feeder.mSource = &viewport;
    feeder.play(clicks(Corner));
    // The flag is cleared so the next check sees only the hover's change.
    viewport.setToolDecorationChanged(false);

    feeder.sample(QPointF(0.5, 0.26), 0);
    QVERIFY(viewport.toolDecorationChanged());
    QList<HandlePoint> handles = shape->handles();
    QCOMPARE(handles.size(), 4);
    // While no point is hovered, the insertion handle comes first, at the nearest spot on the
    // first segment: (0.5, 0.26) projects to (0.5, 0.25). The three points follow.
    QCOMPARE(handles.at(0).mPosition, QPointF(0.5, 0.25));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(handles.at(i + 1).mPosition, Corner.at(i));
    // Over a point, within reach of a segment: the points alone.
    feeder.sample(QPointF(0.745, 0.25), 0);
    QCOMPARE(shape->handles().size(), 3);
    // Out of reach of every segment.
    feeder.sample(QPointF(0.9, 0.9), 0);
    QCOMPARE(shape->handles().size(), 3);
}

void TestToolLine::pointCommands()
{
    auto shape = line(ToolLine::Path, Corner.mid(0, 2));
    shape->redraw(QSize(1000, 1000));
    const QVector<float> before = shape->vertices();
    QUndoStack &stack = *App::instance()->undoStack();

    // Adding at index 2 appends the third point, and the path is rebuilt as two quads, 8 vertices.
    stack.push(new CommandToolPointAdd(shape, QPointF(0.5, 0.75), 2));
    QVERIFY(samePoints(shape->points(), Corner));
    QCOMPARE(shape->vertexCount(), 8);
    // The move adds an offset: (0.75, 0.25) + (0, 0.125) gives (0.75, 0.375).
    stack.push(new CommandToolPointMove(shape, QPointF(0, 0.125), 1));
    QVERIFY(samePoints(shape->points(), {{0.25, 0.25}, {0.75, 0.375}, {0.5, 0.75}}));
    stack.push(new CommandToolPointRemove(shape, 0));
    QVERIFY(samePoints(shape->points(), {{0.75, 0.375}, {0.5, 0.75}}));
    // Removing point 0 leaves one segment, 4 vertices.
    QCOMPARE(shape->vertexCount(), 4);

    stack.undo();
    QVERIFY(samePoints(shape->points(), {{0.25, 0.25}, {0.75, 0.375}, {0.5, 0.75}}));
    stack.undo();
    stack.undo();
    QVERIFY(samePoints(shape->points(), Corner.mid(0, 2)));
    // Rebuilt for the size last given, as before the edits.
    QCOMPARE(shape->vertices(), before);
    stack.redo();
    stack.redo();
    stack.redo();
    QVERIFY(samePoints(shape->points(), {{0.75, 0.375}, {0.5, 0.75}}));

    // Indexes outside the points change nothing.
    shape->insertPoint(5, QPointF(0.5, 0.5));
    shape->removePointAt(-1);
    shape->movePoints({7}, QPointF(0.5, 0.5));
    QVERIFY(samePoints(shape->points(), {{0.75, 0.375}, {0.5, 0.75}}));
    QCOMPARE(shape->point(1), QPointF(0.5, 0.75));
    // An out-of-range point() returns a default QPointF.
    QCOMPARE(shape->point(2), QPointF());
    QCOMPARE(shape->polygon(), QPolygonF(Points{{0.75, 0.375}, {0.5, 0.75}}));
    // removePoint takes every equal point and rebuilds nothing.
    shape->addPoint(QPointF(0.5, 0.75));
    // (0.5, 0.75) is now present twice, and both copies go. Because no rebuild runs, the vertices
    // still describe the old two-point path.
    shape->removePoint(QPointF(0.5, 0.75));
    QVERIFY(samePoints(shape->points(), {{0.75, 0.375}}));
    QCOMPARE(shape->vertexCount(), 4);
}

void TestToolLine::lineWidth()
{
    auto shape = line(ToolLine::Segments, {{0.25, 0.5}, {0.75, 0.5}}, 10.0);
    QCOMPARE(shape->lineWidth(), 10.0);
    shape->redraw(QSize(1000, 500));
    // A point added without a rebuild shows whether a width change rebuilt.
    shape->addPoint(QPointF(0.25, 0.25));
    shape->addPoint(QPointF(0.75, 0.25));
    // The same width as before triggers no rebuild, so the count stays at 4 even though four
    // points are now held.
    shape->setLineWidth(10.0);
    QCOMPARE(shape->vertexCount(), 4);
    shape->setLineWidth(5.0);
    QCOMPARE(shape->lineWidth(), 5.0);
    // A new width rebuilds both segments: 8 vertices, with the first at 0.5 - 5 / 500 = 0.49.
    QCOMPARE(shape->vertexCount(), 8);
    QVERIFY(nearPoint(positions(*shape).at(0), QPointF(0.25, 0.49)));
}

void TestToolLine::namesAndPrimitives_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("primitive");

    QTest::newRow("pixels") << 0 << "Pixels" << GL_POINTS;
    QTest::newRow("segments") << 1 << "Segments" << GL_QUADS;
    QTest::newRow("path") << 2 << "Path" << GL_QUADS;
    QTest::newRow("loop") << 3 << "Loop" << GL_QUADS;
    QTest::newRow("rays") << 4 << "Rays" << GL_QUADS;
    // An unknown type draws nothing and keeps the primitive it had.
    QTest::newRow("unknown") << 9 << "Line" << 0;
}

void TestToolLine::namesAndPrimitives()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(int, primitive);

    auto shape = line(Type(type), Corner);
    shape->redraw(QSize(1000, 500));
    QCOMPARE(shape->name(), name);
    QCOMPARE(shape->primitive(), primitive);
    QCOMPARE(shape->type(), Type(type));
    // Only the unknown type is left without vertices.
    QCOMPARE(shape->vertexCount() == 0, type > 4);
    QVERIFY(shape->hasMapping());
}

void TestToolLine::cloneHasNoSelection()
{
    auto shape = line(ToolLine::Loop, {});
    InputFeeder feeder(shape);
    GraphicsViewport viewport;
    viewport.setRect(0, 0, 1000, 500);
    feeder.mSource = &viewport;
    feeder.play(clicks(Corner));
    shape->setMapping(0, QPointF(0.25, 0.25));
    feeder.sample(QPointF(0.5, 0.26), 0);
    // Hovering near the first segment shows the insertion handle plus the three points.
    QCOMPARE(shape->handles().size(), 4);

    QScopedPointer<ToolLine> copy(dynamic_cast<ToolLine *>(shape->clone()));
    QVERIFY(copy);
    QVERIFY(copy->uuid() != shape->uuid());
    QVERIFY(samePoints(copy->points(), Corner));
    QCOMPARE(copy->type(), ToolLine::Loop);
    QCOMPARE(copy->lineWidth(), 10.0);
    QCOMPARE(copy->mapping(), shape->mapping());
    QCOMPARE(copy->vertices(), shape->vertices());
    QCOMPARE(copy->bounds(), shape->bounds());
    // The clone carries no hover state, so it shows only its three points.
    QCOMPARE(copy->handles().size(), 3);
    QVERIFY(copy->isFinished());
}

void TestToolLine::streamRoundTrip_data()
{
    QTest::addColumn<int>("type");
    // One row per type, from Pixels to Rays, named after the type.
    for (int type = ToolLine::Pixels; type <= ToolLine::Rays; ++type)
        QTest::newRow(qPrintable(line(Type(type), {})->name())) << type;
}

void TestToolLine::streamRoundTrip()
{
    QFETCH(int, type);
    auto shape = line(Type(type), Corner, 4.0);
    // The width 4 and this mapping are set so the test can show that load does not restore them.
    shape->setMapping(1, QPointF(0.75, 0.125));
    shape->redraw(QSize(1000, 500));

    const QByteArray bytes = saved(*shape);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_5);
    ToolLine read;
    QCOMPARE(read.load(in), 104u);
    QVERIFY(in.atEnd());
    QCOMPARE(read.type(), Type(type));
    QVERIFY(samePoints(read.points(), Corner));
    QCOMPARE(read.primitive(), shape->primitive());
    QCOMPARE(read.uuid(), shape->uuid());
    // The vertices are the record's; width and mapping are not in this form.
    QCOMPARE(read.vertices(), shape->vertices());
    QCOMPARE(read.vertexCount(), shape->vertexCount());
    QCOMPARE(read.bounds(), shape->bounds());
    // A read line takes width 1.0 and the default mapping.
    QCOMPARE(read.lineWidth(), 1.0);
    QCOMPARE(read.mapping(), (QList<QPointF>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
}

void TestToolLine::streamExtrasLayout()
{
    auto shape = line(ToolLine::Rays, {{0.25, 0.5}, {0.75, 0.125}});
    const QByteArray bytes = saved(*shape);

    // After the brush: the line type, then the points as a count and doubles.
    QByteArray expected;
    QDataStream stream(&expected, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_5);
    // 4 is Rays' type value and 2 the point count. With four doubles the tail is 4 + 4 + 32 = 40
    // bytes.
    stream << quint32(4) << quint32(2);
    for (double value : {0.25, 0.5, 0.75, 0.125})
        stream << value;
    QCOMPARE(bytes.right(expected.size()), expected);
}

void TestToolLine::damagedPointCountIsRejected()
{
    auto source = line(ToolLine::Path, Corner);
    source->redraw(QSize(1000, 500));
    QByteArray bytes = saved(*source);
    // The point count sits before three points of two doubles each.
    QDataStream patch(&bytes, QIODevice::ReadWrite);
    // The three points take 3 * 2 * 8 = 48 bytes, and the 4-byte count sits just before them.
    patch.device()->seek(bytes.size() - 4 - 48);
    // 0x7FFFFFFF is 2147483647, the count named in the expected warning.
    patch << quint32(0x7FFFFFFF);

    auto shape = line(ToolLine::Rays, {{0.5, 0.5}, {0.75, 0.5}});
    shape->redraw(QSize(1000, 500));
    const QVector<float> vertices = shape->vertices();
    const QUuid uuid = shape->uuid();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Damaged record: line points count 2147483647"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Line record rejected"));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(shape->load(in), 0u);
    // The claimed count must be rejected without reading or reserving that many points: the load
    // has to finish within a second.
    QVERIFY(timer.elapsed() < 1000);
    // The line is as it was.
    QCOMPARE(shape->type(), ToolLine::Rays);
    QVERIFY(samePoints(shape->points(), {{0.5, 0.5}, {0.75, 0.5}}));
    QCOMPARE(shape->vertices(), vertices);
    QCOMPARE(shape->uuid(), uuid);
    QCOMPARE(shape->primitive(), GL_QUADS);
}

void TestToolLine::settingsRoundTrip_data()
{
    // Same rows as streamRoundTrip: one per type.
    streamRoundTrip_data();
}

void TestToolLine::settingsRoundTrip()
{
    QFETCH(int, type);
    auto shape = line(Type(type), Corner, 4.0);
    shape->setMapping(2, QPointF(0.125, 0.875));
    shape->redraw(QSize(1000, 500));

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("line.ini")), QSettings::IniFormat);
    shape->saveSettings(settings);
    QCOMPARE(settings.value(QStringLiteral("type")).toInt(), type);
    QCOMPARE(settings.value(QStringLiteral("width")).toDouble(), 4.0);
    QCOMPARE(settings.value(QStringLiteral("points/size")).toInt(), 3);
    // Settings arrays are 1-based, so points/3 is Corner[2] and mapping/3 is mapping[2].
    QCOMPARE(settings.value(QStringLiteral("points/3/p")).toPointF(), QPointF(0.5, 0.75));
    QCOMPARE(settings.value(QStringLiteral("mapping/3/p")).toPointF(), QPointF(0.125, 0.875));

    ToolLine read;
    read.loadSettings(settings);
    QCOMPARE(read.type(), Type(type));
    QCOMPARE(read.lineWidth(), 4.0);
    QVERIFY(samePoints(read.points(), Corner));
    QCOMPARE(read.mapping(), shape->mapping());
    QCOMPARE(read.primitive(), shape->primitive());
    QCOMPARE(read.uuid(), shape->uuid());
    // No output size is known here: the recorded geometry stands, to the six
    // digits the record keeps, and the next redraw rebuilds it.
    QVERIFY(samePoints(positions(read), positions(*shape), 1e-6));
    read.redraw(QSize(1000, 500));
    // After a redraw at the same size the vertices match exactly.
    QCOMPARE(read.vertices(), shape->vertices());
}

void TestToolLine::settingsWithoutWidthCollapse()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("line.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("type"), int(ToolLine::Segments));
    PointArraySettings::write(settings, QStringLiteral("points"), Corner.mid(0, 2));
    PointArraySettings::write(settings, QStringLiteral("mapping"), {{0.5, 0.5}});

    ToolLine read;
    read.loadSettings(settings);
    // With no width key the width is 0, so the rebuilt quad collapses onto the segment: each end's
    // two corners equal the end point.
    QCOMPARE(read.lineWidth(), 0.0);
    QCOMPARE(read.primitive(), GL_QUADS);
    // Missing mapping points take their defaults.
    QCOMPARE(read.mapping(), (QList<QPointF>{{0.5, 0.5}, {1, 0}, {0, 1}, {1, 1}}));
    read.redraw(QSize(1000, 500));
    QVERIFY(samePoints(positions(read), {Corner.at(0), Corner.at(0), Corner.at(1), Corner.at(1)}, 1e-7));
}

void TestToolLine::damagedSettingsArrayIsBounded()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("line.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("type"), int(ToolLine::Path));
    PointArraySettings::write(settings, QStringLiteral("points"), Corner);
    // The size entry claims a billion entries but only three are written. The loader warns, reads
    // the three that exist and stays within a second.
    settings.setValue(QStringLiteral("points/size"), 1000000000);

    ToolLine read;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("array \"points\" claims 1000000000 entries, holds 3"));
    QElapsedTimer timer;
    timer.start();
    read.loadSettings(settings);
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(samePoints(read.points(), Corner));
}

void TestToolLine::factoryAndLayerRebuildLines()
{
    const QSharedPointer<Tool> made = ToolFactory::create(QStringLiteral("ToolLine"));
    QVERIFY(qSharedPointerDynamicCast<ToolLine>(made));
    QCOMPARE(made->primitive(), GL_POINTS);
    // A line from the factory has width 1.0 and draws GL_POINTS.
    QCOMPARE(qSharedPointerDynamicCast<ToolLine>(made)->lineWidth(), 1.0);

    auto path = line(ToolLine::Path, Corner, 3.0);
    path->redraw(QSize(1000, 500));
    auto rays = line(ToolLine::Rays, Corner.mid(0, 2), 2.0);
    // Unlike the bare stream record, reading back through a layer restores each line's width along
    // with its type, points and id.
    const QList<QSharedPointer<Tool>> shapes = readBackThroughLayer({path, rays});
    QCOMPARE(shapes.size(), 2);
    auto readPath = qSharedPointerDynamicCast<ToolLine>(shapes.at(0));
    auto readRays = qSharedPointerDynamicCast<ToolLine>(shapes.at(1));
    QVERIFY(readPath && readRays);
    QCOMPARE(readPath->type(), ToolLine::Path);
    QCOMPARE(readPath->lineWidth(), 3.0);
    QVERIFY(samePoints(readPath->points(), Corner));
    QCOMPARE(readRays->type(), ToolLine::Rays);
    QCOMPARE(readRays->lineWidth(), 2.0);
    QCOMPARE(readRays->uuid(), rays->uuid());
}

QUENWICK_TEST_MAIN(TestToolLine)
#include "tst_toolline.moc"
