/*
 * Drives a shown QColorRampEditor with synthetic mouse events and direct setRamp calls, then
 * checks the stops that ramp() returns and how often rampChanged fired. Each test builds a
 * Fixture, whose fixed size maps a stop position p to pixel x = 5 + 200 × p, so handle(0.25) is x
 * 55. Drags are a QTest press, one or more dragTo moves, then a QTest release. positions() rounds
 * each stop so that positions worked out from pixels compare exactly with literals.
 */
#include "app/app.h"
#include "dialoganswer.h"
#include "panels/colour/qcolorrampeditor.h"
#include "testenvironment.h"

#include <QColorDialog>
#include <QSignalSpy>

namespace {

// Positions of the editor's stops, to a millionth.
QList<qreal> positions(QColorRampEditor &editor)
{
    // Rounding to six places lets a position derived from pixels, such as 150 / 200 = 0.75,
    // compare equal to a literal despite floating-point error.
    QList<qreal> result;
    for (const QGradientStop &stop : editor.ramp())
        result.append(qRound(stop.first * 1e6) / 1e6);
    return result;
}

// A drag step with the left button held.
void dragTo(QWidget *widget, const QPoint &at)
{
    // Built by hand so the move reports no changed button but the left button among those held,
    // which is how a move during a drag arrives.
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QGradientStops threeStops()
{
    // Stops sit at 0, 0.5 and 1, so each stop's index is its position times two, which
    // colourDialogStartsAtTheStopsColour relies on.
    return {{0.0, Qt::red}, {0.5, Qt::green}, {1.0, Qt::blue}};
}

// A shown editor of 210 by 60 pixels: its ramp runs from x 5 to 204, y 5 to 38.
class Fixture
{
public:
    Fixture()
    {
        // The tests' pixel arithmetic holds only at this size; showing the editor gives it real
        // geometry for the events sent to it.
        editor.resize(210, 60);
        editor.show();
    }
    // The point below the ramp at a stop's position, on its handle.
    QPoint handle(qreal position) const { return QPoint(int(5 + 200 * position), 46); }

    QColorRampEditor editor;
};

} // namespace

class TestQColorRampEditor : public QObject
{
    Q_OBJECT

private slots:
    void clickAddsWhiteStop();
    void dragOffRampDeletesInnerStop();
    void dragAlongRampMovesAndSorts();
    void endHandlesNeverMove_data();
    void endHandlesNeverMove();
    void setRampNormalises_data();
    void setRampNormalises();
    void setRampNeedsTwoStops_data();
    void setRampNeedsTwoStops();
    void colourDialogStartsAtTheStopsColour_data();
    void colourDialogStartsAtTheStopsColour();
};

void TestQColorRampEditor::clickAddsWhiteStop()
{
    Fixture f;
    QSignalSpy changed(&f.editor, &QColorRampEditor::rampChanged);
    // x 55 is a quarter of the way along the ramp, (55 − 5) / 200 = 0.25, so the new stop lands at
    // 0.25 between the editor's two starting end stops, and one click is expected to announce the
    // ramp twice.
    QTest::mouseClick(&f.editor, Qt::LeftButton, Qt::NoModifier, QPoint(55, 20));
    QCOMPARE(changed.count(), 2);
    const QGradientStops stops = f.editor.ramp();
    QCOMPARE(stops.size(), 3);
    QCOMPARE(stops[1].first, 0.25);
    QCOMPARE(stops[1].second, QColor(Qt::white));
}

void TestQColorRampEditor::dragOffRampDeletesInnerStop()
{
    Fixture f;
    f.editor.setRamp(threeStops());
    QSignalSpy changed(&f.editor, &QColorRampEditor::rampChanged);
    // handle(0.5) is (105, 46), on the inner green stop's handle; the drag target x 1 lies left of
    // the ramp's start at x 5.
    QTest::mousePress(&f.editor, Qt::LeftButton, Qt::NoModifier, f.handle(0.5));
    dragTo(&f.editor, QPoint(1, 46));
    // The deletion is announced during the drag, before release, and the release announces once
    // more.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(positions(f.editor), QList<qreal>({0.0, 1.0}));
    QTest::mouseRelease(&f.editor, Qt::LeftButton, Qt::NoModifier, QPoint(1, 46));
    QCOMPARE(changed.count(), 2);
    // The end stop at 1.0 survives with its own colour.
    QCOMPARE(f.editor.ramp().last().second, QColor(Qt::blue));
}

void TestQColorRampEditor::dragAlongRampMovesAndSorts()
{
    Fixture f;
    f.editor.setRamp({{0.0, Qt::red}, {0.25, Qt::green}, {0.5, Qt::yellow}, {1.0, Qt::blue}});
    QSignalSpy changed(&f.editor, &QColorRampEditor::rampChanged);
    // handle(0.25) is x 55, the green stop; x 155 is position (155 − 5) / 200 = 0.75, past yellow
    // at 0.5.
    QTest::mousePress(&f.editor, Qt::LeftButton, Qt::NoModifier, f.handle(0.25));
    dragTo(&f.editor, QPoint(155, 46));
    // Moving a stop along the ramp announces nothing until the button is released.
    QCOMPARE(changed.count(), 0);
    QTest::mouseRelease(&f.editor, Qt::LeftButton, Qt::NoModifier, QPoint(155, 46));
    QCOMPARE(changed.count(), 1);
    const QGradientStops stops = f.editor.ramp();
    QCOMPARE(positions(f.editor), QList<qreal>({0.0, 0.5, 0.75, 1.0}));
    // After release the stops are sorted again, so green, now at 0.75, sits after yellow at index
    // 2.
    QCOMPARE(stops[2].second, QColor(Qt::green));
}

void TestQColorRampEditor::endHandlesNeverMove_data()
{
    QTest::addColumn<QGradientStops>("stops");
    QTest::addColumn<qreal>("end");
    QTest::newRow("first of two") << QGradientStops({{0.0, Qt::red}, {1.0, Qt::blue}}) << 0.0;
    QTest::newRow("last of two") << QGradientStops({{0.0, Qt::red}, {1.0, Qt::blue}}) << 1.0;
    QTest::newRow("first of three") << threeStops() << 0.0;
    QTest::newRow("last of three") << threeStops() << 1.0;
}

void TestQColorRampEditor::endHandlesNeverMove()
{
    QFETCH(QGradientStops, stops);
    QFETCH(qreal, end);
    Fixture f;
    f.editor.setRamp(stops);
    // An end handle is at x 5 or x 205; the drag passes the middle, over the inner stop in the
    // three-stop rows, then goes past the ramp's right edge.
    QTest::mousePress(&f.editor, Qt::LeftButton, Qt::NoModifier, f.handle(end));
    dragTo(&f.editor, QPoint(105, 46));
    dragTo(&f.editor, QPoint(300, 46));
    QTest::mouseRelease(&f.editor, Qt::LeftButton, Qt::NoModifier, QPoint(300, 46));
    // Nothing moved, was added or was removed.
    QCOMPARE(f.editor.ramp(), stops);
}

void TestQColorRampEditor::setRampNormalises_data()
{
    QTest::addColumn<QGradientStops>("stops");
    QTest::addColumn<QList<qreal>>("expected");
    // 0.2 to 0.6 is stretched onto 0 to 1: 0.4 becomes (0.4 − 0.2) / 0.4 = 0.5.
    QTest::newRow("0.2, 0.4, 0.6") << QGradientStops({{0.2, Qt::red}, {0.4, Qt::green}, {0.6, Qt::blue}})
                                   << QList<qreal>({0.0, 0.5, 1.0});
    QTest::newRow("given out of order") << QGradientStops({{0.6, Qt::blue}, {0.2, Qt::red}, {0.4, Qt::green}})
                                        << QList<qreal>({0.0, 0.5, 1.0});
    // With no spread to stretch, three equal positions still come out as 0, 0.5 and 1.
    QTest::newRow("all at one position") << QGradientStops({{0.3, Qt::red}, {0.3, Qt::green}, {0.3, Qt::blue}})
                                         << QList<qreal>({0.0, 0.5, 1.0});
}

void TestQColorRampEditor::setRampNormalises()
{
    QFETCH(QGradientStops, stops);
    QFETCH(QList<qreal>, expected);
    Fixture f;
    QSignalSpy changed(&f.editor, &QColorRampEditor::rampChanged);
    f.editor.setRamp(stops);
    // Exactly one announcement, however many stops were moved or reordered.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(positions(f.editor), expected);
    // Red is first in every row: it has the lowest position in the first two rows and comes first
    // in the given order in the last.
    QCOMPARE(f.editor.ramp().first().second, QColor(Qt::red));
}

void TestQColorRampEditor::setRampNeedsTwoStops_data()
{
    QTest::addColumn<QGradientStops>("stops");
    QTest::newRow("none") << QGradientStops();
    QTest::newRow("one") << QGradientStops({{0.5, Qt::red}});
}

void TestQColorRampEditor::setRampNeedsTwoStops()
{
    QFETCH(QGradientStops, stops);
    Fixture f;
    f.editor.setRamp(threeStops());
    QSignalSpy changed(&f.editor, &QColorRampEditor::rampChanged);
    // Fewer than two stops are refused outright: no announcement, and the three stops set before
    // stay.
    f.editor.setRamp(stops);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(f.editor.ramp(), threeStops());
}

void TestQColorRampEditor::colourDialogStartsAtTheStopsColour_data()
{
    QTest::addColumn<qreal>("position");
    QTest::addColumn<QColor>("expected");
    // A new gradient runs from black to white.
    QTest::newRow("black first stop") << 0.0 << QColor(Qt::black);
    QTest::newRow("white last stop") << 1.0 << QColor(Qt::white);
    QTest::newRow("inner stop") << 0.5 << QColor(Qt::green);
}

void TestQColorRampEditor::colourDialogStartsAtTheStopsColour()
{
    QFETCH(qreal, position);
    QFETCH(QColor, expected);
    Fixture f;
    f.editor.setRamp({{0.0, Qt::black}, {0.5, Qt::green}, {1.0, Qt::white}});
    const QGradientStops before = f.editor.ramp();
    // Twice: the second time the dialog last showed another colour.
    for (const qreal other : {1.0 - position, position}) {
        // Stops sit at 0, 0.5 and 1, so other × 2 is the index of the stop whose handle is
        // double-clicked; for the inner row both passes open the same stop, for an end row the
        // first pass opens the opposite end.
        const QColor wanted = before[int(other * 2)].second;
        QColor shown;
        // Set up before the double click opens the dialog; it records the colour the dialog starts
        // with and cancels.
        answerNext<QColorDialog>(&f.editor, [&shown](QColorDialog *dialog) {
            shown = dialog->currentColor();
            dialog->reject();
        });
        QTest::mouseDClick(&f.editor, Qt::LeftButton, Qt::NoModifier, f.handle(other));
        QCOMPARE(shown, wanted);
    }
    // Ties the table's expected colour to the stop that was actually opened.
    QCOMPARE(before[int(position * 2)].second, expected);
    // Cancelled: nothing changed.
    QCOMPARE(f.editor.ramp(), before);
}

QUENWICK_TEST_MAIN(TestQColorRampEditor)
#include "tst_qcolorrampeditor.moc"
