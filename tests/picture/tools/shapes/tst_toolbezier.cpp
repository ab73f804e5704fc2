/*
 * Qt Test cases for the Bezier shape tool, run against a ToolBezier in three ways: recorded
 * presses and drags played through InputFeeder, undo commands pushed on the application's shared
 * undo stack, and records written and read through QDataStream and QSettings. After each run the
 * tests check the resulting control points, the flattened curve vertices, the outline polygon, the
 * triangle data and the texts of the undo entries. The helpers in the anonymous namespace build
 * shapes without input and compare control lists within a tolerance. Most cases start from the
 * two-click lens made of FirstA and SecondB, so those constants tie the cases together.
 */
#include "picture/tools/shapes/toolbezier.h"

#include "app/app.h"
#include "beziercurves.h"
#include "inputfeeder.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/pointcommands/commandtoolcurvepointadd.h"
#include "picture/tools/pointcommands/commandtoolcurvepointmove.h"
#include "picture/tools/pointcommands/commandtoolcurvepointremove.h"
#include "picture/tools/pointcommands/commandtoolcurvepointtype.h"
#include "picture/tools/toolfactory.h"
#include "picturechecks.h"
#include "pointlists.h"
#include "shapebytes.h"
#include "shapeinputtest.h"
#include "shapes/layershapes.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>

#include <cmath>

// Each private slot is one test case. A slot ending in _data fills the rows for the slot of the
// same name without that suffix, which QtTest then runs once per row.
class TestToolBezier : public ShapeInputTest
{
    Q_OBJECT

private slots:
    void pressSequences_data();
    void pressSequences();
    void pressGrabsLowerIndexFirst();
    void insertionKeepsTheCurve_data();
    void insertionKeepsTheCurve();
    void handlesShowInsertionAndPointTypes();
    void collapsedHandlesKeepRatioFinite_data();
    void collapsedHandlesKeepRatioFinite();
    void moveCommandsMergePerPress();
    void removeAndUndoRestoresGrabbedPoint();
    void typeCommandTogglesWithoutFlattening();
    void outlineRunsThroughEveryControlPoint();
    void flatteningFollowsOutputSize_data();
    void flatteningFollowsOutputSize();
    void inputFlattensForItsViewport();
    void removingEveryPointLeavesNothing();
    void cloneHasNoGrab();
    void streamRoundTrip();
    void streamExtrasLayout();
    void damagedControlCountIsRejected();
    void settingsRoundTrip();
    void settingsRatio_data();
    void settingsRatio();
    void verticesNamingUnknownPointsAreDropped();
    void damagedSettingsArrayIsBounded();
    void factoryBuildsBezierShapes();
};

namespace {

// The handle offset of the first two points, as the shape computes it.
const double S = double(0.2f);
// Press positions in the shape's unit coordinates; B lies a quarter of the width to the left of A
// on the same line.
const QPointF A(0.5, 0.5);
const QPointF B(0.25, 0.5);

// The first point's handles point down and up, the second's up and down.
const CurvePoint FirstA = point(A, A + QPointF(0, S), A - QPointF(0, S));
// SecondB turns its handles the other way from FirstA's, so the two points close into a lens
// spanning x from 0.25 to 0.5. These are the points that a click at A and then at B must produce.
const CurvePoint SecondB = point(B, B - QPointF(0, S), B + QPointF(0, S));
// The two presses that build the lens; most cases play these first and add their own steps after
// them.
const InputSteps Lens = click(A) + click(B);

// Compares two control lists point by point. The sizes must match before any element is read, so
// an extra or missing point fails at once.
bool same(const Controls &a, const Controls &b, double tolerance = 0.0)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const CurvePoint &x = a.at(i);
        const CurvePoint &y = b.at(i);
        // The positions and the ratio r may differ by the tolerance, but the type flag l must
        // match exactly whatever the tolerance.
        if (!nearPoint(x.p, y.p, tolerance) || !nearPoint(x.c1, y.c1, tolerance) || !nearPoint(x.c2, y.c2, tolerance)
            || x.l != y.l || std::abs(x.r - y.r) > tolerance)
            return false;
    }
    return true;
}

// Demands exact equality of every vertex field with no tolerance, so a loaded curve has to
// reproduce the stored values exactly and is not rebuilt.
bool sameCurve(const QVector<CurveVertex> &a, const QVector<CurveVertex> &b)
{
    if (a.size() != b.size())
        return false;
    for (int k = 0; k < a.size(); ++k) {
        const CurveVertex &x = a.at(k);
        const CurveVertex &y = b.at(k);
        if (x.p != y.p || x.t != y.t || x.i != y.i || x.i1 != y.i1 || x.i2 != y.i2)
            return false;
    }
    return true;
}

// Bounds get a 1e-6 margin because bounds read back come from single-precision vertices and so
// differ slightly from those computed in double precision.
bool sameBounds(const QRectF &a, const QRectF &b)
{
    return nearPoint(a.topLeft(), b.topLeft(), 1e-6) && nearPoint(a.bottomRight(), b.bottomRight(), 1e-6);
}

// Prints every field with 17 significant digits, enough to tell any two doubles apart. The cases
// use it as the failure message of QVERIFY2 when a control list does not match.
QString text(const Controls &list)
{
    QStringList parts;
    auto xy = [](const QPointF &p) { return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17); };
    for (const CurvePoint &c : list)
        parts << QStringLiteral("{p %1 c1 %2 c2 %3 l %4 r %5}")
                     .arg(xy(c.p), xy(c.c1), xy(c.c2))
                     .arg(c.l)
                     .arg(c.r, 0, 'g', 17);
    return parts.join(QLatin1Char(' '));
}

// Builds a shape without input or undo commands. Each control is inserted at index size(), which
// appends in order, and the curve is then flattened once for the given output size. The default is
// 640 x 360.
QSharedPointer<ToolBezier> shapeWith(const Controls &controls, const QSize &size = QSize(640, 360))
{
    auto shape = QSharedPointer<ToolBezier>::create(Brush());
    for (const CurvePoint &c : controls)
        shape->insertControlPoint(shape->controls().size(), c);
    shape->updateCurve(size);
    return shape;
}

} // namespace

// Columns: whether the input plays with the control modifier, the steps to feed, the controls
// expected afterwards, and the undo entry texts expected in order.
void TestToolBezier::pressSequences_data()
{
    QTest::addColumn<bool>("control");
    QTest::addColumn<InputSteps>("input");
    QTest::addColumn<Controls>("expected");
    QTest::addColumn<QStringList>("entries");

    // The two "Point Add" entries that the Lens presses always leave.
    const QStringList two{"Point Add", "Point Add"};
    // Drag offset of 0.125 along x; a drag by it must shift the point and both of its handles by
    // exactly this amount.
    const QPointF right(0.125, 0);
    QTest::newRow("first press") << false << click(A) << Controls{FirstA} << QStringList{"Point Add"};
    QTest::newRow("second press away from the first makes a lens") << false << Lens << Controls{FirstA, SecondB} << two;
    // A press that has just placed a point keeps hold of it, so the drag moves the new point and
    // its handles together. That gives one Add entry followed by one Move entry.
    QTest::newRow("the point just placed follows the drag")
        << false << InputSteps{{A, 1}, {A + right, 1}, {A + right, 0}}
        << Controls{point(A + right, FirstA.c1 + right, FirstA.c2 + right)} << QStringList{"Point Add", "Point Move"};
    // Three held samples must merge into a single Move entry. The point ends at the last held
    // position, B + (0.125, 0.0625), and the release sample back at B does not move it.
    QTest::newRow("a whole drag of a point is one entry")
        << false << Lens + InputSteps{{B, 1}, {B + QPointF(0.0625, 0), 1}, {B + QPointF(0.125, 0.0625), 1}, {B, 0}}
        << Controls{FirstA,
                    point(B + QPointF(0.125, 0.0625), SecondB.c1 + QPointF(0.125, 0.0625),
                          SecondB.c2 + QPointF(0.125, 0.0625))}
        << two + QStringList{"Point Move"};
    // With control held the movement is scaled down: a drag of 1.25 along x moves point 1 by only
    // 0.125, which equals right.
    QTest::newRow("control drags a tenth of the way")
        << true << Lens + InputSteps{{B, 1}, {B + QPointF(1.25, 0), 1}, {B, 0}}
        << Controls{FirstA, point(B + right, SecondB.c1 + right, SecondB.c2 + right)}
        << two + QStringList{"Point Move"};
    // A smooth point with r = 1: the outgoing handle stays mirrored through p.
    QTest::newRow("smooth point: the other handle turns opposite")
        << false << Lens + InputSteps{{FirstA.c1, 1}, {FirstA.c1 + right, 1}, {FirstA.c1 + right, 0}}
        << Controls{point(A, FirstA.c1 + right, FirstA.c2 - right), SecondB} << two + QStringList{"Point Move"};
    // Dragging SecondB's outgoing handle down by 0.125 makes it S + 0.125 long. Because r = 1, the
    // incoming handle is mirrored to the same length above B.
    QTest::newRow("smooth point: dragging the outgoing handle")
        << false << Lens + InputSteps{{SecondB.c2, 1}, {SecondB.c2 + QPointF(0, 0.125), 1}, {B, 0}}
        << Controls{FirstA, point(B, B - QPointF(0, S + 0.125), B + QPointF(0, S + 0.125))}
        << two + QStringList{"Point Move"};
    // A double click on p makes the point free; only the dragged handle moves.
    QTest::newRow("free point: one handle moves and the ratio follows")
        << false << Lens + click(A) + click(A) + InputSteps{{FirstA.c1, 1}, {FirstA.c1 + QPointF(0, 0.125), 1}, {A, 0}}
        << Controls{point(A, FirstA.c1 + QPointF(0, 0.125), FirstA.c2, true, (S + 0.125) / S), SecondB}
        << two + QStringList{"Point Type", "Point Move"};
    // Each of the three clicks on A falls within the double-click interval of the one before it.
    // The second and third clicks therefore each toggle the type, giving two Type entries and a
    // point that is back to smooth.
    QTest::newRow("a third press within the interval toggles back")
        << false << Lens + click(A) + click(A) + click(A) << Controls{FirstA, SecondB}
        << two + QStringList{"Point Type", "Point Type"};
    // Two clicks on a handle instead of p record no Type entry, and since there is no drag they
    // record no Move entry either.
    QTest::newRow("a double click on a handle does not toggle")
        << false << Lens + click(SecondB.c1) + click(SecondB.c1) << Controls{FirstA, SecondB} << two;
    // With two points already placed, a press far from every handle and from the curve neither
    // adds a point nor records an entry.
    QTest::newRow("with two points a far press adds nothing")
        << false << Lens + click({0.875, 0.125}) << Controls{FirstA, SecondB} << two;
    // Button 2 on a point's p removes that point and records a "Point Remove" entry.
    QTest::newRow("button 2 removes a point")
        << false << Lens + click(B, 2) << Controls{FirstA} << two + QStringList{"Point Remove"};
    // Button 2 on a handle hits no p, so nothing is removed and no entry is recorded.
    QTest::newRow("button 2 on a handle removes nothing")
        << false << Lens + click(SecondB.c1, 2) << Controls{FirstA, SecondB} << two;
    // A drag of 1e-12 vanishes in single precision, so no Move entry is pushed and the controls
    // stay as they were.
    QTest::newRow("a drag within single precision pushes nothing")
        << false << Lens + InputSteps{{B, 1}, {B + QPointF(1e-12, 0), 1}, {B, 0}} << Controls{FirstA, SecondB} << two;
    // Removing B leaves one point, so the next far press appends again. The appended second point
    // gets SecondB's handle layout, with c1 above p and c2 below it, at offset S.
    QTest::newRow("after a removal the next press appends again")
        << false << Lens + click(B, 2) + click({0.75, 0.5})
        << Controls{FirstA, point({0.75, 0.5}, {0.75, 0.5 - S}, {0.75, 0.5 + S})}
        << two + QStringList{"Point Remove", "Point Add"};
}

// Plays one row's input on a fresh shape, checks the controls and undo texts, and then checks that
// undoing and redoing the whole stack retraces the same states.
void TestToolBezier::pressSequences()
{
    QFETCH(bool, control);
    QFETCH(InputSteps, input);
    QFETCH(Controls, expected);
    QFETCH(QStringList, entries);

    auto shape = QSharedPointer<ToolBezier>::create(Brush());
    InputFeeder feeder(shape);
    feeder.play(input, &mWindow, control);

    // A tolerance of 1e-12 allows for rounding in the drag arithmetic. text() shows the actual
    // controls if the check fails.
    QVERIFY2(same(shape->controls(), expected, 1e-12), qPrintable(text(shape->controls())));
    QCOMPARE(undoTexts(), entries);
    // One point makes a loop without area; two make a filled lens.
    if (expected.size() < 2)
        QCOMPARE(shape->vertexCount(), 0);
    else
        QVERIFY(shape->triangleCount() > 0);
    // The vertex buffer holds ten floats for each vertex, so its length must always be ten times
    // vertexCount().
    QCOMPARE(shape->vertices().size(), 10 * shape->vertexCount());

    // Undoing every entry empties the shape; redoing them gives the points back.
    const QPolygonF outline = shape->polygon();
    QUndoStack &stack = *App::instance()->undoStack();
    // Undoing every entry, adds included, must leave no control points, no outline and no
    // vertices.
    while (stack.canUndo())
        stack.undo();
    QVERIFY2(shape->controls().isEmpty(), qPrintable(text(shape->controls())));
    QVERIFY(shape->polygon().isEmpty());
    QCOMPARE(shape->vertexCount(), 0);
    while (stack.canRedo())
        stack.redo();
    QVERIFY2(same(shape->controls(), expected, 1e-12), qPrintable(text(shape->controls())));
    // Only the size of the redone outline is compared, not its coordinates.
    QCOMPARE(shape->polygon().size(), outline.size());
}

// Point 1's p sits exactly on point 0's outgoing handle, so one press hits two targets. The lower
// index must win even though the other target is a p.
void TestToolBezier::pressGrabsLowerIndexFirst()
{
    // The p of point 1 lies on the outgoing handle of point 0.
    auto shape =
        shapeWith({point({0.5, 0.5}, {0.5, 0.75}, {0.25, 0.25}), point({0.25, 0.25}, {0.125, 0.25}, {0.375, 0.25})});
    InputFeeder feeder(shape);
    // Button 1 presses; the following sample with button 0 releases, so each pair forms a separate
    // press.
    feeder.sample(QPointF(0.25, 0.25), 1);
    QCOMPARE(shape->grabbedIndex(), 0);
    QCOMPARE(shape->grabbedPart(), int(ToolBezier::PartOutgoing));
    feeder.sample(QPointF(0.25, 0.25), 0);
    // Point 1's incoming handle.
    feeder.sample(QPointF(0.125, 0.25), 1);
    QCOMPARE(shape->grabbedIndex(), 1);
    QCOMPARE(shape->grabbedPart(), int(ToolBezier::PartIncoming));
    feeder.sample(QPointF(0.125, 0.25), 0);
    // Away from every handle and from the curve: no grab.
    feeder.sample(QPointF(0.875, 0.875), 1);
    QCOMPARE(shape->grabbedIndex(), -1);
    QCOMPARE(shape->controls().size(), 2);
}

void TestToolBezier::insertionKeepsTheCurve_data()
{
    // Columns: the input that builds the shape, the press that inserts on the curve, and the
    // indexes of the points before and after the split segment, in the old numbering.
    QTest::addColumn<InputSteps>("before");
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("next");

    // The lens's upper arc peaks at (0.375, 0.35), its lower one at (0.375, 0.65).
    QTest::newRow("upper arc, from point 0 to 1") << Lens << QPointF(0.375, 0.355) << 0 << 1;
    // The lower arc is the closing segment from the last point back to point 0, so previous (1) is
    // greater than next (0).
    QTest::newRow("lower arc, from the last point back to 0") << Lens << QPointF(0.375, 0.645) << 1 << 0;
    // The upper arc passes (0.276, 0.404) at t = 0.8.
    QTest::newRow("near point 1 on the upper arc") << Lens << QPointF(0.278, 0.404) << 0 << 1;
    // One point: its loop runs up and down the line x = 0.5; the point is both neighbours.
    QTest::newRow("the loop of a single point") << click(A) << QPointF(0.502, 0.47) << 0 << 0;
}

// Presses near the curve so that a point is inserted, then checks that the new point and its
// neighbours' handles follow a de Casteljau split at some t. Both new segments must lie on the old
// curve, and undo and redo must restore both states.
void TestToolBezier::insertionKeepsTheCurve()
{
    QFETCH(InputSteps, before);
    QFETCH(QPointF, press);
    QFETCH(int, previous);
    QFETCH(int, next);

    auto shape = QSharedPointer<ToolBezier>::create(Brush());
    InputFeeder feeder(shape);
    feeder.play(before);
    const Controls old = shape->controls();
    // The number of entries before the insertion, so that the check below can require exactly one
    // new "Point Add".
    const int count = undoTexts().size();
    feeder.play(click(press));
    QCOMPARE(undoTexts().size(), count + 1);
    QCOMPARE(undoTexts().last(), QStringLiteral("Point Add"));
    const Controls split = shape->controls();
    QCOMPARE(split.size(), old.size() + 1);

    // The new point goes in before the next neighbour; indexes from there move up.
    const int added = next;
    // Worked cases. For the lower arc (1 to 0) the new point goes in at index 0 and old point 1
    // moves to index 2. For the single loop (0 to 0) the new point takes index 0, the old point
    // moves to index 1, and newNext = 1 % 2 = 1.
    const int newPrevious = previous >= next ? previous + 1 : previous;
    const int newNext = next + 1;
    QCOMPARE(shape->grabbedIndex(), added);
    const CurvePoint &a = old.at(previous);
    const CurvePoint &b = old.at(next);
    const CurvePoint &n = split.at(added);
    const CurvePoint &a2 = split.at(newPrevious);
    // The modulo handles the wrap; in the lower-arc case the new next index is 1 in a list of
    // three.
    const CurvePoint &b2 = split.at(newNext % split.size());

    // The parameter of the split, read back from the previous point's new handle.
    const double t = QLineF(a.p, a2.c2).length() / QLineF(a.p, a.c2).length();
    QVERIFY(t > 0 && t < 1);
    const double u = 1 - t;
    const double tolerance = 1e-12;
    QVERIFY(nearPoint(n.p, onSegment(a, b, t), tolerance));
    // The new point's handles are the second-level de Casteljau points on each side of the split,
    // and n.p is the third-level point.
    QVERIFY(nearPoint(n.c1, u * u * a.p + 2 * u * t * a.c2 + t * t * b.c1, tolerance));
    QVERIFY(nearPoint(n.c2, u * u * a.c2 + 2 * u * t * b.c1 + t * t * b.p, tolerance));
    // The neighbours' inner handles are the first-level points, shortened toward their own p by t
    // and by u.
    QVERIFY(nearPoint(b2.c1, u * b.c1 + t * b.p, tolerance));
    QVERIFY(nearPoint(a2.c2, u * a.p + t * a.c2, tolerance));
    QVERIFY(!n.l);
    // The inserted point is free (l is false), and its ratio is measured from its new handle
    // lengths as |c1 - p| / |c2 - p|.
    QVERIFY(qFuzzyCompare(n.r, QLineF(n.p, n.c1).length() / QLineF(n.p, n.c2).length()));
    // The point lands on the curve next to the press.
    QVERIFY2(QLineF(n.p, press).length() < 0.02, qPrintable(text({n})));
    // The neighbours keep their other handle and type; their ratios follow their new handles.
    QVERIFY(qFuzzyCompare(a2.r, QLineF(a2.p, a2.c1).length() / QLineF(a2.p, a2.c2).length()));
    QVERIFY(qFuzzyCompare(b2.r, QLineF(b2.p, b2.c1).length() / QLineF(b2.p, b2.c2).length()));
    // On a single-point loop the previous and the next point are the same point, and both of its
    // handles change. Only with two distinct neighbours can their outer handles be expected to
    // stay as they were.
    if (previous != next) {
        QCOMPARE(a2.c1, a.c1);
        QCOMPARE(b2.c2, b.c2);
    }

    // The two new segments trace the old one: each point of the new outline
    // lies on the old curve.
    for (double s = 0; s <= 1.0; s += 1.0 / 64) {
        QVERIFY(nearPoint(onSegment(a2, n, s), onSegment(a, b, s * t), tolerance));
        QVERIFY(nearPoint(onSegment(n, b2, s), onSegment(a, b, t + s * u), tolerance));
    }

    QUndoStack &stack = *App::instance()->undoStack();
    // Undo must restore the old controls exactly, with zero tolerance, and release the grab of the
    // inserted point.
    stack.undo();
    QVERIFY2(same(shape->controls(), old), qPrintable(text(shape->controls())));
    QCOMPARE(shape->grabbedIndex(), -1);
    stack.redo();
    QVERIFY2(same(shape->controls(), split), qPrintable(text(shape->controls())));
}

void TestToolBezier::handlesShowInsertionAndPointTypes()
{
    // Lens followed by a double click on B, which makes point 1 free.
    auto shape = QSharedPointer<ToolBezier>::create(Brush());
    InputFeeder feeder(shape);
    feeder.play(Lens + click(B) + click(B));
    QVERIFY(shape->controls().at(1).l);

    // Near the upper arc: the insertion point first, then p, c1, c2 of each point.
    feeder.sample(QPointF(0.375, 0.355), 0);
    QList<HandlePoint> handles = shape->handles();
    QCOMPARE(handles.size(), 7);
    QVERIFY(QLineF(handles.at(0).mPosition, QPointF(0.375, 0.35)).length() < 0.005);
    // Only the handles of the free point are drawn as diamonds; p is never one, and neither are
    // the handles of the smooth point.
    const QList<HandlePoint> expected{{A, false}, {FirstA.c1, false}, {FirstA.c2, false},
                                      {B, false}, {SecondB.c1, true}, {SecondB.c2, true}};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(handles.at(i + 1).mPosition, expected.at(i).mPosition);
        QCOMPARE(handles.at(i + 1).mDiamond, expected.at(i).mDiamond);
    }
    // Over a point: no insertion point.
    feeder.sample(A, 0);
    // Over a p the insertion marker is dropped, leaving the three handles per point.
    QCOMPARE(shape->handles().size(), 6);
    // Far from the curve: none either.
    feeder.sample(QPointF(0.875, 0.125), 0);
    QCOMPARE(shape->handles().size(), 6);
}

// part 1 is the incoming handle c1 and part 2 the outgoing c2. Each delta lands the handle on p:
// (0.5, 0.75) - (0, 0.25) = (0.5, 0.5) and (0.5, 0.375) + (0, 0.125) = (0.5, 0.5).
void TestToolBezier::collapsedHandlesKeepRatioFinite_data()
{
    QTest::addColumn<bool>("free");
    QTest::addColumn<int>("part");
    QTest::addColumn<QPointF>("delta");

    // Each drag lays a handle on its point.
    QTest::newRow("free, incoming handle onto p") << true << 1 << QPointF(0, -0.25);
    QTest::newRow("free, outgoing handle onto p") << true << 2 << QPointF(0, 0.125);
    QTest::newRow("smooth, incoming handle onto p") << false << 1 << QPointF(0, -0.25);
    QTest::newRow("smooth, outgoing handle onto p") << false << 2 << QPointF(0, 0.125);
}

// Collapses one handle of point 0 onto its p, which makes one of the two lengths in the ratio
// zero. It then checks that r, the other handle and the later mirroring stay finite.
void TestToolBezier::collapsedHandlesKeepRatioFinite()
{
    QFETCH(bool, free);
    QFETCH(int, part);
    QFETCH(QPointF, delta);

    // Point 0 starts with r = 2.0. Its incoming handle is 0.25 long and its outgoing one 0.125
    // long, which matches that ratio.
    auto shape = shapeWith(
        {point({0.5, 0.5}, {0.5, 0.75}, {0.5, 0.375}, free, 2.0), point({0.25, 0.5}, {0.25, 0.375}, {0.25, 0.625})});
    shape->moveControlPoint(0, part, delta);
    CurvePoint c = shape->controlPoint(0);
    QCOMPARE(part == 1 ? c.c1 : c.c2, QPointF(0.5, 0.5));
    // The ratio that can no longer be measured stays as it was.
    QCOMPARE(c.r, 2.0);
    // On a smooth point, collapsing one handle leaves the other handle where it was.
    if (!free)
        QCOMPARE(part == 1 ? c.c2 : c.c1, part == 1 ? QPointF(0.5, 0.375) : QPointF(0.5, 0.75));

    // Dragging the handle out again on a smooth point puts the other one
    // opposite at that ratio; everything stays finite and the curve is flattened.
    if (free)
        shape->toggleType(0);
    // The outgoing handle is moved down by 0.125. The mirrored incoming handle depends on the kept
    // r and must come out finite even after a zero-length handle.
    shape->moveControlPoint(0, 2, QPointF(0, -0.125));
    c = shape->controlPoint(0);
    QVERIFY(std::isfinite(c.c1.x()) && std::isfinite(c.c1.y()) && std::isfinite(c.c2.y()));
    QVERIFY(shape->curve().size() > 2);
    for (const QPointF &p : shape->polygon())
        QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
}

// Pushes move commands directly. Moves pushed between two beginPress calls must merge into one
// undo entry, and a new press must start a new entry.
void TestToolBezier::moveCommandsMergePerPress()
{
    auto shape = shapeWith({FirstA, SecondB});
    QUndoStack &stack = *App::instance()->undoStack();
    App::instance()->beginPress();
    // Arguments, as used here: the shape, the movement, the point index, and the part (0 for p, 2
    // for the outgoing handle).
    auto *move = new CommandToolCurvePointMove(shape, QPointF(0.125, 0), 1, 0);
    QCOMPARE(move->text(), QStringLiteral("Point Move"));
    // The merge id must be this fixed value; QUndoStack only merges commands whose ids match.
    QCOMPARE(move->id(), 334958);
    stack.push(move);
    stack.push(new CommandToolCurvePointMove(shape, QPointF(0, 0.0625), 1, 0));
    // The second move merged into the first, so the stack still holds one command.
    QCOMPARE(stack.count(), 1);
    App::instance()->beginPress();
    stack.push(new CommandToolCurvePointMove(shape, QPointF(0.0625, 0), 0, 2));
    QCOMPARE(stack.count(), 2);
    // Point 1 moved by both merged offsets, d = (0.125, 0.0625). Point 0's outgoing handle moved
    // right by 0.0625, and because the point is smooth its incoming handle turned the opposite
    // way.
    const QPointF d(0.125, 0.0625);
    QVERIFY(same(shape->controls(),
                 {point(A, FirstA.c1 - QPointF(0.0625, 0), FirstA.c2 + QPointF(0.0625, 0)),
                  point(B + d, SecondB.c1 + d, SecondB.c2 + d)},
                 1e-12));
    // Two undos are enough because the merged command undoes both of its moves at once.
    stack.undo();
    stack.undo();
    QVERIFY2(same(shape->controls(), {FirstA, SecondB}, 1e-12), qPrintable(text(shape->controls())));
}

void TestToolBezier::removeAndUndoRestoresGrabbedPoint()
{
    // Two smooth points and two free ones with ratios 0.5 and 3.0, so that the removed and
    // restored point carries a non-default type and ratio.
    const Controls four{point({0.25, 0.25}, {0.125, 0.25}, {0.375, 0.25}),
                        point({0.75, 0.25}, {0.75, 0.125}, {0.75, 0.375}, true, 0.5),
                        point({0.75, 0.75}, {0.875, 0.75}, {0.625, 0.75}, true, 3.0),
                        point({0.25, 0.75}, {0.25, 0.875}, {0.25, 0.625})};
    auto shape = shapeWith(four);
    QUndoStack &stack = *App::instance()->undoStack();
    // Removes index 2, the free point with r = 3.0.
    auto *remove = new CommandToolCurvePointRemove(shape, 2);
    QCOMPARE(remove->text(), QStringLiteral("Point Remove"));
    stack.push(remove);
    QVERIFY(same(shape->controls(), {four.at(0), four.at(1), four.at(3)}));
    QCOMPARE(shape->grabbedIndex(), -1);
    stack.undo();
    QVERIFY(same(shape->controls(), four));
    // Undoing a removal puts the point back and grabs it by its p (part 0).
    QCOMPARE(shape->grabbedIndex(), 2);
    QCOMPARE(shape->grabbedPart(), 0);

    // An appended point is grabbed; undo removes it.
    const CurvePoint fifth = point({0.5, 0.875}, {0.375, 0.875}, {0.625, 0.875});
    // Index 4 equals the current size, so the add appends, and the appended point is grabbed.
    stack.push(new CommandToolCurvePointAdd(shape, fifth, 4));
    QVERIFY(same(shape->controls(), four + Controls{fifth}));
    QCOMPARE(shape->grabbedIndex(), 4);
    stack.undo();
    QVERIFY(same(shape->controls(), four));
}

// Toggles a point's type through the undo command and checks that the outline and vertex buffer
// stay exactly as the earlier redraw left them.
void TestToolBezier::typeCommandTogglesWithoutFlattening()
{
    auto shape = shapeWith({FirstA, SecondB});
    // Drawn for another size than the one it was flattened for: a rebuild would show.
    shape->redraw(QSize(1000, 1000));
    const QPolygonF outline = shape->polygon();
    const QVector<float> vertices = shape->vertices();
    QUndoStack &stack = *App::instance()->undoStack();
    // Toggles point 1, which is smooth in the lens, to free.
    auto *type = new CommandToolCurvePointType(shape, 1);
    QCOMPARE(type->text(), QStringLiteral("Point Type"));
    stack.push(type);
    QVERIFY(shape->controls().at(1).l);
    stack.undo();
    QVERIFY(!shape->controls().at(1).l);
    stack.redo();
    QVERIFY(shape->controls().at(1).l);
    // The outline and vertices still match the 1000 x 1000 redraw, so none of the toggles, undo or
    // redo rebuilt them.
    QCOMPARE(shape->polygon(), outline);
    QCOMPARE(shape->vertices(), vertices);
}

// Flattens three points and checks how the outline vertices line up with the segments: a closed
// run from A back to A, one segment end per later point, and segment indexes in order.
void TestToolBezier::outlineRunsThroughEveryControlPoint()
{
    const Controls three{FirstA, SecondB, point({0.375, 0.875}, {0.25, 0.875}, {0.5, 0.875})};
    auto shape = shapeWith(three);
    const QVector<CurveVertex> &curve = shape->curve();
    QCOMPARE(shape->polygon().size(), curve.size());
    // The run opens at point 0 with t = 0 and closes on the same point with t = 1, the end of the
    // closing segment.
    QCOMPARE(curve.first().p, A);
    QCOMPARE(curve.first().t, 0.0);
    QCOMPARE(curve.last().p, A);
    QCOMPARE(curve.last().t, 1.0);
    // Every control point after the first ends its segment once; segments follow in order.
    for (int i = 1; i < three.size(); ++i) {
        int ends = 0;
        for (const CurveVertex &v : curve)
            ends += v.p == three.at(i).p && v.t == 1.0 ? 1 : 0;
        QCOMPARE(ends, 1);
    }
    // After the first vertex, i2 is always the point after i1, wrapping from 2 back to 0. i1 never
    // decreases, t lies in (0, 1], and the field i is 0 on every one of them.
    for (int k = 1; k < curve.size(); ++k) {
        const CurveVertex &v = curve.at(k);
        QCOMPARE(v.i2, (v.i1 + 1) % 3);
        QVERIFY(v.i1 >= curve.at(k - 1).i1);
        QCOMPARE(v.i, 0);
        QVERIFY(v.t > 0 && v.t <= 1);
    }
}

void TestToolBezier::flatteningFollowsOutputSize_data()
{
    // The sizes include a very wide one, 3840 x 600, which makes horizontal error count far more
    // than vertical error.
    QTest::addColumn<QSize>("size");
    QTest::newRow("160 x 90") << QSize(160, 90);
    QTest::newRow("640 x 480") << QSize(640, 480);
    QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    QTest::newRow("3840 x 600") << QSize(3840, 600);
}

// Measures the flattening error in output pixels. Between each pair of outline vertices, seven
// interior curve samples are taken, and each must lie within two pixels of the chord joining the
// pair.
void TestToolBezier::flatteningFollowsOutputSize()
{
    QFETCH(QSize, size);

    const Controls wavy{point({0.25, 0.25}, {0.125, 0.5}, {0.5, -0.25}), point({0.75, 0.5}, {1.0, 0.0}, {0.5, 1.0}),
                        point({0.25, 0.75}, {0.5, 0.75}, {0.0, 0.75})};
    auto shape = shapeWith(wavy, size);
    const QVector<CurveVertex> &curve = shape->curve();
    // In output pixels, the curve between two outline vertices stays within
    // two pixels of the piece that joins them.
    const QTransform pixels = QTransform::fromScale(size.width(), size.height());
    double worst = 0;
    for (int k = 0; k + 1 < curve.size(); ++k) {
        const CurveVertex &e = curve.at(k);
        const CurveVertex &f = curve.at(k + 1);
        const int segment = f.i1;
        // When f begins a new segment, the previous vertex e belongs to the segment before it, and
        // the piece from e to f starts at t = 0 of f's segment.
        const double from = f.i1 == e.i1 ? e.t : 0.0;
        for (int j = 1; j < 8; ++j) {
            const double t = from + (f.t - from) * j / 8;
            // The segment f.i1 runs to the next point, wrapping to 0 after the third, the same
            // order that outlineRunsThroughEveryControlPoint checks.
            const QPointF p = onSegment(wavy.at(segment), wavy.at((segment + 1) % 3), t);
            worst = qMax(worst, distanceToSegment(pixels.map(p), pixels.map(e.p), pixels.map(f.p)));
        }
    }
    QVERIFY2(worst <= 2.0, qPrintable(QString::number(worst)));

    // Four times the size in each direction: a denser outline.
    auto finer = shapeWith(wavy, size * 4);
    // At four times the width and height the outline must be more than 1.5 times as long. For
    // example, 40 vertices would need at least 61.
    QVERIFY2(finer->curve().size() > curve.size() * 3 / 2,
             qPrintable(QStringLiteral("%1 against %2").arg(finer->curve().size()).arg(curve.size())));
}

// Plays the lens through a 160 x 90 viewport, compares it with the same input played with no
// source, and checks that later edits keep the viewport's size.
void TestToolBezier::inputFlattensForItsViewport()
{
    auto coarse = QSharedPointer<ToolBezier>::create(Brush());
    InputFeeder feeder(coarse);
    GraphicsViewport viewport;
    viewport.setRect(0, 0, 160, 90);
    feeder.mSource = &viewport;
    feeder.play(Lens);
    // Input through a viewport has to flag the viewport's tool decoration as changed.
    QVERIFY(viewport.toolDecorationChanged());
    // The same presses with no viewport are flattened for a full-HD output.
    auto fine = QSharedPointer<ToolBezier>::create(Brush());
    InputFeeder(fine).play(Lens);
    // The source changes only how finely the curve is flattened, never where the points go.
    QVERIFY(same(coarse->controls(), fine->controls()));
    QVERIFY2(coarse->curve().size() < fine->curve().size(),
             qPrintable(QStringLiteral("%1 against %2").arg(coarse->curve().size()).arg(fine->curve().size())));
    // Later edits outside input keep the size input last gave.
    coarse->moveControlPoint(1, 0, QPointF(0, 0));
    const int count = coarse->curve().size();
    coarse->updateCurve(QSize(160, 90));
    QCOMPARE(coarse->curve().size(), count);
}

void TestToolBezier::removingEveryPointLeavesNothing()
{
    auto shape = shapeWith({FirstA, SecondB});
    QUndoStack &stack = *App::instance()->undoStack();
    // Removes index 0 twice through the commands, leaving first one point and then none.
    stack.push(new CommandToolCurvePointRemove(shape, 0));
    // One point: a loop to itself without area.
    QVERIFY(shape->polygon().size() > 1);
    QCOMPARE(shape->vertexCount(), 0);
    stack.push(new CommandToolCurvePointRemove(shape, 0));
    QVERIFY(shape->polygon().isEmpty());
    QVERIFY(shape->curve().isEmpty());
    QVERIFY(shape->vertices().isEmpty());
    // An empty shape reports a null QRectF as its bounds.
    QCOMPARE(shape->bounds(), QRectF());
    // Input on the empty shape appends again.
    InputFeeder feeder(shape);
    feeder.play(click(B));
    // The first point appended to an emptied shape gets FirstA's layout, with c1 below and c2
    // above, here at B.
    QVERIFY(same(shape->controls(), {point(B, B + QPointF(0, S), B - QPointF(0, S))}));
}

void TestToolBezier::cloneHasNoGrab()
{
    auto shape = QSharedPointer<ToolBezier>::create(Brush());
    InputFeeder feeder(shape);
    // The lens and then a press at B that is not released, so point 1 is held while the shape is
    // cloned.
    feeder.play(Lens + InputSteps{{B, 1}});
    shape->setMapping(0, QPointF(0.25, 0.125));
    feeder.sample(QPointF(0.375, 0.355), 1);
    QCOMPARE(shape->grabbedIndex(), 1);

    // clone() returns a new raw object, which QScopedPointer owns; the dynamic cast checks that
    // its type is ToolBezier.
    QScopedPointer<ToolBezier> copy(dynamic_cast<ToolBezier *>(shape->clone()));
    QVERIFY(copy);
    // The copy gets a new uuid but the same controls, outline, vertices and mapping.
    QVERIFY(copy->uuid() != shape->uuid());
    QVERIFY(same(copy->controls(), shape->controls()));
    QCOMPARE(copy->polygon(), shape->polygon());
    QCOMPARE(copy->vertices(), shape->vertices());
    QCOMPARE(copy->mapping(), shape->mapping());
    // The copy holds no grab, and with no hover it shows only the six point handles and no
    // insertion marker.
    QCOMPARE(copy->grabbedIndex(), -1);
    QCOMPARE(copy->handles().size(), 6);
    QCOMPARE(copy->name(), QStringLiteral("Bezier"));
    QVERIFY(copy->hasMapping());
    QCOMPARE(copy->primitive(), GL_TRIANGLES);
}

void TestToolBezier::streamRoundTrip()
{
    // A free second point with r = 0.75, so that both the flag and the ratio must survive the
    // stream.
    auto shape = shapeWith({FirstA, point(B, SecondB.c1, SecondB.c2, true, 0.75)});
    const QByteArray bytes = saved(*shape);
    QDataStream in(bytes);
    // The reading stream uses the same stream version as the bytes that saved() produced.
    in.setVersion(QDataStream::Qt_5_5);
    ToolBezier read;
    // load must return 104 for this record and consume it to the end, leaving nothing unread.
    QCOMPARE(read.load(in), 104u);
    QVERIFY(in.atEnd());
    QVERIFY(same(read.controls(), shape->controls()));
    QCOMPARE(read.polygon(), shape->polygon());
    // The curve is compared exactly, so load restores the stored vertices instead of flattening
    // the curve again.
    QVERIFY(sameCurve(read.curve(), shape->curve()));
    QCOMPARE(read.vertices(), shape->vertices());
    QCOMPARE(read.triangleCount(), shape->triangleCount());
    // Read bounds are those of the stored single-precision vertices.
    QVERIFY(sameBounds(read.bounds(), shape->bounds()));
    QCOMPARE(read.uuid(), shape->uuid());
    // A loaded shape starts with no grab, whatever the grab was when it was saved.
    QCOMPARE(read.grabbedIndex(), -1);
}

void TestToolBezier::streamExtrasLayout()
{
    // One control point and one curve vertex, read from an INI record so that
    // the vertex carries values of its own.
    QTemporaryDir dir;
    // The INI keys are written one by one, so the record can hold values that input would never
    // produce, such as i = -3.
    QSettings settings(dir.filePath(QStringLiteral("bezier.ini")), QSettings::IniFormat);
    settings.beginWriteArray(QStringLiteral("control"), 1);
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("c1"), QPointF(0.25, 0.5));
    settings.setValue(QStringLiteral("c2"), QPointF(0.75, 0.125));
    settings.setValue(QStringLiteral("l"), true);
    settings.setValue(QStringLiteral("p"), QPointF(0.5, 0.375));
    settings.setValue(QStringLiteral("r"), 2.5);
    settings.endArray();
    settings.beginWriteArray(QStringLiteral("curve"), 1);
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("i"), -3);
    settings.setValue(QStringLiteral("p"), QPointF(0.5, 0.375));
    settings.setValue(QStringLiteral("t"), 0.625);
    settings.setValue(QStringLiteral("i1"), 0);
    settings.endArray();
    settings.setValue(QStringLiteral("points"),
                      QVariant::fromValue(QPolygonF(QVector<QPointF>{{0.5, 0.375}, {0.5, 0.25}})));
    ToolBezier shape;
    shape.loadSettings(settings);
    const QByteArray bytes = saved(shape);

    QByteArray expected;
    QDataStream stream(&expected, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_5);
    // Control layout: count, c1 x and y, c2 x and y, l as one byte, p x and y, then r, as doubles
    // except for the flag.
    stream << quint32(1) << 0.25 << 0.5 << 0.75 << 0.125 << quint8(1) << 0.5 << 0.375 << 2.5;
    // Vertex layout: count, i as qint32, p, t, i1 and i2. i2 was never written to the INI, so it
    // is stored as 0.
    stream << quint32(1) << qint32(-3) << 0.5 << 0.375 << 0.625 << quint32(0) << quint32(0);
    // The outline follows: its point count, then x and y for each point.
    stream << quint32(2) << 0.5 << 0.375 << 0.5 << 0.25;
    // Only the tail of the record is compared, since the bytes before it are not part of this
    // check. The hex form keeps the failure output readable.
    QCOMPARE(bytes.right(expected.size()).toHex(), expected.toHex());
}

// Overwrites the stored control count with a huge value, and separately cuts a record short inside
// the vertices. Each load must fail quickly with the expected warnings and leave the shape empty.
void TestToolBezier::damagedControlCountIsRejected()
{
    auto shape = shapeWith({FirstA});
    QByteArray bytes = saved(*shape);
    // The control count stands before one point (57 bytes), the vertex count
    // and vertices (36 bytes each), and the outline.
    const int tail = 4 + 57 + 4 + 36 * shape->curve().size() + 4 + 16 * shape->polygon().size();
    QDataStream patch(&bytes, QIODevice::ReadWrite);
    // Moving back from the end by the tail lands on the control count, which is then overwritten.
    patch.device()->seek(bytes.size() - tail);
    patch << quint32(0x7FFFFFFF);

    ToolBezier read;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Damaged record: Bezier control points count 2147483647"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Bezier record rejected"));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(read.load(in), 0u);
    // Rejecting the record must not depend on the claimed count; the one-second limit checks that
    // load does not try to read or allocate 2^31 - 1 points.
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(read.controls().isEmpty());
    QVERIFY(read.vertices().isEmpty());
    QCOMPARE(read.vertexCount(), 0);

    // A record that ends inside the curve vertices is rejected too.
    ToolBezier shortRead;
    // Keeps the control count, the point and the vertex count, plus only 20 of the first vertex's
    // 36 bytes.
    QDataStream shortIn(saved(*shape).left(bytes.size() - tail + 4 + 57 + 4 + 20));
    shortIn.setVersion(QDataStream::Qt_5_5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Damaged record: Bezier curve vertices count"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Bezier record rejected"));
    QCOMPARE(shortRead.load(shortIn), 0u);
    QVERIFY(shortRead.controls().isEmpty());
}

// Writes a shape to INI settings, checks key names and values, reads it back and compares it with
// the original. It then checks that a one-point shape leaves out i2.
void TestToolBezier::settingsRoundTrip()
{
    auto shape = shapeWith({FirstA, point(B, SecondB.c1, SecondB.c2, true, 0.75)});
    shape->setMapping(3, QPointF(0.875, 0.75));
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("bezier.ini")), QSettings::IniFormat);
    shape->saveSettings(settings);
    // QSettings arrays are numbered from 1, so "control/2" is the second point and "mapping/4"
    // holds mapping index 3.
    QCOMPARE(settings.value(QStringLiteral("control/size")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("control/2/c1")).toPointF(), SecondB.c1);
    QCOMPARE(settings.value(QStringLiteral("control/2/r")).toDouble(), 0.75);
    QCOMPARE(settings.value(QStringLiteral("curve/size")).toInt(), shape->curve().size());
    QVERIFY(settings.contains(QStringLiteral("curve/1/i2")));
    QCOMPARE(settings.value(QStringLiteral("mapping/4/p")).toPointF(), QPointF(0.875, 0.75));

    ToolBezier read;
    read.loadSettings(settings);
    QVERIFY(same(read.controls(), shape->controls()));
    QCOMPARE(read.polygon(), shape->polygon());
    QVERIFY(sameCurve(read.curve(), shape->curve()));
    QCOMPARE(read.mapping(), shape->mapping());
    QCOMPARE(read.vertexCount(), shape->vertexCount());
    QVERIFY(sameBounds(read.bounds(), shape->bounds()));

    // With one control point every vertex runs from it to itself: "i2" is left out.
    auto single = shapeWith({FirstA});
    QSettings one(dir.filePath(QStringLiteral("one.ini")), QSettings::IniFormat);
    single->saveSettings(one);
    QVERIFY(one.contains(QStringLiteral("curve/1/i1")));
    QVERIFY(!one.contains(QStringLiteral("curve/1/i2")));
    ToolBezier readOne;
    readOne.loadSettings(one);
    for (const CurveVertex &v : readOne.curve())
        QVERIFY(v.i1 == 0 && v.i2 == 0);
}

void TestToolBezier::settingsRatio_data()
{
    // The ratio read from settings must be a positive finite number. Missing, zero, negative, NaN
    // and infinite values all fall back to 1.0.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("expected");
    QTest::newRow("missing") << QVariant() << 1.0;
    QTest::newRow("kept") << QVariant(0.375) << 0.375;
    QTest::newRow("zero") << QVariant(0.0) << 1.0;
    QTest::newRow("negative") << QVariant(-2.0) << 1.0;
    // Stored as strings, since INI holds text; the reader has to reject them even though they
    // parse as doubles.
    QTest::newRow("not a number") << QVariant(QStringLiteral("nan")) << 1.0;
    QTest::newRow("infinite") << QVariant(QStringLiteral("inf")) << 1.0;
}

void TestToolBezier::settingsRatio()
{
    QFETCH(QVariant, stored);
    QFETCH(double, expected);

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("bezier.ini")), QSettings::IniFormat);
    settings.beginWriteArray(QStringLiteral("control"), 2);
    for (int i = 0; i < 2; ++i) {
        const CurvePoint &c = i == 0 ? FirstA : SecondB;
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("c1"), c.c1);
        settings.setValue(QStringLiteral("c2"), c.c2);
        settings.setValue(QStringLiteral("p"), c.p);
        // In the "missing" row the key is left out entirely, not written empty.
        if (stored.isValid())
            settings.setValue(QStringLiteral("r"), stored);
    }
    settings.endArray();
    ToolBezier shape;
    shape.loadSettings(settings);
    QCOMPARE(shape.controls().size(), 2);
    QCOMPARE(shape.controls().at(0).r, expected);
    // The l key is never written, so every point reads as smooth.
    QVERIFY(!shape.controls().at(0).l);

    // A smooth handle move with the ratio read stays finite and the curve flattens.
    shape.moveControlPoint(0, 1, QPointF(0.0625, 0));
    const CurvePoint c = shape.controlPoint(0);
    QVERIFY(std::isfinite(c.c2.x()) && std::isfinite(c.c2.y()));
    QVERIFY(qFuzzyCompare(QLineF(c.p, c.c1).length() / QLineF(c.p, c.c2).length(), expected));
    QVERIFY(shape.curve().size() > 2);
    QVERIFY(shape.triangleCount() > 0);
}

// Loads three curve vertices for a single control point, one of which names point 4. That vertex
// must be dropped with a warning, and editing must still work on what is left.
void TestToolBezier::verticesNamingUnknownPointsAreDropped()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("bezier.ini")), QSettings::IniFormat);
    settings.beginWriteArray(QStringLiteral("control"), 1);
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("p"), A);
    settings.endArray();
    settings.beginWriteArray(QStringLiteral("curve"), 3);
    for (int k = 0; k < 3; ++k) {
        settings.setArrayIndex(k);
        settings.setValue(QStringLiteral("p"), QPointF(0.5, 0.25 * k));
        // Only vertex 1 names a point that does not exist; vertices 0 and 2 name point 0.
        settings.setValue(QStringLiteral("i1"), k == 1 ? 4 : 0);
    }
    settings.endArray();

    auto shape = QSharedPointer<ToolBezier>::create();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1 Bezier curve vertices name control points outside"));
    shape->loadSettings(settings);
    QCOMPARE(shape->curve().size(), 2);
    // After the drop the second remaining vertex is the old third one, at (0.5, 0.5).
    QCOMPARE(shape->curve().at(1).p, QPointF(0.5, 0.5));
    // Input near what is left probes and inserts safely once editing resumes.
    shape->resumeEditing();
    InputFeeder feeder(shape);
    feeder.play(click(QPointF(0.505, 0.375)));
    QCOMPARE(shape->controls().size(), 2);
}

// Saves a real lens, then inflates both array sizes. Loading must read only the entries that are
// actually present, warn about the claimed sizes, and finish quickly.
void TestToolBezier::damagedSettingsArrayIsBounded()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("bezier.ini")), QSettings::IniFormat);
    auto shape = shapeWith({FirstA, SecondB});
    shape->saveSettings(settings);
    settings.setValue(QStringLiteral("control/size"), 1000000000);
    settings.setValue(QStringLiteral("curve/size"), 1000000000);

    ToolBezier read;
    // The warning for the control array names both the claimed count and the two entries that are
    // really there.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("array \"control\" claims 1000000000 entries, holds 2"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("array \"curve\" claims 1000000000 entries"));
    QElapsedTimer timer;
    timer.start();
    read.loadSettings(settings);
    QVERIFY(timer.elapsed() < 1000);
    // The two real points come back unchanged, and the curve keeps its saved vertex count.
    QVERIFY(same(read.controls(), {FirstA, SecondB}));
    QCOMPARE(read.curve().size(), shape->curve().size());
}

void TestToolBezier::factoryBuildsBezierShapes()
{
    // The factory builds a shape from its class name string and must return a ToolBezier that
    // draws triangles.
    const QSharedPointer<Tool> shape = ToolFactory::create(QStringLiteral("ToolBezier"));
    QVERIFY(qSharedPointerDynamicCast<ToolBezier>(shape));
    QCOMPARE(shape->primitive(), GL_TRIANGLES);

    // A layer writes and reads its Bezier shapes by class name.
    auto lens = shapeWith({FirstA, SecondB});
    // The helper writes the shapes through a layer and reads them back. The lens must return with
    // the same controls and uuid.
    const QList<QSharedPointer<Tool>> shapes = readBackThroughLayer({lens});
    QCOMPARE(shapes.size(), 1);
    auto readLens = qSharedPointerDynamicCast<ToolBezier>(shapes.first());
    QVERIFY(readLens);
    QVERIFY(same(readLens->controls(), {FirstA, SecondB}));
    QCOMPARE(readLens->uuid(), lens->uuid());
}

// Generates the test program's entry point for TestToolBezier. The moc include after it is needed
// because the class declares Q_OBJECT in this source file.
QUENWICK_TEST_MAIN(TestToolBezier)
#include "tst_toolbezier.moc"
