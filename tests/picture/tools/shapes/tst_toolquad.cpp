/*
 * Checks the quad shape tool through simulated pointer input, undo commands, stream records,
 * settings files and the tool factory. Many tests build a ToolQuad with square(), which drags out
 * the quad from (0.25, 0.25) to (0.75, 0.75) through an InputFeeder. They then compare its eight
 * handles and its 40-float vertex array with expected corners, using corners() and
 * checkGeometry(). For a down-right drag the corners are numbered top-left, top-right,
 * bottom-left, bottom-right, and handles 4 to 7 are edge midpoints. The vertex array lists the
 * corners in the order c2, c3, c1, c0. Handle moves go through the application's undo stack as
 * "Point Move" commands, so many tests also count its entries.
 */
#include "picture/tools/shapes/toolquad.h"

#include "app/app.h"
#include "inputfeeder.h"
#include "media/testtexture.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/pointcommands/commandtoolpointmove.h"
#include "picture/tools/toolfactory.h"
#include "pointlists.h"
#include "shapebytes.h"
#include "shapeinputtest.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>

// QTest runs each slot that has a _data partner once for every row of that table.
class TestToolQuad : public ShapeInputTest
{
    Q_OBJECT

private slots:
    void dragCreatesQuad_data();
    void dragCreatesQuad();
    void handleDrags_data();
    void handleDrags();
    void movesMergeWithinOnePressOnly();
    void pressOnHandleKeepsHoverAndVertices();
    void withoutLayerNothingMoves();
    void samplesViewportGivesSizeAndRepaint();
    void textureFollowsMappingPoints();
    void setMappingIgnoresIndexFour();
    void cloneIsCreatedWithSameGeometry();
    void streamRoundTrip();
    void streamExtrasLayout();
    void streamVersion102KeepsDefaultMapping();
    void damagedMappingCountIsRejected();
    void settingsRoundTrip();
    void settingsWithFewVerticesAreCompleted();
    void factoryBuildsQuads();
};

namespace {

using Corners = QVector<QPointF>;

// Reads the first four handles, which hold the corners c0 to c3 in order.
Corners corners(Tool &shape)
{
    Corners list;
    const QList<HandlePoint> handles = shape.handles();
    for (int i = 0; i < 4; ++i)
        list << handles.at(i).mPosition;
    return list;
}

// The handles, midpoints and vertex positions that follow from four corners.
void checkGeometry(Tool &shape, const Corners &expected)
{
    const QList<HandlePoint> handles = shape.handles();
    // There are eight handles: the four corners, then the four edge midpoints checked below.
    QCOMPARE(handles.size(), 8);
    // Midpoint i + 4 is the middle of edges c0-c1, c2-c3, c0-c2 and c1-c3 in turn. For Square
    // these are (0.5, 0.25), (0.5, 0.75), (0.25, 0.5) and (0.75, 0.5).
    const QPointF midpoints[4] = {(expected[0] + expected[1]) / 2, (expected[2] + expected[3]) / 2,
                                  (expected[0] + expected[2]) / 2, (expected[1] + expected[3]) / 2};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(handles.at(i).mPosition, expected.at(i));
        QCOMPARE(handles.at(4 + i).mPosition, midpoints[i]);
        // Corner handles are plain rather than diamonds; the midpoints' flag is not checked here.
        QVERIFY(!handles.at(i).mDiamond);
    }
    // Vertices go around: c2, c3, c1, c0.
    const int order[4] = {2, 3, 1, 0};
    const QVector<float> &v = shape.vertices();
    // The array holds four vertices of ten floats each. The first two floats of a vertex are its
    // position, compared in single precision because the array stores floats.
    QCOMPARE(v.size(), 40);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(v.at(10 * i), float(expected.at(order[i]).x()));
        QCOMPARE(v.at(10 * i + 1), float(expected.at(order[i]).y()));
    }
}

// These are the corners of a down-right drag from (0.25, 0.25) to (0.75, 0.75). They are the
// starting point of most handle tests and the state an undo must restore.
const Corners Square{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};

// A quad dragged out from (0.25, 0.25) to (0.75, 0.75), with no undo entry.
QSharedPointer<ToolQuad> square(InputFeeder *&feeder, bool withLayer = true)
{
    auto quad = QSharedPointer<ToolQuad>::create(Brush());
    // The caller receives the feeder through the reference argument and owns it; the tests hold it
    // in a QScopedPointer. With withLayer false, the quad is still created, but later handle drags
    // do nothing.
    feeder = new InputFeeder(quad, withLayer);
    feeder->play(DragOut);
    return quad;
}

} // namespace

void TestToolQuad::dragCreatesQuad_data()
{
    // Each row gives input steps, each a point and a button state (1 held, 0 not), and the corners
    // they should produce.
    QTest::addColumn<InputSteps>("input");
    QTest::addColumn<Corners>("expected");

    QTest::newRow("drag") << DragOut << Square;
    // A drag up and left keeps c0 at the press point and c3 at the release. c1 takes the release x
    // and the press y, and c2 the press x and the release y, so the corners come out mirrored
    // rather than sorted.
    QTest::newRow("drag up and left") << steps({{{0.75, 0.75}, 1}, {{0.25, 0.25}, 1}, {{0.25, 0.25}, 0}})
                                      << Corners{{0.75, 0.75}, {0.25, 0.75}, {0.75, 0.25}, {0.25, 0.25}};
    // A click still gives a quad 0.1 by 0.1, grown by the float nearest 0.1.
    const double g = double(0.1f);
    QTest::newRow("click") << steps({{{0.25, 0.5}, 1}, {{0.25, 0.5}, 0}})
                           << Corners{{0.25, 0.5}, {0.25 + g, 0.5}, {0.25, 0.5 + g}, {0.25 + g, 0.5 + g}};
    // The pointer moves 0.003 + 0.004 = 0.007 in Manhattan length. That is small enough that both
    // far sides still grow by g, so c3 ends at (0.253 + g, 0.504 + g).
    QTest::newRow("tiny drag grows") << steps({{{0.25, 0.5}, 1}, {{0.253, 0.504}, 1}, {{0.253, 0.504}, 0}})
                                     << Corners{
                                            {0.25, 0.5}, {0.253 + g, 0.5}, {0.25, 0.504 + g}, {0.253 + g, 0.504 + g}};
    // Manhattan length 0.3: no growth, the quad keeps zero height.
    QTest::newRow("horizontal drag") << steps({{{0.25, 0.5}, 1}, {{0.55, 0.5}, 1}, {{0.55, 0.5}, 0}})
                                     << Corners{{0.25, 0.5}, {0.55, 0.5}, {0.25, 0.5}, {0.55, 0.5}};
    // A first sample at the origin leaves c0 at (0,0), so the next one anchors the quad.
    QTest::newRow("first sample at origin")
        << steps({{{0, 0}, 1}, {{0.125, 0.25}, 1}, {{0.5, 0.625}, 1}, {{0.5, 0.625}, 0}})
        << Corners{{0.125, 0.25}, {0.5, 0.25}, {0.125, 0.625}, {0.5, 0.625}};
    // A button-0 sample before the press does not start the quad; the press at (0.25, 0.25) does.
    QTest::newRow("hover before press changes nothing")
        << steps({{{0.5, 0.5}, 0}, {{0.25, 0.25}, 1}, {{0.75, 0.75}, 1}, {{0.75, 0.75}, 0}}) << Square;
}

void TestToolQuad::dragCreatesQuad()
{
    QFETCH(InputSteps, input);
    QFETCH(Corners, expected);

    auto quad = QSharedPointer<ToolQuad>::create(Brush());
    InputFeeder feeder(quad);
    feeder.play(input);
    checkGeometry(*quad, expected);
    // Two triangles over four vertices, drawn as GL_QUADS. Creating the quad by dragging leaves
    // the undo stack empty.
    QCOMPARE(quad->triangleCount(), 2);
    QCOMPARE(quad->vertexCount(), 4);
    QCOMPARE(quad->primitive(), GL_QUADS);
    QCOMPARE(App::instance()->undoStack()->count(), 0);
    // The bounds are those of the single-precision vertices.
    const QRectF bounds = QPolygonF(QVector<QPointF>(expected.begin(), expected.end())).boundingRect();
    const QRectF actual = quad->bounds();
    // Only the top-left and bottom-right corners of the two rectangles are compared, each within
    // 1e-6 in Manhattan length.
    for (const QPointF &d : {actual.topLeft() - bounds.topLeft(), actual.bottomRight() - bounds.bottomRight()})
        QVERIFY(d.manhattanLength() < 1e-6);
}

void TestToolQuad::handleDrags_data()
{
    // handleSize is set on the application before the drag and decides how far from a handle a
    // press still grabs it. entries is the number of undo commands the drag should leave.
    QTest::addColumn<double>("handleSize");
    QTest::addColumn<bool>("control");
    QTest::addColumn<InputSteps>("input");
    QTest::addColumn<Corners>("expected");
    QTest::addColumn<int>("entries");

    // The press lands exactly on corner 3, followed by two moves. Only the release position
    // (0.875, 0.625) matters, and the other three corners stay put.
    QTest::newRow("corner 3") << 0.02 << false
                              << steps(
                                     {{{0.75, 0.75}, 1}, {{0.8125, 0.75}, 1}, {{0.875, 0.625}, 1}, {{0.875, 0.625}, 0}})
                              << Corners{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.875, 0.625}} << 1;
    // The press is 0.015625 from corner 0 on each axis, inside the 0.02 handle size. The corner
    // moves by the pointer's delta (-0.125, 0) and lands on (0.125, 0.25), not on the pointer.
    QTest::newRow("corner 0 from just inside its reach")
        << 0.02 << false << steps({{{0.265625, 0.234375}, 1}, {{0.140625, 0.234375}, 1}, {{0.140625, 0.234375}, 0}})
        << Corners{{0.125, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}} << 1;
    // The pointer moves by (0.0625, -0.125), and corners 0 and 1 move by the same amount: (0.25,
    // 0.25) goes to (0.3125, 0.125) and (0.75, 0.25) to (0.8125, 0.125).
    QTest::newRow("midpoint 4 moves corners 0 and 1")
        << 0.02 << false << steps({{{0.5, 0.25}, 1}, {{0.5625, 0.125}, 1}, {{0.5625, 0.125}, 0}})
        << Corners{{0.3125, 0.125}, {0.8125, 0.125}, {0.25, 0.75}, {0.75, 0.75}} << 1;
    QTest::newRow("midpoint 5 moves corners 2 and 3")
        << 0.02 << false << steps({{{0.5, 0.75}, 1}, {{0.5, 0.875}, 1}, {{0.5, 0.875}, 0}})
        << Corners{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.875}, {0.75, 0.875}} << 1;
    QTest::newRow("midpoint 6 moves corners 0 and 2")
        << 0.02 << false << steps({{{0.25, 0.5}, 1}, {{0.125, 0.5}, 1}, {{0.125, 0.5}, 0}})
        << Corners{{0.125, 0.25}, {0.75, 0.25}, {0.125, 0.75}, {0.75, 0.75}} << 1;
    QTest::newRow("midpoint 7 moves corners 1 and 3")
        << 0.02 << false << steps({{{0.75, 0.5}, 1}, {{0.875, 0.5}, 1}, {{0.875, 0.5}, 0}})
        << Corners{{0.25, 0.25}, {0.875, 0.25}, {0.25, 0.75}, {0.875, 0.75}} << 1;
    // The press at the centre is at least 0.25 away from every handle on some axis, so nothing is
    // grabbed and no command is pushed.
    QTest::newRow("away from every handle")
        << 0.02 << false << steps({{{0.5, 0.5}, 1}, {{0.625, 0.625}, 1}, {{0.625, 0.625}, 0}}) << Square << 0;
    // Corner 0 and midpoint 4 are both within reach: the corner comes first.
    QTest::newRow("corner wins a tie") << 0.25 << false
                                       << steps({{{0.375, 0.25}, 1}, {{0.375, 0.375}, 1}, {{0.375, 0.375}, 0}})
                                       << Corners{{0.25, 0.375}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}} << 1;
    // With Ctrl the corner moves a tenth of the way; the last point follows the pointer.
    QTest::newRow("control drag") << 0.02 << true
                                  << steps({{{0.75, 0.75}, 1}, {{1.375, 0.75}, 1}, {{2.0, 0.75}, 1}, {{2.0, 0.75}, 0}})
                                  << Corners{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.875, 0.75}} << 1;
    // A negative handle size leaves every handle out of reach, so the press on corner 3 grabs
    // nothing.
    QTest::newRow("no handle size yet") << -1.0 << false
                                        << steps({{{0.75, 0.75}, 1}, {{0.875, 0.75}, 1}, {{0.875, 0.75}, 0}}) << Square
                                        << 0;
}

void TestToolQuad::handleDrags()
{
    QFETCH(double, handleSize);
    QFETCH(bool, control);
    QFETCH(InputSteps, input);
    QFETCH(Corners, expected);
    QFETCH(int, entries);

    InputFeeder *feeder = nullptr;
    auto quad = square(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    // Confirms the starting point, so a mismatch below comes from the drag and not from the setup.
    QVERIFY(samePoints(corners(*quad), Square));

    App::instance()->setHandleSize(QSizeF(handleSize, handleSize));
    feeder->play(input, &mWindow, control);
    // Puts the handle size back to 0.02 so later rows and tests start from it.
    App::instance()->setHandleSize(QSizeF(0.02, 0.02));

    QVERIFY2(samePoints(corners(*quad), expected), qPrintable(pointsText(corners(*quad))));
    checkGeometry(*quad, expected);
    QUndoStack &stack = *App::instance()->undoStack();
    QCOMPARE(stack.count(), entries);
    // Rows without a command have nothing to undo or redo.
    if (entries == 0)
        return;
    QCOMPARE(stack.text(0), QStringLiteral("Point Move"));
    // Undo must restore the whole geometry, handles and vertices as well as corners. Redo then
    // brings the dragged shape back.
    stack.undo();
    QVERIFY2(samePoints(corners(*quad), Square), qPrintable(pointsText(corners(*quad))));
    checkGeometry(*quad, Square);
    stack.redo();
    QVERIFY2(samePoints(corners(*quad), expected), qPrintable(pointsText(corners(*quad))));
}

void TestToolQuad::movesMergeWithinOnePressOnly()
{
    InputFeeder *feeder = nullptr;
    auto quad = square(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    QUndoStack &stack = *App::instance()->undoStack();

    // All moves of one press merge into a single command. The second press below starts another
    // command.
    feeder->play(steps({{{0.75, 0.75}, 1}, {{0.8125, 0.75}, 1}, {{0.875, 0.75}, 1}, {{0.875, 0.75}, 0}}));
    QCOMPARE(stack.count(), 1);
    feeder->play(steps({{{0.875, 0.75}, 1}, {{0.875, 0.8125}, 1}, {{0.875, 0.875}, 1}, {{0.875, 0.875}, 0}}));
    QCOMPARE(stack.count(), 2);
    const Corners moved{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.875, 0.875}};
    QVERIFY(samePoints(corners(*quad), moved));

    stack.undo();
    QVERIFY(samePoints(corners(*quad), {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.875, 0.75}}));
    stack.undo();
    QVERIFY(samePoints(corners(*quad), Square));
    stack.redo();
    stack.redo();
    QVERIFY(samePoints(corners(*quad), moved));

    // Commands of one press merge whatever their shape or indexes; of two presses never.
    stack.clear();
    stack.push(new CommandToolPointMove(quad, QPointF(0.125, 0), 3));
    // Same press, but the index is given as a list instead of a single value; it still merges with
    // the previous command, so the count stays 1.
    stack.push(new CommandToolPointMove(quad, QPointF(0, 0.125), QList<int>{3}));
    QCOMPARE(stack.count(), 1);
    // beginPress marks a new press, so the next command stays separate.
    App::instance()->beginPress();
    stack.push(new CommandToolPointMove(quad, QPointF(-0.125, 0), 3));
    QCOMPARE(stack.count(), 2);
    stack.undo();
    stack.undo();
    // The two undos reverse (-0.125, 0) and then the merged (0.125, 0.125), leaving corner 3 at
    // (0.875, 0.875).
    QVERIFY(samePoints(corners(*quad), moved));
}

void TestToolQuad::pressOnHandleKeepsHoverAndVertices()
{
    InputFeeder *feeder = nullptr;
    auto quad = square(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    const QVector<float> before = quad->vertices();
    // A press exactly on a handle only selects it.
    feeder->sample(QPointF(0.75, 0.75), 1);
    // Selecting a handle leaves the vertex array exactly as it was.
    QCOMPARE(quad->vertices(), before);
    QCOMPARE(App::instance()->undoStack()->count(), 0);
    // Holding still pushes nothing either.
    feeder->sample(QPointF(0.75, 0.75), 1);
    QCOMPARE(App::instance()->undoStack()->count(), 0);
}

void TestToolQuad::withoutLayerNothingMoves()
{
    InputFeeder *feeder = nullptr;
    auto quad = square(feeder, false);
    QScopedPointer<InputFeeder> owner(feeder);
    QVERIFY(samePoints(corners(*quad), Square));
    // Without a layer, the corner drag is ignored: no move and no undo entry, even though creation
    // worked.
    feeder->play(steps({{{0.75, 0.75}, 1}, {{0.875, 0.875}, 1}, {{0.875, 0.875}, 0}}));
    QVERIFY(samePoints(corners(*quad), Square));
    QCOMPARE(App::instance()->undoStack()->count(), 0);
}

void TestToolQuad::samplesViewportGivesSizeAndRepaint()
{
    // In Fit mode the texture coordinates depend on the output size.
    Brush brush;
    // A 64 by 32 texture on unit 1 in Fit mode makes the vertices depend on the output size. That
    // lets the test tell which size the vertices were built for.
    brush.setTexture1(QSharedPointer<TestTexture>::create(QImage(64, 32, QImage::Format_ARGB32)));
    brush.setTexMapMode1(TexMapMode::Fit);
    auto quad = QSharedPointer<ToolQuad>::create(brush);
    GraphicsViewport viewport;
    viewport.setRect(0, 0, 200, 100);
    InputFeeder feeder(quad);
    // Samples come from the 200 by 100 viewport. The quad uses its size for the vertices and flags
    // it for a repaint.
    feeder.mSource = &viewport;
    feeder.sample(QPointF(0.25, 0.25), 1);
    // The creation samples each set the decoration flag; the test clears it in between to see the
    // second sample set it again.
    QVERIFY(viewport.toolDecorationChanged());
    viewport.setToolDecorationChanged(false);
    feeder.sample(QPointF(0.75, 0.5), 1);
    QVERIFY(viewport.toolDecorationChanged());
    feeder.sample(QPointF(0.75, 0.5), 0);

    const QVector<float> built = quad->vertices();
    quad->redraw(QSize(100, 100));
    // Redrawing at 100 by 100 changes the vertices, and redrawing at 200 by 100 restores them
    // exactly, so the drag built them for the viewport's size.
    QVERIFY(quad->vertices() != built);
    quad->redraw(QSize(200, 100));
    QCOMPARE(quad->vertices(), built);

    // Leaving the hovered corner asks for a repaint; staying does not.
    viewport.setToolDecorationChanged(false);
    // The release left the pointer on corner 3 at (0.75, 0.5). A hover at the same point keeps
    // that handle hovered and asks for nothing.
    feeder.sample(QPointF(0.75, 0.5), 0);
    QVERIFY(!viewport.toolDecorationChanged());
    // (0.5, 0.375) is the quad's centre, away from every handle, so hovering there drops the hover
    // and asks for a repaint. A second hover there changes nothing.
    feeder.sample(QPointF(0.5, 0.375), 0);
    QVERIFY(viewport.toolDecorationChanged());
    viewport.setToolDecorationChanged(false);
    feeder.sample(QPointF(0.5, 0.375), 0);
    QVERIFY(!viewport.toolDecorationChanged());
}

void TestToolQuad::textureFollowsMappingPoints()
{
    InputFeeder *feeder = nullptr;
    auto quad = square(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    // Mapping point i is set for corner i. Point 3 at (0.5, 0.5) keeps the mapping quad from being
    // a rectangle.
    const QList<QPointF> mapping{{0.125, 0}, {1, 0.25}, {0, 1}, {0.5, 0.5}};
    for (int i = 0; i < 4; ++i)
        quad->setMapping(i, mapping.at(i));
    QCOMPARE(quad->mapping(), mapping);
    // Rebuilds the vertices so that the new mapping reaches them.
    quad->redraw(QSize(640, 480));

    // Without textures: the brush image spans the quad, the texture spans the
    // mapping quad; mapping point i belongs to corner i, vertices go c2, c3, c1, c0.
    const int order[4] = {2, 3, 1, 0};
    // image[i] is the expected unit-0 coordinate of vertex i: t is 1 at c2 and c3 and 0 at c1 and
    // c0.
    const QPointF image[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const QVector<float> &v = quad->vertices();
    for (int i = 0; i < 4; ++i) {
        const float *vertex = v.constData() + 10 * i;
        // The third float of each unit (index 4 and 8) is zero and the fourth (5 and 9) is q. s
        // and t are therefore recovered by dividing by q, as in vertex[2] / vertex[5].
        QCOMPARE(vertex[4], 0.0f);
        QCOMPARE(vertex[8], 0.0f);
        QVERIFY(qAbs(vertex[2] / vertex[5] - image[i].x()) < 1e-5);
        QVERIFY(qAbs(vertex[3] / vertex[5] - image[i].y()) < 1e-5);
        QVERIFY(qAbs(vertex[6] / vertex[9] - mapping.at(order[i]).x()) < 1e-5);
        QVERIFY(qAbs(vertex[7] / vertex[9] - mapping.at(order[i]).y()) < 1e-5);
    }
    // A bent mapping gives a projective q other than 1.
    QVERIFY(qAbs(v.at(9) - 1.0f) > 1e-3f || qAbs(v.at(19) - 1.0f) > 1e-3f);

    // translateMapping shifts every mapping point by the offset, so point 3 moves from (0.5, 0.5)
    // to (1.0, 0.75).
    quad->translateMapping(QPointF(0.5, 0.25));
    QCOMPARE(quad->mapping().at(3), QPointF(1.0, 0.75));
}

void TestToolQuad::setMappingIgnoresIndexFour()
{
    ToolQuad quad;
    // A default quad carries the unit square as its mapping, in corner order c0 to c3.
    const QList<QPointF> defaults{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    QCOMPARE(quad.mapping(), defaults);
    quad.setMapping(4, QPointF(0.5, 0.5));
    // Indexes outside 0 to 3, above or below, are ignored and change nothing.
    quad.setMapping(-1, QPointF(0.5, 0.5));
    QCOMPARE(quad.mapping(), defaults);
    QVERIFY(quad.hasMapping());
    QCOMPARE(quad.name(), QStringLiteral("Quad"));
}

void TestToolQuad::cloneIsCreatedWithSameGeometry()
{
    InputFeeder *feeder = nullptr;
    auto quad = square(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    quad->setMapping(3, QPointF(0.5, 0.5));
    // clone returns a plain pointer that the test owns; the cast must succeed for a quad.
    QScopedPointer<ToolQuad> copy(dynamic_cast<ToolQuad *>(quad->clone()));
    QVERIFY(copy);
    // The copy gets its own uuid but the same corners, mapping, vertices and bounds.
    QVERIFY(copy->uuid() != quad->uuid());
    QVERIFY(copy->isFinished());
    QVERIFY(samePoints(corners(*copy), Square));
    QCOMPARE(copy->mapping(), quad->mapping());
    QCOMPARE(copy->vertices(), quad->vertices());
    QCOMPARE(copy->bounds(), quad->bounds());

    // The copy is created: a press on a corner and a drag reshape it, never a new rectangle.
    QSharedPointer<ToolQuad> shared(copy.take());
    // After resumeEditing, the press on corner 0 grabs that handle. The drag therefore pushes one
    // undo command instead of drawing a new quad.
    shared->resumeEditing();
    InputFeeder copyFeeder(shared);
    copyFeeder.play(steps({{{0.25, 0.25}, 1}, {{0.125, 0.25}, 1}, {{0.125, 0.25}, 0}}));
    QCOMPARE(App::instance()->undoStack()->count(), 1);
}

void TestToolQuad::streamRoundTrip()
{
    InputFeeder *feeder = nullptr;
    auto quad = square(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    quad->setMapping(1, QPointF(0.75, 0.125));
    // Redrawing before saving makes the saved vertices carry the changed mapping point.
    quad->redraw(QSize(640, 480));

    QByteArray bytes = saved(*quad);
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_5);
    ToolQuad read;
    // load returns the record's version, 104 for a record written now, and must read the record to
    // its end.
    QCOMPARE(read.load(stream), 104u);
    QCOMPARE(stream.status(), QDataStream::Ok);
    QVERIFY(stream.atEnd());
    QVERIFY(samePoints(corners(read), Square));
    checkGeometry(read, Square);
    QCOMPARE(read.mapping(), quad->mapping());
    QCOMPARE(read.vertices(), quad->vertices());
    // Unlike a clone, a read quad keeps the saved uuid.
    QCOMPARE(read.uuid(), quad->uuid());

    // A read quad is created: dragging a corner reshapes it.
    auto shared = QSharedPointer<ToolQuad>::create();
    QDataStream again(bytes);
    again.setVersion(QDataStream::Qt_5_5);
    shared->load(again);
    shared->resumeEditing();
    InputFeeder readFeeder(shared);
    readFeeder.play(steps({{{0.75, 0.75}, 1}, {{0.875, 0.75}, 1}, {{0.875, 0.75}, 0}}));
    QVERIFY(samePoints(corners(*shared), {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.875, 0.75}}));
}

void TestToolQuad::streamExtrasLayout()
{
    ToolQuad quad;
    // Only mapping point 2 differs from the defaults, so the tail of the record can be built by
    // hand.
    quad.setMapping(2, QPointF(0.25, 0.5));
    const QByteArray bytes = saved(quad);

    // The record ends with the mapping: quint32 count, then x and y of each point as doubles.
    QByteArray expected;
    QDataStream stream(&expected, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_5);
    stream << quint32(4);
    for (double value : {0.0, 0.0, 1.0, 0.0, 0.25, 0.5, 1.0, 1.0})
        stream << value;
    // A 4-byte count plus eight 8-byte doubles makes 68 bytes, the offset the damaged-record test
    // seeks back by.
    QCOMPARE(expected.size(), 4 + 8 * 8);
    QCOMPARE(bytes.right(expected.size()), expected);
    QCOMPARE(bytes.left(8), QByteArray("TOOL\x00\x00\x00\x68", 8));
}

void TestToolQuad::streamVersion102KeepsDefaultMapping()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_5);
    // This builds a version-102 record field by field: two header values, primitive, triangle and
    // vertex counts, the 40 floats, a uuid, a bool and the brush. No mapping follows them.
    QVector<float> vertices(40, 0.0f);
    // Vertices 0 to 3 hold c2, c3, c1, c0.
    const float positions[4][2] = {{0.125f, 0.5f}, {0.625f, 0.5f}, {0.625f, 0.25f}, {0.125f, 0.25f}};
    for (int i = 0; i < 4; ++i) {
        vertices[10 * i] = positions[i][0];
        vertices[10 * i + 1] = positions[i][1];
    }
    out << quint32(0x544F4F4C) << quint32(102) << quint32(GL_QUADS) << quint32(2) << quint32(4) << vertices
        << QUuid::createUuid() << true;
    Brush().save(out);

    ToolQuad quad;
    // Point 0 is set before loading; because the record has no mapping, it survives the load.
    quad.setMapping(0, QPointF(0.5, 0.5));
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_5);
    // load returns 102, the version written into the record.
    QCOMPARE(quad.load(in), 102u);
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(quad.mapping(), (QList<QPointF>{{0.5, 0.5}, {1, 0}, {0, 1}, {1, 1}}));
    // The positions, stored c2, c3, c1, c0, give back c0 at (0.125, 0.25) through c3 at (0.625,
    // 0.5), and the handles are rebuilt from them.
    checkGeometry(quad, {{0.125, 0.25}, {0.625, 0.25}, {0.125, 0.5}, {0.625, 0.5}});
}

void TestToolQuad::damagedMappingCountIsRejected()
{
    ToolQuad quad;
    QByteArray bytes = saved(quad);
    // The mapping count sits 68 bytes before the end; claim a billion points.
    QDataStream patch(&bytes, QIODevice::ReadWrite);
    // 68 bytes cover the 4-byte count plus eight 8-byte doubles laid out in streamExtrasLayout.
    // The patch overwrites that count with 0x40000000, the 1073741824 of the expected warning.
    patch.device()->seek(bytes.size() - 68);
    patch << quint32(0x40000000);

    ToolQuad read;
    read.setMapping(3, QPointF(0.5, 0.5));
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Damaged record: mapping points count 1073741824"));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(read.load(in), 0u);
    // The one-second limit checks that the count is refused up front instead of being read point
    // by point.
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    // A rejected load leaves the mapping untouched, including point 3 at (0.5, 0.5).
    QCOMPARE(read.mapping(), (QList<QPointF>{{0, 0}, {1, 0}, {0, 1}, {0.5, 0.5}}));
}

void TestToolQuad::settingsRoundTrip()
{
    InputFeeder *feeder = nullptr;
    auto quad = square(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    quad->setMapping(0, QPointF(0.125, 0.25));
    quad->redraw(QSize(640, 480));

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("quad.ini"));
    {
        QSettings settings(fileName, QSettings::IniFormat);
        quad->saveSettings(settings);
    }
    QSettings settings(fileName, QSettings::IniFormat);
    // QSettings array keys count from 1, so mapping/1/p holds point 0, and mapping/4/p holds point
    // 3 at its default (1, 1).
    QCOMPARE(settings.value(QStringLiteral("mapping/size")).toInt(), 4);
    QCOMPARE(settings.value(QStringLiteral("mapping/1/p")).toPointF(), QPointF(0.125, 0.25));
    QCOMPARE(settings.value(QStringLiteral("mapping/4/p")).toPointF(), QPointF(1, 1));

    ToolQuad read;
    read.loadSettings(settings);
    checkGeometry(read, Square);
    QCOMPARE(read.mapping(), quad->mapping());
    // Vertices are compared float by float within 1e-5, not exactly.
    for (int i = 0; i < 40; ++i)
        QVERIFY(qAbs(read.vertices().at(i) - quad->vertices().at(i)) < 1e-5f);
}

void TestToolQuad::settingsWithFewVerticesAreCompleted()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("quad.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("type"), GL_QUADS);
    // A vertex count of 2 is below the four a quad needs, which triggers the warning expected
    // below.
    settings.setValue(QStringLiteral("vertex-count"), 2);
    // Two vertices: c2 and c3.
    settings.setValue(QStringLiteral("vertex-array"),
                      QStringList{"0.25", "0.75", "0", "1", "0", "1", "0", "1", "0", "1",
                                  "0.75", "0.75", "1", "1", "0", "1", "1", "1", "0", "1"});
    // Only mapping point 0 is written.
    settings.beginWriteArray(QStringLiteral("mapping"), 1);
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("p"), QPointF(0.125, 0.125));
    settings.endArray();

    ToolQuad quad;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("fewer than four vertices"));
    quad.loadSettings(settings);
    // The two missing vertices, c1 and c0, come back as (0, 0), and the count is raised to four.
    checkGeometry(quad, {{0, 0}, {0, 0}, {0.25, 0.75}, {0.75, 0.75}});
    QCOMPARE(quad.vertexCount(), 4);
    // Missing mapping points take their defaults.
    QCOMPARE(quad.mapping(), (QList<QPointF>{{0.125, 0.125}, {1, 0}, {0, 1}, {1, 1}}));
}

void TestToolQuad::factoryBuildsQuads()
{
    // The factory creates the shape from its class name.
    const QSharedPointer<Tool> shape = ToolFactory::create(QStringLiteral("ToolQuad"));
    QVERIFY(qSharedPointerDynamicCast<ToolQuad>(shape));
    QCOMPARE(shape->metaObject()->className(), "ToolQuad");
    QCOMPARE(shape->primitive(), GL_QUADS);
    QCOMPARE(shape->vertexCount(), 4);
}

QUENWICK_TEST_MAIN(TestToolQuad)
#include "tst_toolquad.moc"
