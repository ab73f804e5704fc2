/*
 * Tests the polygon shape tool: how pointer presses place, insert, drag and remove corners through
 * undoable commands, how its handles track hovering, and how it handles out-of-range point indexes
 * and mapping entries. It also checks that the polygon survives cloning, binary stream save and
 * load, QSettings save and load, and being read back through a layer. Most tests start from the
 * `triangle` helper, which plays three clicks through an InputFeeder and then clears the shared
 * application undo stack. `pressSequences` is data driven: each row gives the control modifier,
 * the input steps, the expected corners, the expected undo texts and a triangle count, where -1
 * skips that count check. Tests of damaged records check the warning text, the result, and that
 * loading takes under a second.
 */
#include "picture/tools/shapes/toolpolygon.h"

#include "app/app.h"
#include "inputfeeder.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/pointcommands/commandtoolpointadd.h"
#include "picture/tools/pointcommands/commandtoolpointremove.h"
#include "picture/tools/shapes/toolfsq.h"
#include "picture/tools/shapes/toolquad.h"
#include "picture/tools/toolfactory.h"
#include "pointlists.h"
#include "shapebytes.h"
#include "shapeinputtest.h"
#include "shapes/layershapes.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>

// Each private slot runs as a QtTest function; `pressSequences_data` fills the table that
// `pressSequences` runs once per row.
class TestToolPolygon : public ShapeInputTest
{
    Q_OBJECT

private slots:
    void pressSequences_data();
    void pressSequences();
    void insertionHandleFollowsThePointer();
    void withoutLayerOnlyTheFirstCornerIsPlaced();
    void pointCommands();
    void pointAccessIgnoresIndexesOutside();
    void mappingEntries();
    void cloneHasNoSelection();
    void streamRoundTrip();
    void streamExtrasLayout();
    void streamVersion102KeepsDefaultMapping();
    void damagedCornerCountIsRejected();
    void settingsRoundTrip();
    void defaultMaskWritesEightMappingEntries();
    void damagedSettingsArrayIsBounded();
    void factoryBuildsPolygons();
    void layerRebuildsEveryClass();
    void hoverAsksForRepaint();
};

namespace {

using Corners = QVector<QPointF>;

// Three presses far apart: the first corner directly, two "Point Add" entries.
const InputSteps Triangle = click({0.25, 0.25}) + click({0.75, 0.25}) + click({0.5, 0.75});
// Same order as the presses in `Triangle`; several rows append corners to this list to build their
// expectation.
const Corners TriangleCorners{{0.25, 0.25}, {0.75, 0.25}, {0.5, 0.75}};
// Just below the middle of the top edge: inside the triangle, away from its corners.
const QPointF NearTopEdge(0.5, 0.265625);
// Beyond the ends of every edge and farther from any edge than it is long.
const QPointF Beyond(0.9375, 0.0625);

// The new feeder is handed back through `feeder` and the caller owns it, so each caller wraps it
// in a QScopedPointer.
QSharedPointer<ToolPolygon> triangle(InputFeeder *&feeder)
{
    auto polygon = QSharedPointer<ToolPolygon>::create(Brush());
    feeder = new InputFeeder(polygon);
    feeder->play(Triangle);
    // Clearing here means a test's `text(0)` and `count()` checks see only the commands it pushes
    // itself.
    App::instance()->undoStack()->clear();
    return polygon;
}

} // namespace

void TestToolPolygon::pressSequences_data()
{
    // `triangles` set to -1 turns off both triangle-count comparisons for that row.
    QTest::addColumn<bool>("control");
    QTest::addColumn<InputSteps>("input");
    QTest::addColumn<Corners>("expected");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("triangles");

    QTest::newRow("three presses") << false << Triangle << TriangleCorners << QStringList{"Point Add", "Point Add"}
                                   << 1;
    // Button 1 stays held from the press to the move, so the only corner follows the pointer; with
    // a single corner nothing is filled.
    QTest::newRow("held first press drags the first corner")
        << false << InputSteps{{{0.25, 0.25}, 1}, {{0.125, 0.375}, 1}, {{0.125, 0.375}, 0}} << Corners{{0.125, 0.375}}
        << QStringList() << 0;
    // The pressed position goes in, not the foot of the perpendicular on the edge.
    QTest::newRow("press near an edge inserts")
        << false << Triangle + click(NearTopEdge) << Corners{{0.25, 0.25}, NearTopEdge, {0.75, 0.25}, {0.5, 0.75}}
        << QStringList{"Point Add", "Point Add", "Point Add"} << 2;
    // The drag that follows the insertion adds a separate "Point Move" entry after the insertion's
    // "Point Add".
    QTest::newRow("inserted corner follows through moves")
        << false << Triangle + InputSteps{{NearTopEdge, 1}, {{0.5, 0.125}, 1}, {{0.5, 0.125}, 0}}
        << Corners{{0.25, 0.25}, {0.5, 0.125}, {0.75, 0.25}, {0.5, 0.75}}
        << QStringList{"Point Add", "Point Add", "Point Add", "Point Move"} << 2;
    // An appended corner goes to the end of the list, after the triangle's three corners.
    QTest::newRow("press beyond every edge appends")
        << false << Triangle + click(Beyond) << TriangleCorners + Corners{Beyond}
        << QStringList{"Point Add", "Point Add", "Point Add"} << -1;
    // Unlike the inserted corner above, dragging an appended corner pushes no "Point Move"; it is
    // moved directly.
    QTest::newRow("appended corner follows the pointer directly")
        << false << Triangle + InputSteps{{Beyond, 1}, {{0.875, 0.125}, 1}, {{0.875, 0.125}, 0}}
        << TriangleCorners + Corners{{0.875, 0.125}} << QStringList{"Point Add", "Point Add", "Point Add"} << -1;
    // Both intermediate moves end up in one "Point Move" entry, and the corner ends at the last
    // pointer position.
    QTest::newRow("press on a corner drags it")
        << false
        << Triangle + InputSteps{{{0.75, 0.25}, 1}, {{0.8125, 0.25}, 1}, {{0.875, 0.375}, 1}, {{0.875, 0.375}, 0}}
        << Corners{{0.25, 0.25}, {0.875, 0.375}, {0.5, 0.75}} << QStringList{"Point Add", "Point Add", "Point Move"}
        << 1;
    // The pointer never leaves the corner, yet a "Point Move" entry is still recorded.
    QTest::newRow("holding still on a corner pushes a zero move")
        << false << Triangle + InputSteps{{{0.75, 0.25}, 1}, {{0.75, 0.25}, 1}, {{0.75, 0.25}, 0}} << TriangleCorners
        << QStringList{"Point Add", "Point Add", "Point Move"} << 1;
    // With control held, the pointer moves 1.375 - 0.75 = 0.625 in x, the corner moves a tenth of
    // that, 0.0625, and so ends at 0.8125.
    QTest::newRow("control drags a tenth of the way")
        << true << Triangle + InputSteps{{{0.75, 0.25}, 1}, {{1.375, 0.25}, 1}, {{1.375, 0.25}, 0}}
        << Corners{{0.25, 0.25}, {0.8125, 0.25}, {0.5, 0.75}} << QStringList{"Point Add", "Point Add", "Point Move"}
        << 1;
    // The release between the two drags keeps them as separate entries instead of one combined
    // move.
    QTest::newRow("two drags of one corner are two entries")
        << false << Triangle + InputSteps{{{0.75, 0.25}, 1},  {{0.875, 0.25}, 1},  {{0.875, 0.25}, 0},
                                          {{0.875, 0.25}, 1}, {{0.875, 0.125}, 1}, {{0.875, 0.125}, 0}}
        << Corners{{0.25, 0.25}, {0.875, 0.125}, {0.5, 0.75}}
        << QStringList{"Point Add", "Point Add", "Point Move", "Point Move"} << 1;
    // With two corners left nothing is filled, so the triangle count drops to 0.
    QTest::newRow("button 2 removes a corner")
        << false << Triangle + click({0.75, 0.25}, 2) << Corners{{0.25, 0.25}, {0.5, 0.75}}
        << QStringList{"Point Add", "Point Add", "Point Remove"} << 0;
    QTest::newRow("button 2 away from corners removes nothing")
        << false << Triangle + click({0.5, 0.5}, 2) << TriangleCorners << QStringList{"Point Add", "Point Add"} << 1;
    // Button 2 removes the only corner while button 1 still holds it: nothing is left to follow the pointer.
    QTest::newRow("button 2 removes the only held corner")
        << false << InputSteps{{{0.25, 0.25}, 1}, {{0.25, 0.25}, 3}, {{0.375, 0.375}, 1}, {{0.375, 0.375}, 0}}
        << Corners() << QStringList{"Point Remove"} << 0;
    // The removed corner comes back at the end of the list, after a "Point Remove" and then a
    // "Point Add".
    QTest::newRow("button 2 removes a corner under a new press")
        << false << Triangle + InputSteps{{{0.75, 0.25}, 3}, {{0.75, 0.25}, 0}}
        << Corners{{0.25, 0.25}, {0.5, 0.75}, {0.75, 0.25}}
        << QStringList{"Point Add", "Point Add", "Point Remove", "Point Add"} << 1;
}

void TestToolPolygon::pressSequences()
{
    QFETCH(bool, control);
    QFETCH(InputSteps, input);
    QFETCH(Corners, expected);
    QFETCH(QStringList, entries);
    QFETCH(int, triangles);

    auto polygon = QSharedPointer<ToolPolygon>::create(Brush());
    InputFeeder feeder(polygon);
    // The steps go through the test window with the control modifier taken from the row.
    feeder.play(input, &mWindow, control);

    QVERIFY2(samePoints(polygon->points(), expected), qPrintable(pointsText(polygon->points())));
    QCOMPARE(undoTexts(), entries);
    QUndoStack &stack = *App::instance()->undoStack();
    if (triangles >= 0)
        QCOMPARE(polygon->triangleCount(), triangles);
    // Each triangle uses three vertices, and `vertices()` stores ten values per vertex.
    QCOMPARE(polygon->vertexCount(), 3 * polygon->triangleCount());
    QCOMPARE(polygon->vertices().size(), 10 * polygon->vertexCount());
    // Fewer than three corners must produce no vertices at all.
    if (expected.size() < 3)
        QCOMPARE(polygon->vertexCount(), 0);

    // Undoing every entry and redoing them gives back the very same corners.
    const Corners first = polygon->points().mid(0, 1);
    while (stack.canUndo())
        stack.undo();
    // Two kinds of row skip this check. Rows with no entries have nothing to undo. In the "Point
    // Remove"-first row, `first` is empty, while undo brings the removed corner back.
    if (!entries.isEmpty() && entries.first() != QLatin1String("Point Remove"))
        QVERIFY2(samePoints(polygon->points(), first), qPrintable(pointsText(polygon->points())));
    while (stack.canRedo())
        stack.redo();
    QVERIFY2(samePoints(polygon->points(), expected), qPrintable(pointsText(polygon->points())));
    if (triangles >= 0)
        QCOMPARE(polygon->triangleCount(), triangles);
}

void TestToolPolygon::insertionHandleFollowsThePointer()
{
    InputFeeder *feeder = nullptr;
    auto polygon = triangle(feeder);
    QScopedPointer<InputFeeder> owner(feeder);

    // Hovering near an edge shows the foot on the edge first, then the corners.
    feeder->sample(NearTopEdge, 0);
    // The insertion handle comes first, at the foot of the perpendicular on the top edge: (0.5,
    // 0.25) for a pointer at y 0.265625.
    QList<HandlePoint> handles = polygon->handles();
    QCOMPARE(handles.size(), 4);
    QCOMPARE(handles.at(0).mPosition, QPointF(0.5, 0.25));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(handles.at(i + 1).mPosition, TriangleCorners.at(i));
    // Over a corner, only the corners.
    feeder->sample(QPointF(0.755, 0.25), 0);
    QCOMPARE(polygon->handles().size(), 3);
    // Beyond every edge, no insertion handle.
    feeder->sample(Beyond, 0);
    QCOMPARE(polygon->handles().size(), 3);
    // A press within reach of both a corner and an edge grabs the corner.
    feeder->play(InputSteps{{{0.26, 0.25}, 1}, {{0.25, 0.125}, 1}, {{0.25, 0.125}, 0}});
    QCOMPARE(polygon->points().size(), 3);
    // The stack was cleared by `triangle`, so index 0 is this drag's entry.
    QCOMPARE(App::instance()->undoStack()->text(0), QStringLiteral("Point Move"));
}

void TestToolPolygon::withoutLayerOnlyTheFirstCornerIsPlaced()
{
    auto polygon = QSharedPointer<ToolPolygon>::create(Brush());
    // The feeder is built with `false`, the case the test name calls "without layer".
    InputFeeder feeder(polygon, false);
    feeder.play(Triangle);
    // The first corner needs no command; the later presses push none.
    QVERIFY(samePoints(polygon->points(), {{0.25, 0.25}}));
    // The held button still drags the last corner directly.
    feeder.play(InputSteps{{{0.75, 0.25}, 1}, {{0.5, 0.75}, 1}, {{0.5, 0.75}, 0}});
    QVERIFY(samePoints(polygon->points(), {{0.5, 0.75}}));
    // Neither the later presses nor the drag pushed any command.
    QCOMPARE(App::instance()->undoStack()->count(), 0);
}

void TestToolPolygon::pointCommands()
{
    auto polygon = QSharedPointer<ToolPolygon>::create(Brush());
    // Inserting at index `points().size()` appends directly, with no commands.
    for (const QPointF &p : TriangleCorners)
        polygon->insertPoint(polygon->points().size(), p);
    QCOMPARE(polygon->triangleCount(), 1);
    QUndoStack &stack = *App::instance()->undoStack();

    // Remove reads the corner at construction; neither command merges.
    auto *remove = new CommandToolPointRemove(polygon, 1);
    QCOMPARE(remove->text(), QStringLiteral("Point Remove"));
    // An id of -1 makes QUndoStack never merge this command with its neighbours.
    QCOMPARE(remove->id(), -1);
    stack.push(remove);
    QVERIFY(samePoints(polygon->points(), {{0.25, 0.25}, {0.5, 0.75}}));
    QCOMPARE(polygon->vertexCount(), 0);
    // The index argument places the corner: 0 at the front, then 3, the end of the three-corner
    // list.
    stack.push(new CommandToolPointAdd(polygon, QPointF(0.125, 0.5), 0));
    stack.push(new CommandToolPointAdd(polygon, QPointF(0.875, 0.5), 3));
    QCOMPARE(stack.count(), 3);
    QCOMPARE(stack.text(1), QStringLiteral("Point Add"));
    QVERIFY(samePoints(polygon->points(), {{0.125, 0.5}, {0.25, 0.25}, {0.5, 0.75}, {0.875, 0.5}}));
    // Four corners are filled with two triangles.
    QCOMPARE(polygon->triangleCount(), 2);

    // The two adds are undone in reverse order, which leaves the two corners that the remove left
    // behind.
    stack.undo();
    stack.undo();
    QVERIFY(samePoints(polygon->points(), {{0.25, 0.25}, {0.5, 0.75}}));
    // Undoing the remove puts the corner back at index 1.
    stack.undo();
    QVERIFY(samePoints(polygon->points(), TriangleCorners));
    QCOMPARE(polygon->triangleCount(), 1);
    stack.redo();
    stack.redo();
    stack.redo();
    QVERIFY(samePoints(polygon->points(), {{0.125, 0.5}, {0.25, 0.25}, {0.5, 0.75}, {0.875, 0.5}}));
}

void TestToolPolygon::pointAccessIgnoresIndexesOutside()
{
    ToolPolygon polygon;
    for (const QPointF &p : TriangleCorners)
        polygon.addPoint(p);
    // With three corners, every index used in the next calls is outside the list: set 3, insert at
    // 5, remove 3 and -1, move 7. Each call must leave the corners unchanged.
    polygon.setPoint(3, QPointF(0.5, 0.5));
    polygon.insertPoint(5, QPointF(0.5, 0.5));
    polygon.removePointAt(3);
    polygon.removePointAt(-1);
    polygon.movePoints({7}, QPointF(0.5, 0.5));
    QVERIFY(samePoints(polygon.points(), TriangleCorners));
    // Reading an index outside the list gives a default QPointF.
    QCOMPARE(polygon.point(3), QPointF());
    QCOMPARE(polygon.point(1), QPointF(0.75, 0.25));

    polygon.setPoint(2, QPointF(0.5, 0.875));
    QCOMPARE(polygon.point(2), QPointF(0.5, 0.875));
    QCOMPARE(polygon.triangleCount(), 1);
    // Bounds span x 0.25 to 0.75 and y 0.25 to 0.875, giving width 0.5 and height 0.625.
    QCOMPARE(polygon.bounds(), QRectF(0.25, 0.25, 0.5, 0.625));

    // Two corners: no fill.
    polygon.removePoint(QPointF(0.75, 0.25));
    // `movePoints` adds the offset to each listed index: (0.25, 0.25) becomes (0.25, 0.375).
    polygon.movePoints({0}, QPointF(0, 0.125));
    QVERIFY(samePoints(polygon.points(), {{0.25, 0.375}, {0.5, 0.875}}));
    QCOMPARE(polygon.vertexCount(), 0);
    QCOMPARE(polygon.triangleCount(), 0);
    // A redraw tessellates whatever the count, and two corners give no triangle.
    polygon.redraw(QSize(640, 480));
    QCOMPARE(polygon.vertexCount(), 0);
}

void TestToolPolygon::mappingEntries()
{
    ToolPolygon polygon;
    const QList<QPointF> defaults{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // A new polygon starts with the four corners of the unit square as its mapping.
    QCOMPARE(polygon.mapping(), defaults);
    // Index 4 is past the four entries, so the mapping stays as it was.
    polygon.setMapping(4, QPointF(0.5, 0.5));
    QCOMPARE(polygon.mapping(), defaults);
    polygon.setMapping(3, QPointF(0.5, 0.5));
    // Every entry is shifted, including the one just set: (0.5, 0.5) becomes (0.75, 0.5).
    polygon.translateMapping(QPointF(0.25, 0));
    QCOMPARE(polygon.mapping(), (QList<QPointF>{{0.25, 0}, {1.25, 0}, {0.25, 1}, {0.75, 0.5}}));
    QVERIFY(polygon.hasMapping());
    QCOMPARE(polygon.name(), QStringLiteral("Polygon"));
    QCOMPARE(polygon.primitive(), GL_TRIANGLES);
}

void TestToolPolygon::cloneHasNoSelection()
{
    InputFeeder *feeder = nullptr;
    auto polygon = triangle(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    polygon->setMapping(0, QPointF(0.25, 0.25));
    // The hover adds the insertion handle, giving four handles before the clone.
    feeder->sample(NearTopEdge, 0);
    QCOMPARE(polygon->handles().size(), 4);

    // `clone` returns a raw pointer that the QScopedPointer owns; the `dynamic_cast` also checks
    // that the clone's type is ToolPolygon.
    QScopedPointer<ToolPolygon> copy(dynamic_cast<ToolPolygon *>(polygon->clone()));
    QVERIFY(copy);
    // The clone gets its own uuid, while corners, mapping and vertices match the original.
    QVERIFY(copy->uuid() != polygon->uuid());
    QVERIFY(samePoints(copy->points(), TriangleCorners));
    QCOMPARE(copy->mapping(), polygon->mapping());
    QCOMPARE(copy->vertices(), polygon->vertices());
    // The hover's insertion handle is not carried over, so only the three corner handles are
    // shown.
    QCOMPARE(copy->handles().size(), 3);
}

void TestToolPolygon::streamRoundTrip()
{
    InputFeeder *feeder = nullptr;
    auto polygon = triangle(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    polygon->setMapping(1, QPointF(0.75, 0.125));
    polygon->redraw(QSize(640, 480));

    const QByteArray bytes = saved(*polygon);
    QDataStream in(bytes);
    // The reader uses the same QDataStream version as the expected byte layouts in the tests
    // below.
    in.setVersion(QDataStream::Qt_5_5);
    ToolPolygon read;
    // `load` returns the record version it read; 104 is the version of a freshly saved polygon.
    QCOMPARE(read.load(in), 104u);
    // Reading must consume the whole record.
    QVERIFY(in.atEnd());
    QVERIFY(samePoints(read.points(), TriangleCorners));
    QCOMPARE(read.mapping(), polygon->mapping());
    QCOMPARE(read.vertices(), polygon->vertices());
    QCOMPARE(read.triangleCount(), 1);
    QCOMPARE(read.vertexCount(), 3);
    QCOMPARE(read.bounds(), polygon->bounds());
    QCOMPARE(read.handles().size(), 3);
}

void TestToolPolygon::streamExtrasLayout()
{
    ToolPolygon polygon;
    polygon.addPoint(QPointF(0.25, 0.5));
    polygon.addPoint(QPointF(0.75, 0.125));
    const QByteArray bytes = saved(polygon);

    // Corners, then every mapping entry, each a quint32 count and doubles.
    QByteArray expected;
    QDataStream stream(&expected, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_5);
    stream << quint32(2);
    for (double value : {0.25, 0.5, 0.75, 0.125})
        stream << value;
    // With two corners added by `addPoint`, six entries are written: the four defaults, then the
    // two corners.
    stream << quint32(6);
    for (double value : {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.25, 0.5, 0.75, 0.125})
        stream << value;
    // Only the tail is compared, since the header and brush come before it.
    QCOMPARE(bytes.right(expected.size()), expected);
}

void TestToolPolygon::streamVersion102KeepsDefaultMapping()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_5);
    // The record is built by hand as version 102. It holds the header fields, uuid and flag, then
    // the brush and corners as a QPolygonF, and no mapping entries.
    out << quint32(0x544F4F4C) << quint32(102) << quint32(GL_TRIANGLES) << quint32(0) << quint32(0) << QVector<float>()
        << QUuid::createUuid() << true;
    Brush().save(out);
    out << QPolygonF(TriangleCorners);

    ToolPolygon polygon;
    // Set before loading, so the test can see that a version-102 load leaves the mapping
    // untouched.
    polygon.setMapping(0, QPointF(0.5, 0.5));
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_5);
    QCOMPARE(polygon.load(in), 102u);
    QVERIFY(in.atEnd());
    QVERIFY(samePoints(polygon.points(), TriangleCorners));
    QCOMPARE(polygon.mapping(), (QList<QPointF>{{0.5, 0.5}, {1, 0}, {0, 1}, {1, 1}}));
}

void TestToolPolygon::damagedCornerCountIsRejected()
{
    InputFeeder *feeder = nullptr;
    auto polygon = triangle(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    QByteArray bytes = saved(*polygon);
    // Three corners and four mapping points follow the brush: the corner count
    // sits 4 + 48 + 4 + 64 bytes before the end.
    QDataStream patch(&bytes, QIODevice::ReadWrite);
    // 120 bytes before the end: 4 for the count, 48 for three corners of two 8-byte doubles, 4 for
    // the mapping count, and 64 for four mapping points.
    patch.device()->seek(bytes.size() - 120);
    // 0x7FFFFFFF is the 2147483647 that the expected warning reports.
    patch << quint32(0x7FFFFFFF);

    ToolPolygon read;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Damaged record: polygon corners count 2147483647"));
    QElapsedTimer timer;
    timer.start();
    // A result of 0 marks a failed load, and the load must finish within a second despite the
    // claimed count.
    QCOMPARE(read.load(in), 0u);
    QVERIFY(timer.elapsed() < 1000);
    // The failure is left on the stream as ReadCorruptData.
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    // Nothing of the damaged record is drawn.
    QVERIFY(read.points().isEmpty());
    QCOMPARE(read.vertexCount(), 0);
    QVERIFY(read.vertices().isEmpty());
    QVERIFY(!read.contains(QPointF(0.5, 0.4)));
}

void TestToolPolygon::settingsRoundTrip()
{
    InputFeeder *feeder = nullptr;
    auto polygon = triangle(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    polygon->setMapping(2, QPointF(0.125, 0.875));
    polygon->redraw(QSize(640, 480));

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("polygon.ini")), QSettings::IniFormat);
    polygon->saveSettings(settings);
    // QSettings array keys count from 1, so `points/3/p` is the third corner.
    QCOMPARE(settings.value(QStringLiteral("points/size")).toInt(), 3);
    QCOMPARE(settings.value(QStringLiteral("points/3/p")).toPointF(), QPointF(0.5, 0.75));
    QCOMPARE(settings.value(QStringLiteral("mapping/size")).toInt(), 4);
    // `setMapping(2, ...)` set the third entry, stored under key 3.
    QCOMPARE(settings.value(QStringLiteral("mapping/3/p")).toPointF(), QPointF(0.125, 0.875));

    ToolPolygon read;
    read.loadSettings(settings);
    QVERIFY(samePoints(read.points(), TriangleCorners));
    QCOMPARE(read.mapping(), polygon->mapping());
    QCOMPARE(read.vertexCount(), 3);
    QCOMPARE(read.triangleCount(), 1);
    QCOMPARE(read.bounds(), QRectF(0.25, 0.25, 0.5, 0.5));
    // (0.5, 0.4) lies inside the loaded triangle, so the fill was rebuilt from the loaded corners.
    QVERIFY(read.contains(QPointF(0.5, 0.4)));

    // A missing "p" reads as (0,0): the element is there, without its point.
    settings.remove(QStringLiteral("points/2/p"));
    // The extra key keeps element 2 in the array, now without its "p" value.
    settings.setValue(QStringLiteral("points/2/note"), 1);
    ToolPolygon gap;
    gap.loadSettings(settings);
    QVERIFY(samePoints(gap.points(), {{0.25, 0.25}, {0, 0}, {0.5, 0.75}}));
}

void TestToolPolygon::defaultMaskWritesEightMappingEntries()
{
    ToolPolygon mask;
    const Corners unitSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const QPointF &p : unitSquare)
        mask.addPoint(p);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("mask.ini")), QSettings::IniFormat);
    mask.saveSettings(settings);
    // Four default mapping entries followed by the four corners.
    QCOMPARE(settings.value(QStringLiteral("mapping/size")).toInt(), 8);
    // Key 4 is the last default entry; keys 7 and 8 hold the third and fourth corners.
    QCOMPARE(settings.value(QStringLiteral("mapping/4/p")).toPointF(), QPointF(1, 1));
    QCOMPARE(settings.value(QStringLiteral("mapping/7/p")).toPointF(), QPointF(1, 1));
    QCOMPARE(settings.value(QStringLiteral("mapping/8/p")).toPointF(), QPointF(0, 1));
    // Only the first four entries act as mapping points.
    QCOMPARE(mask.mapping(), (QList<QPointF>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    mask.redraw(QSize(640, 480));
    // The four corners of the square give two triangles.
    QCOMPARE(mask.triangleCount(), 2);

    // Removing a corner removes the mapping entry at its index too.
    mask.removePoint(QPointF(1, 0));
    QVERIFY(samePoints(mask.points(), {{0, 0}, {1, 1}, {0, 1}}));
    mask.saveSettings(settings);
    // Eight entries minus the one removed with the corner leaves seven.
    QCOMPARE(settings.value(QStringLiteral("mapping/size")).toInt(), 7);
}

void TestToolPolygon::damagedSettingsArrayIsBounded()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("polygon.ini")), QSettings::IniFormat);
    settings.beginWriteArray(QStringLiteral("points"));
    for (int i = 0; i < 3; ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("p"), TriangleCorners.at(i));
    }
    settings.endArray();
    // The size key is overwritten to claim far more elements than the three written above.
    settings.setValue(QStringLiteral("points/size"), 1000000000);

    ToolPolygon polygon;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("array \"points\" claims 1000000000 entries, holds 3"));
    QElapsedTimer timer;
    timer.start();
    // The loader warns about the gap, reads only the three elements present, and must finish
    // within a second.
    polygon.loadSettings(settings);
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(samePoints(polygon.points(), TriangleCorners));
}

void TestToolPolygon::factoryBuildsPolygons()
{
    // The factory builds a tool from its class name; the name, the type and the primitive are all
    // checked.
    const QSharedPointer<Tool> shape = ToolFactory::create(QStringLiteral("ToolPolygon"));
    QVERIFY(qSharedPointerDynamicCast<ToolPolygon>(shape));
    QCOMPARE(shape->metaObject()->className(), "ToolPolygon");
    QCOMPARE(shape->primitive(), GL_TRIANGLES);
}

void TestToolPolygon::layerRebuildsEveryClass()
{
    InputFeeder *feeder = nullptr;
    auto polygon = triangle(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    auto quad = QSharedPointer<ToolQuad>::create(Brush());
    InputFeeder quadFeeder(quad);
    // A quad dragged from (0.25, 0.25) to (0.75, 0.5); its fourth handle sits at the drag's end.
    quadFeeder.play(InputSteps{{{0.25, 0.25}, 1}, {{0.75, 0.5}, 1}, {{0.75, 0.5}, 0}});
    auto fsq = QSharedPointer<ToolFSQ>::create(Brush());
    fsq->setMapping(1, QPointF(0.75, 0));

    // The shapes come back in the order given, each rebuilt as its own class.
    const QList<QSharedPointer<Tool>> shapes = readBackThroughLayer({polygon, quad, fsq});
    QCOMPARE(shapes.size(), 3);
    auto readPolygon = qSharedPointerDynamicCast<ToolPolygon>(shapes.at(0));
    auto readQuad = qSharedPointerDynamicCast<ToolQuad>(shapes.at(1));
    auto readFsq = qSharedPointerDynamicCast<ToolFSQ>(shapes.at(2));
    QVERIFY(readPolygon && readQuad && readFsq);
    QVERIFY(samePoints(readPolygon->points(), TriangleCorners));
    QCOMPARE(readQuad->handles().at(3).mPosition, QPointF(0.75, 0.5));
    QCOMPARE(readFsq->mapping().at(1), QPointF(0.75, 0));
    // Unlike `clone`, reading back through a layer keeps the uuid.
    QCOMPARE(readQuad->uuid(), quad->uuid());
}

void TestToolPolygon::hoverAsksForRepaint()
{
    InputFeeder *feeder = nullptr;
    auto polygon = triangle(feeder);
    QScopedPointer<InputFeeder> owner(feeder);
    GraphicsViewport viewport;
    // The viewport becomes the feeder's source, so the tool's repaint requests reach it.
    feeder->mSource = &viewport;
    // With three corners every sample moves the insertion handle.
    feeder->sample(QPointF(0.5, 0.5), 0);
    QVERIFY(viewport.toolDecorationChanged());
}

// Expands to the test runner's `main` for this class.
QUENWICK_TEST_MAIN(TestToolPolygon)
#include "tst_toolpolygon.moc"
