/*
 * Exercises ToolMesh, a grid of points whose size on each axis comes from a subdivision level,
 * together with the undo commands that change that grid. Most tests start from drawn(), which
 * drags out the 2 by 2 square through an InputFeeder and keeps the feeder for more input.
 * subdivideX and subdivideY insert a point between each neighbouring pair on their axis and record
 * the mode in one history list shared by both axes, and unsubdivide drops the odd points again.
 * The grid feeds a vertex array of ten floats per point and a triangle-strip index list, so tests
 * check grid, vertices, indices, handles and texture mapping together. They then round-trip the
 * mesh through a data stream, QSettings, clone and the tool factory.
 */
#include "picture/tools/shapes/toolmesh.h"

#include "app/app.h"
#include "inputfeeder.h"
#include "picture/tools/shapecommands/commandtoolmeshgrid.h"
#include "picture/tools/toolfactory.h"
#include "shapebytes.h"
#include "shapeinputtest.h"
#include "testenvironment.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>

class TestToolMesh : public ShapeInputTest
{
    Q_OBJECT

private slots:
    void counts_data();
    void counts();
    void gridSizes_data();
    void gridSizes();
    void indexList_data();
    void indexList();
    void refinement_data();
    void refinement();
    void unknownModeLeavesDefaults();
    void slotsInvokedByName();
    void historyIsSharedByBothAxes();
    void levelLimitsChangeNothing();
    void coarseningDropsOddPoints();
    void rectangleDrag_data();
    void rectangleDrag();
    void pointDrags_data();
    void pointDrags();
    void movesMergeWithinOnePressOnly();
    void stillSampleLeavesHover();
    void indicesOutsideTheGridAreIgnored();
    void mappingMovesTextureCoordinates();
    void gridLinesPainted_data();
    void gridLinesPainted();
    void gridCommandsAffectTheirAxis_data();
    void gridCommandsAffectTheirAxis();
    void unsubdivideUndoRestoresMovedPoints();
    void commandsAtLevelLimitsUndoToTheSame();
    void streamRecordIsEditable();
    void settingsRecordIsEditable();
    void recordWithoutGrid_data();
    void recordWithoutGrid();
    void damagedRecordLeavesTheMesh_data();
    void damagedRecordLeavesTheMesh();
    void cloneKeepsGrid();
    void factoryBuildsMeshes();
};

namespace {

using Points = QList<QPointF>;

// The corners of the 2 by 2 mesh that DragOut makes.
const Points Square{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};

// Keeps the feeder beside the mesh so a test can play more input to the same mesh after the drag,
// as pointDrags and movesMergeWithinOnePressOnly do.
struct DrawnMesh
{
    QSharedPointer<ToolMesh> mMesh;
    QSharedPointer<InputFeeder> mFeeder;
};

// A mesh dragged out with the given samples, on a layer, with no undo entry.
DrawnMesh drawn(const InputSteps &input = DragOut)
{
    // The feeder takes the mesh pointer, so it is created only once the mesh exists.
    DrawnMesh result{QSharedPointer<ToolMesh>::create(Brush()), nullptr};
    result.mFeeder = QSharedPointer<InputFeeder>::create(result.mMesh);
    result.mFeeder->play(input);
    return result;
}

// Handle positions in grid order, row-major, so index i is grid point i and the last entry of a
// dragged square is its far corner.
Points positions(ToolMesh &mesh)
{
    Points list;
    for (const HandlePoint &handle : mesh.handles())
        list << handle.mPosition;
    return list;
}

// Row (or column) k of a grid as a list.
QList<float> line(const ToolMesh &mesh, bool alongX, int k, float ToolMesh::MeshPoint::*field)
{
    QList<float> values;
    // The member pointer picks x, y, s or t; along X, row k reads k × columns onward, otherwise
    // column k reads k, columns + k and so on: with 3 columns, column 1 is 1, 4, 7.
    const int count = alongX ? mesh.columns() : mesh.rows();
    for (int i = 0; i < count; ++i)
        values << (mesh.grid().at(alongX ? k * mesh.columns() + i : i * mesh.columns() + k).*field);
    return values;
}

// Compares the sizes and both dimensions first so the loop never reads past b's grid, then
// compares every position and texture coordinate exactly, with no tolerance.
bool sameGrid(const ToolMesh &a, const ToolMesh &b)
{
    if (a.grid().size() != b.grid().size() || a.columns() != b.columns() || a.rows() != b.rows())
        return false;
    for (int i = 0; i < a.grid().size(); ++i) {
        const ToolMesh::MeshPoint &p = a.grid().at(i);
        const ToolMesh::MeshPoint &q = b.grid().at(i);
        if (p.x != q.x || p.y != q.y || p.s != q.s || p.t != q.t)
            return false;
    }
    return true;
}

} // namespace

void TestToolMesh::counts_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("points");

    // count(level) is 2^(level − 2) + 1: level 4 gives 4 + 1 = 5, and level 10 gives 256 + 1 =
    // 257.
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("3") << 3 << 3;
    QTest::newRow("4") << 4 << 5;
    QTest::newRow("10") << 10 << 257;
}

void TestToolMesh::counts()
{
    QFETCH(int, level);
    QFETCH(int, points);
    QCOMPARE(ToolMesh::count(level), points);
}

void TestToolMesh::gridSizes_data()
{
    QTest::addColumn<int>("levelX");
    QTest::addColumn<int>("levelY");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");

    QTest::newRow("2 by 2") << 2 << 2 << 2 << 2;
    // Level 4 on x takes two subdivisions: 2 → 3 → 5 columns.
    QTest::newRow("x level 4, y level 3") << 4 << 3 << 5 << 3;
    QTest::newRow("x level 3, y level 5") << 3 << 5 << 3 << 9;
    QTest::newRow("largest columns") << 10 << 2 << 257 << 2;
}

void TestToolMesh::gridSizes()
{
    QFETCH(int, levelX);
    QFETCH(int, levelY);
    QFETCH(int, columns);
    QFETCH(int, rows);

    DrawnMesh m = drawn();
    // Levels start at 2, the dragged square, so level n takes n − 2 calls; X is refined linearly
    // and Y cubically, which shows that the mode does not change the sizes.
    for (int i = 2; i < levelX; ++i)
        m.mMesh->subdivideX(ToolMesh::Linear);
    for (int i = 2; i < levelY; ++i)
        m.mMesh->subdivideY(ToolMesh::Cubic);

    ToolMesh &mesh = *m.mMesh;
    QCOMPARE(mesh.columns(), columns);
    QCOMPARE(mesh.rows(), rows);
    QCOMPARE(mesh.grid().size(), columns * rows);
    QCOMPARE(mesh.vertexCount(), columns * rows);
    // Ten floats per point, so a 5 by 3 grid has 150.
    QCOMPARE(mesh.vertices().size(), columns * rows * 10);
    // Each of the rows − 1 bands takes 2 × columns indices and each join between bands two more,
    // which sums to this: a 5 by 3 grid gives 20 + 2 = 22.
    QCOMPARE(mesh.indices().size(), 2 * (rows - 1) * (columns + 1) - 2);
    QCOMPARE(mesh.primitive(), GL_TRIANGLE_STRIP);
    // The drag leaves one history entry and each subdivision adds one, so levels 4 and 3 give 2 +
    // 1 + 1 = 4.
    QCOMPARE(mesh.history().size(), (levelX - 2) + (levelY - 2) + 1);
    for (int index : mesh.indices())
        QVERIFY(index >= 0 && index < columns * rows);
    // Every vertex: position, then the texture coordinate for both units.
    for (int i = 0; i < mesh.grid().size(); ++i) {
        const ToolMesh::MeshPoint &p = mesh.grid().at(i);
        const float *v = mesh.vertices().constData() + 10 * i;
        QCOMPARE(QVector<float>(v, v + 10), (QVector<float>{p.x, p.y, p.s, p.t, 0, 1, p.s, p.t, 0, 1}));
    }
    // The strip covers the rectangle and nothing beside it.
    QVERIFY(mesh.contains(QPointF(0.4, 0.35)));
    QVERIFY(mesh.contains(QPointF(0.7, 0.6)));
    QVERIFY(!mesh.contains(QPointF(0.8, 0.5)));
    QVERIFY(!mesh.contains(QPointF(0.1, 0.1)));
    // The corners stay where they were dragged.
    QCOMPARE(positions(mesh).first(), QPointF(0.25, 0.25));
    QCOMPARE(positions(mesh).last(), QPointF(0.75, 0.75));
}

void TestToolMesh::indexList_data()
{
    QTest::addColumn<int>("levelX");
    QTest::addColumn<int>("levelY");
    QTest::addColumn<QVector<int>>("indices");

    // Each band alternates the upper and lower point of every column; between bands the last index
    // and the first index of the next band repeat, making degenerate triangles, as 5, 3 in the 3
    // by 3 case.
    QTest::newRow("2 by 2") << 2 << 2 << QVector<int>{0, 2, 1, 3};
    QTest::newRow("3 columns, 2 rows") << 3 << 2 << QVector<int>{0, 3, 1, 4, 2, 5};
    QTest::newRow("2 columns, 3 rows") << 2 << 3 << QVector<int>{0, 2, 1, 3, 3, 2, 2, 4, 3, 5};
    QTest::newRow("3 columns, 3 rows") << 3 << 3 << QVector<int>{0, 3, 1, 4, 2, 5, 5, 3, 3, 6, 4, 7, 5, 8};
}

void TestToolMesh::indexList()
{
    QFETCH(int, levelX);
    QFETCH(int, levelY);
    QFETCH(QVector<int>, indices);

    DrawnMesh m = drawn();
    for (int i = 2; i < levelX; ++i)
        m.mMesh->subdivideX(ToolMesh::Cubic);
    for (int i = 2; i < levelY; ++i)
        m.mMesh->subdivideY(ToolMesh::Cubic);
    QCOMPARE(m.mMesh->indices(), indices);
}

void TestToolMesh::refinement_data()
{
    QTest::addColumn<bool>("alongX");
    QTest::addColumn<QList<int>>("modes");
    QTest::addColumn<QList<float>>("expected");

    // The mesh spans 0 to 1 on both axes, as its texture coordinates do.
    const float seven = 7.0f / 16.0f * 0.25f;
    QTest::newRow("linear, two points") << true << QList<int>{ToolMesh::Linear} << QList<float>{0, 0.5f, 1};
    // With only two points there are no outer neighbours, so cubic yields the same midpoint as
    // linear.
    QTest::newRow("cubic, two points: the midpoint") << true << QList<int>{ToolMesh::Cubic} << QList<float>{0, 0.5f, 1};
    QTest::newRow("linear on even spacing")
        << true << QList<int>{ToolMesh::Linear, ToolMesh::Linear} << QList<float>{0, 0.25f, 0.5f, 0.75f, 1};
    // Halfway inside, 7/16 of the segment from the end point in the end segments.
    const QList<float> cubic{0, seven, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 1 - seven, 1};
    // seven is 7/16 of the 0.25 spacing, 0.109375, so the end segments get points at 0.109375 and
    // 0.890625 while the inner segments get 0.375 and 0.625.
    QTest::newRow("cubic on even spacing, x")
        << true << QList<int>{ToolMesh::Linear, ToolMesh::Linear, ToolMesh::Cubic} << cubic;
    // The same values along Y show that both axes follow one refinement rule.
    QTest::newRow("cubic on even spacing, y")
        << false << QList<int>{ToolMesh::Linear, ToolMesh::Linear, ToolMesh::Cubic} << cubic;
}

void TestToolMesh::refinement()
{
    QFETCH(bool, alongX);
    QFETCH(QList<int>, modes);
    QFETCH(QList<float>, expected);

    // Press at (0, 0), move to (1, 1) and release, so the square spans the whole picture.
    DrawnMesh m = drawn(steps({{{0, 0}, 1}, {{1, 1}, 1}, {{1, 1}, 0}}));
    for (int mode : modes) {
        if (alongX)
            m.mMesh->subdivideX(ToolMesh::SubDiv(mode));
        else
            m.mMesh->subdivideY(ToolMesh::SubDiv(mode));
    }
    const ToolMesh &mesh = *m.mMesh;
    QCOMPARE(mesh.columns(), alongX ? expected.size() : 2);
    QCOMPARE(mesh.rows(), alongX ? 2 : expected.size());
    using P = ToolMesh::MeshPoint;
    // Positions and texture coordinates alike, on both lines of the other axis.
    for (int k = 0; k < 2; ++k) {
        QCOMPARE(line(mesh, alongX, k, alongX ? &P::x : &P::y), expected);
        QCOMPARE(line(mesh, alongX, k, alongX ? &P::s : &P::t), expected);
        const float across = float(k);
        // Every point of line k sits at k on the other axis, because the square's edges are at 0
        // and 1 and refining one axis leaves the other coordinate untouched.
        QCOMPARE(line(mesh, alongX, k, alongX ? &P::y : &P::x), QVector<float>(expected.size(), across).toList());
    }
}

void TestToolMesh::unknownModeLeavesDefaults()
{
    DrawnMesh m = drawn();
    // 5 is no mode the mesh refines with: the grid still grows to 3 columns, but the inserted
    // point keeps its default values.
    m.mMesh->subdivideX(ToolMesh::SubDiv(5));
    const ToolMesh::MeshPoint p = m.mMesh->grid().at(1);
    QCOMPARE(QVector<float>({p.x, p.y, p.s, p.t}), QVector<float>({-1, -1, 0, 0}));
    // The old top-right corner moves to index 2 of the wider row, unchanged.
    QCOMPARE(positions(*m.mMesh).at(2), QPointF(0.75, 0.25));
}

void TestToolMesh::slotsInvokedByName()
{
    DrawnMesh m = drawn();
    // invokeMethod returns false when no invokable member matches the name and argument, so these
    // calls show the slots are reachable by name with a SubDiv argument.
    QVERIFY(QMetaObject::invokeMethod(m.mMesh.data(), "subdivideY", Q_ARG(ToolMesh::SubDiv, ToolMesh::Linear)));
    QVERIFY(QMetaObject::invokeMethod(m.mMesh.data(), "subdivideX", Q_ARG(ToolMesh::SubDiv, ToolMesh::Cubic)));
    // One linear Y step and one cubic X step make a 3 by 3 grid.
    QCOMPARE(m.mMesh->grid().size(), 9);
    QVERIFY(QMetaObject::invokeMethod(m.mMesh.data(), "unsubdivideY"));
    QVERIFY(QMetaObject::invokeMethod(m.mMesh.data(), "unsubdivideX"));
    QCOMPARE(positions(*m.mMesh), Square);
}

void TestToolMesh::historyIsSharedByBothAxes()
{
    DrawnMesh m = drawn();
    ToolMesh &mesh = *m.mMesh;
    // A fresh drag already records Cubic.
    QCOMPARE(mesh.history(), QList<ToolMesh::SubDiv>{ToolMesh::Cubic});
    mesh.subdivideX(ToolMesh::Linear);
    mesh.subdivideY(ToolMesh::Cubic);
    QCOMPARE(mesh.history(), (QList<ToolMesh::SubDiv>{ToolMesh::Cubic, ToolMesh::Linear, ToolMesh::Cubic}));
    QCOMPARE(mesh.columns(), 3);
    QCOMPARE(mesh.rows(), 3);

    // Unsubdividing X removes one history entry although Y was subdivided last, and only the
    // columns shrink.
    mesh.unsubdivideX();
    QCOMPARE(mesh.history(), (QList<ToolMesh::SubDiv>{ToolMesh::Linear, ToolMesh::Cubic}));
    QCOMPARE(mesh.columns(), 2);
    QCOMPARE(mesh.rows(), 3);
    QCOMPARE(mesh.levelX(), 2);
    QCOMPARE(mesh.levelY(), 3);
}

void TestToolMesh::levelLimitsChangeNothing()
{
    DrawnMesh m = drawn();
    ToolMesh &mesh = *m.mMesh;
    // At level 2 on both axes unsubdividing does nothing: the history keeps its single entry and
    // the corners stay put.
    mesh.unsubdivideX();
    mesh.unsubdivideY();
    QCOMPARE(mesh.history().size(), 1);
    QCOMPARE(positions(mesh), Square);

    // Nine steps take Y from level 2 to level 10, 2^8 + 1 = 257 rows; one step more is refused
    // without adding a history entry.
    for (int i = 0; i < 9; ++i)
        mesh.subdivideY(ToolMesh::Linear);
    QCOMPARE(mesh.levelY(), 10);
    QCOMPARE(mesh.rows(), 257);
    const QList<ToolMesh::SubDiv> history = mesh.history();
    mesh.subdivideY(ToolMesh::Cubic);
    QCOMPARE(mesh.levelY(), 10);
    QCOMPARE(mesh.rows(), 257);
    QCOMPARE(mesh.history(), history);
}

void TestToolMesh::coarseningDropsOddPoints()
{
    DrawnMesh m = drawn();
    ToolMesh &mesh = *m.mMesh;
    mesh.subdivideX(ToolMesh::Linear);
    // Point 1 is the new middle of the first row; point 0 a kept corner.
    mesh.movePoints({0, 1}, QPointF(0, 0.125));
    mesh.unsubdivideX();
    QCOMPARE(positions(mesh), (Points{{0.25, 0.375}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}));
    // Refining again recomputes the middle from its neighbours.
    mesh.subdivideX(ToolMesh::Linear);
    // Linear refinement averages (0.25, 0.375) and (0.75, 0.25) to give (0.5, 0.3125); the
    // hand-moved middle is gone.
    QCOMPARE(positions(mesh).at(1), QPointF(0.5, 0.3125));
}

void TestToolMesh::rectangleDrag_data()
{
    QTest::addColumn<InputSteps>("input");
    QTest::addColumn<Points>("expected");

    // A click or a very short drag yields a square 0.1 on each side; grown is computed in float to
    // match the float fields of MeshPoint.
    const float grown = 0.5f + 0.1f;
    QTest::newRow("drag") << DragOut << Square;
    // The corners keep the drag's order with the press point first, so an up-left drag lists the
    // square reversed.
    QTest::newRow("drag up and left") << steps({{{0.75, 0.75}, 1}, {{0.25, 0.25}, 1}, {{0.25, 0.25}, 0}})
                                      << Points{{0.75, 0.75}, {0.25, 0.75}, {0.75, 0.25}, {0.25, 0.25}};
    QTest::newRow("click: a small square")
        << steps({{{0.5, 0.5}, 1}, {{0.5, 0.5}, 0}}) << Points{{0.5, 0.5}, {grown, 0.5}, {0.5, grown}, {grown, grown}};
    // The far corner is only 0.004 from the press, under 0.01, so 0.1 is added to its x and its y.
    QTest::newRow("corners closer than 0.01 grow from the far corner")
        << steps({{{0.5, 0.5}, 1}, {{0.5, 0.504}, 1}, {{0.5, 0.504}, 0}})
        << Points{{0.5, 0.5}, {grown, 0.5}, {0.5, double(0.504f + 0.1f)}, {grown, double(0.504f + 0.1f)}};
    // 0.015625 apart passes the 0.01 test even though the x values are equal, so the rectangle is
    // kept with zero width.
    QTest::newRow("corners 0.01 apart stay") << steps({{{0.5, 0.5}, 1}, {{0.5, 0.515625}, 1}, {{0.5, 0.515625}, 0}})
                                             << Points{{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.515625}, {0.5, 0.515625}};
}

void TestToolMesh::rectangleDrag()
{
    QFETCH(InputSteps, input);
    QFETCH(Points, expected);

    auto mesh = QSharedPointer<ToolMesh>::create(Brush());
    // Before any input the mesh is not created and has no vertices.
    QVERIFY(!mesh->isCreated());
    QVERIFY(mesh->vertices().isEmpty());
    InputFeeder feeder(mesh);
    feeder.play(input);
    QVERIFY(mesh->isCreated());
    QCOMPARE(positions(*mesh), expected);
    // A 2 by 2 grid is two triangles and 4 × 10 = 40 floats, and the texture mapping spans the
    // unit square whatever the drag.
    QCOMPARE(mesh->triangleCount(), 2);
    QCOMPARE(mesh->mapping(), (Points{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    QCOMPARE(mesh->vertices().size(), 40);
    // Dragging out alone pushes nothing onto the undo stack.
    QCOMPARE(App::instance()->undoStack()->count(), 0);
}

void TestToolMesh::pointDrags_data()
{
    QTest::addColumn<double>("handleSize");
    QTest::addColumn<bool>("control");
    QTest::addColumn<InputSteps>("input");
    QTest::addColumn<Points>("expected");
    QTest::addColumn<int>("entries");

    QTest::newRow("far corner")
        << 0.02 << false << steps({{{0.75, 0.75}, 1}, {{0.875, 0.75}, 1}, {{0.875, 0.875}, 1}, {{0.875, 0.875}, 0}})
        << Points{{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.875, 0.875}} << 1;
    // Ctrl moves the point a tenth of the 0.2 mouse motion, 0.25 + 0.02 = 0.27, rounded through
    // float as the mesh stores it.
    QTest::newRow("with Ctrl a tenth of the way")
        << 0.02 << true << steps({{{0.25, 0.25}, 1}, {{0.45, 0.25}, 1}, {{0.45, 0.25}, 0}})
        << Points{{double(float(0.25 + 0.1 * (0.45 - 0.25))), 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}} << 1;
    // A handle 0.5 wide reaches all four corners from (0.5, 0.5); point 0 wins and moves by the
    // 0.125 drag.
    QTest::newRow("two points under the handle: the lower index")
        << 0.5 << false << steps({{{0.5, 0.5}, 1}, {{0.5, 0.625}, 1}, {{0.5, 0.625}, 0}})
        << Points{{0.25, 0.375}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}} << 1;
    // No point lies within 0.02 of the press, so nothing moves and no command is pushed.
    QTest::newRow("press beside every point")
        << 0.02 << false << steps({{{0.5, 0.5}, 1}, {{0.625, 0.5}, 1}, {{0.625, 0.5}, 0}}) << Square << 0;
}

void TestToolMesh::pointDrags()
{
    QFETCH(double, handleSize);
    QFETCH(bool, control);
    QFETCH(InputSteps, input);
    QFETCH(Points, expected);
    QFETCH(int, entries);

    DrawnMesh m = drawn();
    // The handle size is global on App, so it is restored to 0.02 right after the input, before
    // any check can end the test early.
    App::instance()->setHandleSize(QSizeF(handleSize, handleSize));
    m.mFeeder->play(input, &mWindow, control);
    App::instance()->setHandleSize(QSizeF(0.02, 0.02));

    QCOMPARE(positions(*m.mMesh), expected);
    QUndoStack &stack = *App::instance()->undoStack();
    QCOMPARE(stack.count(), entries);
    if (entries == 0)
        return;
    QCOMPARE(stack.text(0), QStringLiteral("Point Move"));
    stack.undo();
    QCOMPARE(positions(*m.mMesh), Square);
    stack.redo();
    QCOMPARE(positions(*m.mMesh), expected);
    // The vertices follow the grid.
    QCOMPARE(m.mMesh->vertices().at(30), float(expected.at(3).x()));
    QCOMPARE(m.mMesh->vertices().at(31), float(expected.at(3).y()));
}

void TestToolMesh::movesMergeWithinOnePressOnly()
{
    DrawnMesh m = drawn();
    QUndoStack &stack = *App::instance()->undoStack();
    // The samples of one press merge into a single Point Move entry.
    m.mFeeder->play(steps({{{0.75, 0.75}, 1}, {{0.8125, 0.75}, 1}, {{0.875, 0.75}, 1}, {{0.875, 0.75}, 0}}));
    QCOMPARE(stack.count(), 1);
    // A new press starts a separate entry, so undo steps back one press at a time.
    m.mFeeder->play(steps({{{0.875, 0.75}, 1}, {{0.875, 0.875}, 1}, {{0.875, 0.875}, 0}}));
    QCOMPARE(stack.count(), 2);
    stack.undo();
    QCOMPARE(positions(*m.mMesh).last(), QPointF(0.875, 0.75));
    stack.undo();
    QCOMPARE(positions(*m.mMesh), Square);
}

void TestToolMesh::stillSampleLeavesHover()
{
    DrawnMesh m = drawn();
    QUndoStack &stack = *App::instance()->undoStack();
    // A sample with the button up over point 0 only makes it the hovered point.
    m.mFeeder->play(steps({{{0.25, 0.25}, 0}}));
    QCOMPARE(m.mMesh->hoverIndex(), 0);
    // A press that picks a point ends there; a held sample that does not move does nothing.
    m.mFeeder->play(steps({{{0.75, 0.75}, 1}, {{0.75, 0.75}, 1}}));
    QCOMPARE(m.mMesh->hoverIndex(), 0);
    QCOMPARE(stack.count(), 0);
    // The first sample that actually moves drags the point picked at (0.75, 0.75), pushes a
    // command and hovers index 3.
    m.mFeeder->play(steps({{{0.8125, 0.75}, 1}}));
    QCOMPARE(stack.count(), 1);
    QCOMPARE(m.mMesh->hoverIndex(), 3);
}

void TestToolMesh::indicesOutsideTheGridAreIgnored()
{
    DrawnMesh m = drawn();
    const QVector<float> vertices = m.mMesh->vertices();
    // Valid indices for the 2 by 2 grid are 0 to 3; -1, 4 and 99 leave the vertex array untouched,
    // and so do the out-of-range mapping indices below.
    m.mMesh->movePoints({-1, 4, 99}, QPointF(0.5, 0.5));
    m.mMesh->setMapping(4, QPointF(0.5, 0.5));
    m.mMesh->setMapping(-1, QPointF(0.5, 0.5));
    QCOMPARE(m.mMesh->vertices(), vertices);
}

void TestToolMesh::mappingMovesTextureCoordinates()
{
    DrawnMesh m = drawn();
    ToolMesh &mesh = *m.mMesh;
    QVERIFY(mesh.hasMapping());
    // translateMapping adds the offset to every texture coordinate; setMapping below replaces the
    // coordinate of one point.
    mesh.translateMapping(QPointF(0.25, 0.5));
    QCOMPARE(mesh.mapping(), (Points{{0.25, 0.5}, {1.25, 0.5}, {0.25, 1.5}, {1.25, 1.5}}));
    mesh.setMapping(3, QPointF(0.75, 0.875));
    QCOMPARE(mesh.mapping().at(3), QPointF(0.75, 0.875));
    // Both texture units take the coordinate.
    const QVector<float> &v = mesh.vertices();
    // Point 3 starts at float 30, so its s and t sit at 32 and 33 and again at 36 and 37 for the
    // second texture unit.
    QCOMPARE((QVector<float>{v.at(32), v.at(33), v.at(36), v.at(37)}), (QVector<float>{0.75f, 0.875f, 0.75f, 0.875f}));
    QCOMPARE(positions(mesh), Square);
}

void TestToolMesh::gridLinesPainted_data()
{
    QTest::addColumn<bool>("mapping");
    // Lines at picture coordinates along each axis, and points between them.
    QTest::addColumn<QList<double>>("lines");
    QTest::addColumn<QList<double>>("between");

    // The 3 by 3 grid of the square has lines at 0.25, 0.5 and 0.75, with cell interiors at 0.375
    // and 0.625.
    QTest::newRow("outline") << false << QList<double>{0.25, 0.5, 0.75} << QList<double>{0.375, 0.625};
    // After linear subdivision the texture coordinates are 0, 0.5 and 1, so lines at 0 and 0.5 are
    // checked, with cell interiors at 0.25 and 0.75.
    QTest::newRow("mapping") << true << QList<double>{0.0, 0.5} << QList<double>{0.25, 0.75};
}

void TestToolMesh::gridLinesPainted()
{
    QFETCH(bool, mapping);
    QFETCH(QList<double>, lines);
    QFETCH(QList<double>, between);

    DrawnMesh m = drawn();
    m.mMesh->subdivideX(ToolMesh::Linear);
    m.mMesh->subdivideY(ToolMesh::Linear);
    const int size = 64;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // A zero-width pen is cosmetic, one pixel wide whatever the scale, and the scale maps
        // picture coordinate 1 to 64 pixels.
        painter.setPen(QPen(Qt::black, 0));
        painter.scale(size, size);
        if (mapping)
            m.mMesh->paintMapping(nullptr, &painter);
        else
            m.mMesh->paint(nullptr, &painter);
    }
    // A line at a pixel border may land on either side of it.
    auto black = [&](double x, double y) {
        // x = 0.5 gives column 32, so columns 31 and 32 are tried; the rect check keeps a line at
        // 0 from reading column -1.
        const int px = int(x * size);
        const int py = int(y * size);
        for (int dx : {-1, 0}) {
            for (int dy : {-1, 0}) {
                if (image.rect().contains(px + dx, py + dy) && image.pixel(px + dx, py + dy) == qRgb(0, 0, 0))
                    return true;
            }
        }
        return false;
    };
    for (double a : lines) {
        for (double b : between) {
            // Each grid line has to be crossed at every between value both ways round, which
            // covers the vertical and the horizontal lines.
            QVERIFY2(black(a, b) && black(b, a), qPrintable(QStringLiteral("no line at %1 across %2").arg(a).arg(b)));
            // Points that lie between lines on both axes are inside cells and have to stay white.
            for (double c : between)
                QVERIFY(!black(b, c));
        }
    }
}

void TestToolMesh::gridCommandsAffectTheirAxis_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");

    // From a 3 by 3 grid.
    QTest::newRow("subdivide x") << int(CommandToolMeshGrid::SubdivideX) << "Mesh Subdivide X" << 5 << 3;
    QTest::newRow("subdivide y") << int(CommandToolMeshGrid::SubdivideY) << "Mesh Subdivide Y" << 3 << 5;
    QTest::newRow("unsubdivide x") << int(CommandToolMeshGrid::UnSubDivideX) << "Mesh UnSubDivide X" << 2 << 3;
    QTest::newRow("unsubdivide y") << int(CommandToolMeshGrid::UnSubDivideY) << "Mesh UnSubDivide Y" << 3 << 2;
}

void TestToolMesh::gridCommandsAffectTheirAxis()
{
    QFETCH(int, change);
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(int, rows);

    DrawnMesh m = drawn();
    m.mMesh->subdivideX(ToolMesh::Cubic);
    m.mMesh->subdivideY(ToolMesh::Linear);
    // A separate copy of the 3 by 3 state, so that after undo the grid can be compared point by
    // point and the history as well.
    const ToolMesh before(*m.mMesh);

    QUndoCommand *command = nullptr;
    switch (change) {
    case CommandToolMeshGrid::SubdivideX:
        command = new CommandToolMeshSubdivideX(m.mMesh, ToolMesh::Cubic);
        break;
    case CommandToolMeshGrid::SubdivideY:
        command = new CommandToolMeshSubdivideY(m.mMesh, ToolMesh::Cubic);
        break;
    case CommandToolMeshGrid::UnSubDivideX:
        command = new CommandToolMeshUnSubDivideX(m.mMesh);
        break;
    default:
        command = new CommandToolMeshUnSubDivideY(m.mMesh);
        break;
    }
    QUndoStack &stack = *App::instance()->undoStack();
    // QUndoStack::push runs the command's redo, so the grid changes here.
    stack.push(command);
    QCOMPARE(stack.text(0), text);
    QCOMPARE(m.mMesh->columns(), columns);
    QCOMPARE(m.mMesh->rows(), rows);
    const ToolMesh after(*m.mMesh);
    stack.undo();
    QVERIFY(sameGrid(*m.mMesh, before));
    QCOMPARE(m.mMesh->history(), before.history());
    stack.redo();
    QVERIFY(sameGrid(*m.mMesh, after));
}

void TestToolMesh::unsubdivideUndoRestoresMovedPoints()
{
    DrawnMesh m = drawn();
    ToolMesh &mesh = *m.mMesh;
    QUndoStack &stack = *App::instance()->undoStack();
    // Each push applies its command: 3 columns after X, then 3 rows after Y.
    stack.push(new CommandToolMeshSubdivideX(m.mMesh, ToolMesh::Linear));
    stack.push(new CommandToolMeshSubdivideY(m.mMesh, ToolMesh::Cubic));
    // The unsubdivision takes the newest mode, which the Y axis added.
    auto *coarser = new CommandToolMeshUnSubDivideX(m.mMesh);
    // mode is read before the command is pushed, while the history still holds both new entries.
    QCOMPARE(coarser->mode(), ToolMesh::Cubic);
    // A point at an odd column, moved by hand, and a point at an even one.
    mesh.movePoints({1, 6}, QPointF(0.0625, -0.03125));
    const ToolMesh moved(mesh);

    stack.push(coarser);
    QCOMPARE(mesh.columns(), 2);
    stack.undo();
    QVERIFY(sameGrid(mesh, moved));
    QCOMPARE(mesh.history(), moved.history());
    // Undo returns X to 3 columns, level 3.
    QCOMPARE(mesh.levelX(), 3);
    QCOMPARE(mesh.vertices(), moved.vertices());
}

void TestToolMesh::commandsAtLevelLimitsUndoToTheSame()
{
    DrawnMesh m = drawn();
    QUndoStack &stack = *App::instance()->undoStack();
    m.mMesh->subdivideY(ToolMesh::Linear);
    const ToolMesh before(*m.mMesh);
    // X is already at level 2, so the command changes nothing, and undoing it has to leave the
    // grid and the history as they were.
    stack.push(new CommandToolMeshUnSubDivideX(m.mMesh));
    QVERIFY(sameGrid(*m.mMesh, before));
    stack.undo();
    QVERIFY(sameGrid(*m.mMesh, before));
    QCOMPARE(m.mMesh->history(), before.history());
}

void TestToolMesh::streamRecordIsEditable()
{
    DrawnMesh m = drawn();
    m.mMesh->subdivideX(ToolMesh::Cubic);
    m.mMesh->subdivideX(ToolMesh::Linear);
    m.mMesh->subdivideY(ToolMesh::Cubic);
    m.mMesh->movePoints({7}, QPointF(0.03125, 0.0625));
    m.mMesh->setMapping(2, QPointF(0.5, 0.125));

    // saved writes the mesh record; it is read back with the Qt_5_5 stream version.
    const QByteArray bytes = saved(*m.mMesh);
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_5);
    auto read = QSharedPointer<ToolMesh>::create();
    // atEnd below confirms that load consumed the whole record and no more.
    QCOMPARE(read->load(stream), 104u);
    QVERIFY(stream.atEnd());
    QVERIFY(read->isCreated());
    QVERIFY(sameGrid(*read, *m.mMesh));
    // Two X steps and one Y step give levels 4 and 3, and four history entries counting the
    // drag's.
    QCOMPARE(read->levelX(), 4);
    QCOMPARE(read->levelY(), 3);
    QCOMPARE(read->history().size(), 4);
    QCOMPARE(read->vertices(), m.mMesh->vertices());
    QCOMPARE(read->indices(), m.mMesh->indices());
    QCOMPARE(read->uuid(), m.mMesh->uuid());

    // Reopened for editing, a press picks a grid point instead of starting anew.
    read->resumeEditing();
    InputFeeder feeder(read);
    const QPointF corner = positions(*read).last();
    // Press on the far corner, move 0.0625 right and release: only that point moves, and the grid
    // keeps its 5 columns.
    feeder.play(steps({{corner, 1}, {corner + QPointF(0.0625, 0), 1}, {corner + QPointF(0.0625, 0), 0}}));
    QCOMPARE(positions(*read).last(), corner + QPointF(0.0625, 0));
    QCOMPARE(read->columns(), 5);
    // Coarsening to 3 columns keeps the even columns: index 7 of the 5-column grid is row 1,
    // column 2, which becomes row 1, column 1, index 4.
    read->unsubdivideX();
    QCOMPARE(read->columns(), 3);
    // The point moved before saving sits at an even column: it stays.
    QCOMPARE(positions(*read).at(4), positions(*m.mMesh).at(7));
}

void TestToolMesh::settingsRecordIsEditable()
{
    DrawnMesh m = drawn();
    m.mMesh->subdivideY(ToolMesh::Linear);
    QTemporaryFile file;
    QVERIFY(file.open());
    {
        // This QSettings is scoped so that its destructor writes the values to the file before the
        // second instance reads them.
        QSettings settings(file.fileName(), QSettings::IniFormat);
        m.mMesh->saveSettings(settings);
    }
    QSettings settings(file.fileName(), QSettings::IniFormat);
    ToolMesh read;
    read.loadSettings(settings);
    QVERIFY(read.isCreated());
    QCOMPARE(read.columns(), 2);
    QCOMPARE(read.rows(), 3);
    QVERIFY(sameGrid(read, *m.mMesh));
    // The loaded mesh can still be refined: 3 × 3 = 9 points.
    read.subdivideX(ToolMesh::Linear);
    QCOMPARE(read.grid().size(), 9);
}

void TestToolMesh::recordWithoutGrid_data()
{
    QTest::addColumn<int>("vertexCount");
    QTest::addColumn<QVector<int>>("indices");
    QTest::addColumn<bool>("warns");

    QTest::newRow("never dragged out") << 0 << QVector<int>() << false;
    // 4 points with 3 indices and 6 points with 8 indices form no grid, so those loads warn; with
    // nothing saved the load stays silent.
    QTest::newRow("counts of no grid") << 4 << QVector<int>{0, 1, 2} << true;
    QTest::newRow("six points, not a level's count") << 6 << QVector<int>{0, 3, 1, 4, 2, 5, 2, 5} << true;
}

void TestToolMesh::recordWithoutGrid()
{
    QFETCH(int, vertexCount);
    QFETCH(QVector<int>, indices);
    QFETCH(bool, warns);

    QTemporaryFile file;
    QVERIFY(file.open());
    QSettings settings(file.fileName(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("type"), GL_TRIANGLE_STRIP);
    settings.setValue(QStringLiteral("vertex-count"), vertexCount);
    QStringList vertices;
    // Each vertex gets x = y = 0.5 and zeros in its other eight floats.
    for (int i = 0; i < vertexCount * 10; ++i)
        vertices << QString::number(i % 10 < 2 ? 0.5 : 0);
    // The arrays are written only when they have entries, so the never-dragged-out row has no
    // array keys at all.
    if (vertexCount)
        settings.setValue(QStringLiteral("vertex-array"), vertices);
    QStringList list;
    for (int index : indices)
        list << QString::number(index);
    if (!list.isEmpty())
        settings.setValue(QStringLiteral("index-array"), list);

    ToolMesh read;
    // An ignored message that is never emitted fails the row, so the warning is required here.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("form no grid"));
    read.loadSettings(settings);
    // Drawn as saved, dragged out anew when edited.
    QVERIFY(!read.isCreated());
    QCOMPARE(read.vertexCount(), vertexCount);
    QCOMPARE(read.indices(), indices);
    // The grid stays at its 4 default points.
    QCOMPARE(read.grid().size(), 4);
}

void TestToolMesh::damagedRecordLeavesTheMesh_data()
{
    QTest::addColumn<bool>("stream");

    QTest::newRow("stream") << true;
    QTest::newRow("settings") << false;
}

void TestToolMesh::damagedRecordLeavesTheMesh()
{
    QFETCH(bool, stream);

    DrawnMesh m = drawn();
    m.mMesh->subdivideX(ToolMesh::Cubic);
    const ToolMesh before(*m.mMesh);
    const QVector<float> vertices = m.mMesh->vertices();

    // Both branches have to emit a warning matching rejected.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("rejected"));
    if (stream) {
        // A vertex array that claims more floats than the record holds.
        QByteArray bytes = saved(*m.mMesh);
        bytes.truncate(40);
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_5);
        // The rejected stream read returns 0 and has to leave the mesh as it was before.
        QCOMPARE(m.mMesh->load(in), 0u);
    } else {
        QTemporaryFile file;
        QVERIFY(file.open());
        QSettings settings(file.fileName(), QSettings::IniFormat);
        // Four vertices are claimed, but the list holds ten values, one vertex's worth, and the
        // first of them is nan.
        settings.setValue(QStringLiteral("vertex-count"), 4);
        settings.setValue(QStringLiteral("vertex-array"),
                          QStringList{"nan", "0", "0", "0", "0", "1", "0", "0", "0", "1"});
        m.mMesh->loadSettings(settings);
    }
    // In both cases the 3 by 2 grid and its vertices remain unchanged.
    QVERIFY(m.mMesh->isCreated());
    QVERIFY(sameGrid(*m.mMesh, before));
    QCOMPARE(m.mMesh->vertices(), vertices);
}

void TestToolMesh::cloneKeepsGrid()
{
    DrawnMesh m = drawn();
    m.mMesh->subdivideX(ToolMesh::Linear);
    // clone returns an InterfaceTool owned by the scoped pointer; it has to be a ToolMesh with its
    // own uuid but the same grid and history.
    QScopedPointer<InterfaceTool> copy(m.mMesh->clone());
    auto *mesh = dynamic_cast<ToolMesh *>(copy.data());
    QVERIFY(mesh);
    QVERIFY(mesh->isCreated());
    QVERIFY(mesh->isFinished());
    QVERIFY(mesh->uuid() != m.mMesh->uuid());
    QVERIFY(sameGrid(*mesh, *m.mMesh));
    QCOMPARE(mesh->history(), m.mMesh->history());
    // The bounds of the dragged square run from 0.25 to 0.75 on each axis.
    QCOMPARE(mesh->bounds(), QRectF(0.25, 0.25, 0.5, 0.5));
    QCOMPARE(mesh->name(), QStringLiteral("Mesh"));
}

void TestToolMesh::factoryBuildsMeshes()
{
    // The factory builds the tool from its class name.
    const QSharedPointer<Tool> shape = ToolFactory::create(QStringLiteral("ToolMesh"));
    auto mesh = qSharedPointerDynamicCast<ToolMesh>(shape);
    QVERIFY(mesh);
    QCOMPARE(mesh->primitive(), GL_TRIANGLE_STRIP);
    QCOMPARE(mesh->vertexCount(), 0);
    QVERIFY(!mesh->isCreated());
    // A fresh mesh has four handles, all at (-1, -1), until it is dragged out.
    QCOMPARE(positions(*mesh), (Points{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}));
}

QUENWICK_TEST_MAIN(TestToolMesh)
#include "tst_toolmesh.moc"
