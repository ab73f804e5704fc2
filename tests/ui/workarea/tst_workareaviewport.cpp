/*
 * Tests WorkAreaViewport through a widget WorkAreaDisplay of 400 by 300 shown over a 640 by 480
 * GraphicsViewport, so no OpenGL context is needed. Each test reads the view's transforms, its
 * zoom and centre, or the InputPoint samples it emits through inputEvent, caught with QSignalSpy.
 * Input reaches the view in one of three ways: mouse events sent to the display, wheel and tablet
 * events passed to the view's handlers directly, and cursor controls given to the application.
 * init builds a fresh work area, display and output for every test and cleanup deletes them, so
 * zoom, pan, rotation and edit mode never carry over from one test to the next.
 */
#include "app/app.h"
#include "testenvironment.h"

#include "picture/layers/layer.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapes/toolquad.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareadisplay.h"
#include "ui/workarea/workareaviewport.h"

#include <QSignalSpy>
#include <QTabletEvent>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

namespace {

// Returns the running application, which holds the current layer, the published handle size and
// the cursor controls the tests drive.
App *app()
{
    return App::instance();
}

// The picture of the tests, and the display that shows it.
const QSize OutputSize(640, 480);
const QSize DisplaySize(400, 300);

// Compares both axes separately, inclusive of the tolerance; the default of 1e-3 suits display
// pixels, and the tests pass tighter bounds for picture units.
bool close(const QPointF &a, const QPointF &b, double tolerance = 1e-3)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Formats a point with six decimals for QVERIFY2 messages, so a failing check prints the value it
// actually got.
QByteArray text(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(p.x(), 0, 'f', 6).arg(p.y(), 0, 'f', 6).toLatin1();
}

// Takes the first argument of one emitted inputEvent; the spy can store it only because
// initTestCase registers InputPoint.
InputPoint sampleOf(const QSignalSpy &spy, int index)
{
    return spy.at(index).first().value<InputPoint>();
}

} // namespace

using Points = QList<QPointF>;

// The view of one work-area display: its transforms under zoom, pan and
// rotation, and the samples it makes of mouse, pen and cursor controls, and
// the dragging of mapping points.
class TestWorkAreaViewport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pictureToDisplay_data();
    void pictureToDisplay();
    void roundTrip_data();
    void roundTrip();
    void wheelZooms_data();
    void wheelZooms();
    void middleButtonPansWithoutSamples();
    void widgetDisplayPassesTheWheelOn();
    void mouseSamples_data();
    void mouseSamples();
    void pressSecondsCountFromThePress();
    void tabletSamples_data();
    void tabletSamples();
    void penDoesNothingInMapping();
    void cursorControls_data();
    void cursorControls();
    void cursorControlsNeedAnOutput();
    void mappingDrags_data();
    void mappingDrags();
    void handleSizeFollowsTheView();
    void widgetDisplayPaintsModeAndFrame_data();
    void widgetDisplayPaintsModeAndFrame();

private:
    void wheel(int angle, bool pixel = false);
    void sendMouse(QEvent::Type type, const QPointF &position, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    WorkArea *mWorkArea = nullptr;
    // Created without a parent widget, so it is its own window; init resizes and shows it, and
    // cleanup deletes it before the work area it refers to.
    WorkAreaDisplay *mDisplay = nullptr;
    WorkAreaViewport *mView = nullptr;
    GraphicsViewport *mOutput = nullptr;
};

void TestWorkAreaViewport::initTestCase()
{
    // QSignalSpy needs the InputPoint meta-type registered before it can record inputEvent
    // arguments.
    qRegisterMetaType<InputPoint>();
    // The widget display: no OpenGL needed.
    app()->setRenderWorkArea(false);
}

void TestWorkAreaViewport::init()
{
    mWorkArea = new WorkArea;
    // The display gets the work area as its second argument, which is how setEditMode on the work
    // area reaches the view in the mapping and painting tests.
    mDisplay = new WorkAreaDisplay(nullptr, mWorkArea);
    mDisplay->resize(DisplaySize);
    mDisplay->show();
    QVERIFY(QTest::qWaitForWindowExposed(mDisplay));
    // The expected coordinates below assume exactly 400 by 300, so the test stops if the window
    // system gave the display another size.
    QCOMPARE(mDisplay->size(), DisplaySize);
    mView = mDisplay->viewport();
    // A fresh output at 640 by 480 for every test; pictureToDisplay may change its rect, and
    // cleanup deletes it.
    mOutput = new GraphicsViewport;
    mOutput->setRect(0, 0, OutputSize.width(), OutputSize.height());
    mView->setViewport(mOutput);
}

void TestWorkAreaViewport::cleanup()
{
    // Clears any layer a test made current before the display, work area and output that may refer
    // to it are deleted.
    app()->setCurrentLayer({});
    delete mDisplay;
    delete mWorkArea;
    delete mOutput;
}

void TestWorkAreaViewport::wheel(int angle, bool pixel)
{
    const QPoint delta(0, angle);
    // The same delta goes either into the pixel delta, as from a touchpad, or into the angle
    // delta, as from a wheel; the other stays zero. It is centred on the display's centre pixel.
    QWheelEvent event(QPointF(199, 149), QPointF(199, 149), pixel ? delta : QPoint(), pixel ? QPoint() : delta,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Calls the view's handler directly, because the display itself does not accept wheel events
    // (see widgetDisplayPassesTheWheelOn).
    mView->wheelEvent(&event);
    QVERIFY(event.isAccepted());
}

void TestWorkAreaViewport::sendMouse(QEvent::Type type, const QPointF &position, Qt::MouseButton button,
                                     Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // The global position comes from the rounded local one; the view is expected to use only the
    // local position.
    QMouseEvent event(type, position, mDisplay->mapToGlobal(position.toPoint()), button, buttons, modifiers);
    QCoreApplication::sendEvent(mDisplay, &event);
}

// Expected places worked out by hand for a 400 by 300 display (centre
// (199, 149)) and a 640 by 480 picture at zoom 0.9: unturned, the picture's
// corners lie 319 and 320 pixels left and right of its centre pixel, so it
// fits at 400 / 639 display pixels per picture pixel.
void TestWorkAreaViewport::pictureToDisplay_data()
{
    QTest::addColumn<QSize>("output");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QPointF>("picture");
    QTest::addColumn<QPointF>("display");

    QTest::newRow("centre") << OutputSize << 0 << QPointF(0.5, 0.5) << QPointF(199, 149);
    QTest::newRow("top left, 90 % of the width") << OutputSize << 0 << QPointF(0, 0) << QPointF(18.7183, 13.7887);
    QTest::newRow("bottom right") << OutputSize << 0 << QPointF(1, 1) << QPointF(379.2817, 284.2113);
    // Turned 90 the distances from the centre are 3/4 of the unturned ones: 135.2113 instead of
    // 180.2817 across, and 101.4085 instead of 135.2113 down, because the picture's long side now
    // has to fit the display's 300 pixel height.
    QTest::newRow("turned 90: right edge at the bottom")
        << OutputSize << 90 << QPointF(1, 0.5) << QPointF(199, 284.2113);
    QTest::newRow("turned 90: top edge at the right") << OutputSize << 90 << QPointF(0.5, 0) << QPointF(300.4085, 149);
    QTest::newRow("turned 180: top left at the bottom right")
        << OutputSize << 180 << QPointF(0, 0) << QPointF(379.2817, 284.2113);
    // With an empty output rect the 400 by 300 display stands in as the picture: 0.9 * 400 * 400 /
    // 399 = 360.9023 pixels wide, so the corner lies 180.4511 left of 199, at 18.5489; down,
    // 135.3383 above 149, at 13.6617.
    QTest::newRow("no output size: the display is the picture")
        << QSize(0, 0) << 0 << QPointF(0, 0) << QPointF(18.5489, 13.6617);
}

void TestWorkAreaViewport::pictureToDisplay()
{
    QFETCH(QSize, output);
    QFETCH(int, rotation);
    QFETCH(QPointF, picture);
    QFETCH(QPointF, display);
    mOutput->setRect(0, 0, output.width(), output.height());
    mView->setRotation(rotation);
    // transformInverse takes picture units (0 to 1) to display pixels, and transform takes display
    // pixels back; the reverse check uses a tolerance of 1e-5 because the expected display points
    // carry only four decimals.
    const QPointF shown = mView->transformInverse().map(picture);
    QVERIFY2(close(shown, display), text(shown));
    const QPointF back = mView->transform().map(display);
    QVERIFY2(close(back, picture, 1e-5), text(back));
}

void TestWorkAreaViewport::roundTrip_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("notches");
    QTest::addColumn<QPointF>("pan");

    // Every row combines rotation, zoom in wheel notches and a middle-button pan in display
    // pixels, so each round trip is checked under a different transform.
    QTest::newRow("start") << 0 << 0 << QPointF();
    QTest::newRow("turned 37") << 37 << 0 << QPointF();
    QTest::newRow("turned -135, zoomed in") << -135 << 5 << QPointF();
    QTest::newRow("zoomed in and panned") << 0 << 8 << QPointF(40, -25);
    QTest::newRow("turned 90, zoomed in and panned") << 90 << 3 << QPointF(-60, 10);
}

void TestWorkAreaViewport::roundTrip()
{
    QFETCH(int, rotation);
    QFETCH(int, notches);
    QFETCH(QPointF, pan);
    mView->setRotation(rotation);
    for (int i = 0; i < notches; ++i)
        wheel(120);
    const QPointF start(150, 100);
    // A middle-button press followed by a move pans the view; no release is sent, so the pan is
    // still in progress while the transforms are checked.
    sendMouse(QEvent::MouseButtonPress, start, Qt::MiddleButton, Qt::MiddleButton);
    sendMouse(QEvent::MouseMove, start + pan, Qt::NoButton, Qt::MiddleButton);
    // The centre pixel, the top left corner and two points near other edges; (0, 0) lies outside
    // the picture at the starting zoom.
    for (const QPointF &display : {QPointF(0, 0), QPointF(199, 149), QPointF(399, 17), QPointF(31, 288)}) {
        const QPointF picture = mView->transform().map(display);
        QVERIFY2(close(mView->transformInverse().map(picture), display, 1e-6), text(display));
        // The mapping transform is a separate pair from the picture transform, and it must round
        // trip the same way.
        const QPointF mapping = mView->mappingTransform().map(display);
        QVERIFY2(close(mView->mappingTransformInverse().map(mapping), display, 1e-6), text(display));
        // The OpenGL matrix puts the picture point where the painter puts it, less the 2 pixel inset.
        const QPointF unit = mView->matrix().map(picture);
        const QPointF expected(display.x() / DisplaySize.width(), display.y() / DisplaySize.height());
        QVERIFY2(close(unit, expected, 0.01), text(unit));
    }
}

void TestWorkAreaViewport::wheelZooms_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<bool>("pixel");
    QTest::addColumn<double>("zoom");

    // Each event counts as at most one step of 0.1 from the starting zoom of 0.9, whatever its
    // size: 1200 still gives 1.0, and two events give 1.1.
    QTest::newRow("one notch in") << QList<int>{120} << false << 1.0;
    QTest::newRow("ten notches in one event") << QList<int>{1200} << false << 1.0;
    QTest::newRow("two events") << QList<int>{120, 120} << false << 1.1;
    // 56 is under half of a 120 notch, so it makes no step and the zoom stays at 0.9.
    QTest::newRow("half a notch rounds to none") << QList<int>{56} << false << 0.9;
    // A pixel delta of only 3 still makes a whole step.
    QTest::newRow("a touchpad's pixels") << QList<int>{3} << true << 1.0;
    // From 0.9 the first notch out reaches 0.8, and the two after it are held at that bound.
    QTest::newRow("out stops at 0.8") << QList<int>{-120, -120, -120} << false << 0.8;
    // A hundred events of 240 each would go far past 10, so the zoom is held at 10.
    QTest::newRow("in stops at 10") << QVector<int>(100, 240).toList() << false << 10.0;
}

void TestWorkAreaViewport::wheelZooms()
{
    QFETCH(QList<int>, steps);
    QFETCH(bool, pixel);
    QFETCH(double, zoom);
    for (int step : steps)
        wheel(step, pixel);
    QVERIFY2(std::abs(mView->zoom() - zoom) < 1e-9, QByteArray::number(mView->zoom()));
    // The view shows the picture that much larger.
    const double width =
        mView->transformInverse().map(QPointF(1, 0)).x() - mView->transformInverse().map(QPointF()).x();
    // At zoom 1 one picture unit spans 640 * 400 / 639 display pixels, and the span grows in
    // proportion to the zoom.
    QVERIFY(std::abs(width - zoom * 640 * 400 / 639) < 1e-6);
}

void TestWorkAreaViewport::middleButtonPansWithoutSamples()
{
    QSignalSpy samples(mView, &WorkAreaViewport::inputEvent);
    // Two notches bring the zoom to 1.1, the factor used in the expected centre below.
    wheel(120);
    wheel(120);
    const QPointF start(100, 100);
    sendMouse(QEvent::MouseButtonPress, start, Qt::MiddleButton, Qt::MiddleButton);
    sendMouse(QEvent::MouseMove, start + QPointF(36, -18), Qt::NoButton, Qt::MiddleButton);
    QCOMPARE(samples.count(), 0);
    // The picture follows the pointer: 5 times slower than the picture's half width per pixel at this zoom.
    const QPointF expected(0.5 - 36 / (319 * 1.1 * 5), 0.5 + 18 / (239 * 1.1 * 5));
    QVERIFY2(close(mView->centre(), expected, 1e-9), text(mView->centre()));
    sendMouse(QEvent::MouseButtonRelease, start + QPointF(36, -18), Qt::MiddleButton, Qt::NoButton);
    // The release after the pan is the only event here that emits a sample; the press and move
    // emitted none.
    QCOMPARE(samples.count(), 1);

    wheel(120);
    QVERIFY2(close(mView->centre(), expected, 1e-9), "zooming in keeps the pan");
    wheel(-120);
    wheel(-120);
    // At zoom 1.0, after going up to 1.2 and back down, the centre is exactly (0.5, 0.5) again, so
    // the pan is gone.
    QCOMPARE(mView->centre(), QPointF(0.5, 0.5));
}

void TestWorkAreaViewport::widgetDisplayPassesTheWheelOn()
{
    QWheelEvent event(QPointF(199, 149), QPointF(199, 149), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(mDisplay, &event);
    // Left unaccepted, the wheel event can go on to the parent; the zoom stays at its starting
    // 0.9.
    QVERIFY(!event.isAccepted());
    QCOMPARE(mView->zoom(), 0.9);
}

void TestWorkAreaViewport::mouseSamples_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPointF>("display");
    QTest::addColumn<QPointF>("picture");
    QTest::addColumn<uint>("buttons");
    QTest::addColumn<bool>("over");

    const QPointF centre(0.5, 0.5);
    QTest::newRow("left press at the centre")
        << int(QEvent::MouseButtonPress) << int(Qt::LeftButton) << QPointF(199, 149) << centre << 1u << true;
    QTest::newRow("right press") << int(QEvent::MouseButtonPress) << int(Qt::RightButton) << QPointF(199, 149) << centre
                                 << 2u << true;
    // (19, 14) lies 0.2817 and 0.2113 pixels inside the corner at (18.7183, 13.7887); dividing by
    // 360.5634 and 270.4225 gives 0.000781 on both axes.
    QTest::newRow("hover near the top left")
        << int(QEvent::MouseMove) << int(Qt::NoButton) << QPointF(19, 14) << QPointF(0.000781, 0.000781) << 0u << true;
    // 194 pixels left of the centre is more than the picture's half width of 180.28, so x falls
    // below 0, and the cursor is inactive with an arrow shape.
    QTest::newRow("outside the picture") << int(QEvent::MouseMove) << int(Qt::NoButton) << QPointF(5, 150)
                                         << QPointF(0.5 - 194 / 360.5634, 0.5 + 1 / 270.4225) << 0u << false;
    QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << int(Qt::LeftButton) << QPointF(379, 284)
                                  << QPointF(0.5 + 180 / 360.5634, 0.5 + 135 / 270.4225) << 1u << true;
}

void TestWorkAreaViewport::mouseSamples()
{
    QFETCH(int, type);
    QFETCH(int, button);
    QFETCH(QPointF, display);
    QFETCH(QPointF, picture);
    QFETCH(uint, buttons);
    QFETCH(bool, over);
    QSignalSpy samples(mView, &WorkAreaViewport::inputEvent);
    // The pressed button doubles as the held buttons, so a move with NoButton carries no buttons;
    // the sample codes the left button as 1 and the right as 2.
    sendMouse(QEvent::Type(type), display, Qt::MouseButton(button), Qt::MouseButtons(button));
    QCOMPARE(samples.count(), 1);
    const InputPoint sample = sampleOf(samples, 0);
    QVERIFY2(close(sample.mPosition, picture, 1e-5), text(sample.mPosition));
    QCOMPARE(sample.mButtons, buttons);
    QCOMPARE(sample.mSource, mOutput);
    QCOMPARE(sample.mPressure, 1.0);
    // The output's cursor is active only while the pointer is over the picture, and the display
    // shows a cross only then.
    QCOMPARE(mOutput->cursorActive(), over);
    QCOMPARE(mDisplay->cursor().shape(), over ? Qt::CrossCursor : Qt::ArrowCursor);
}

void TestWorkAreaViewport::pressSecondsCountFromThePress()
{
    QSignalSpy samples(mView, &WorkAreaViewport::inputEvent);
    sendMouse(QEvent::MouseMove, QPointF(100, 100), Qt::NoButton, Qt::NoButton);
    sendMouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    // The wait gives the held move a press time of at least 25 milliseconds; the upper bound of 5
    // seconds only rules out a time counted from somewhere else.
    QTest::qWait(30);
    sendMouse(QEvent::MouseMove, QPointF(120, 100), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(samples.count(), 3);
    QCOMPARE(sampleOf(samples, 0).mPressSeconds, 0.0);
    QCOMPARE(sampleOf(samples, 1).mPressSeconds, 0.0);
    const InputPoint held = sampleOf(samples, 2);
    // The hover and the press itself both count zero seconds held, so the count starts at the
    // press.
    QVERIFY(held.mPressSeconds >= 0.025 && held.mPressSeconds < 5);
    QCOMPARE(held.mSeconds, held.mTime / 1000.0);
}

void TestWorkAreaViewport::tabletSamples_data()
{
    QTest::addColumn<int>("pointer");
    QTest::addColumn<double>("pressure");
    QTest::addColumn<uint>("buttons");

    QTest::newRow("pen touching") << int(QTabletEvent::Pen) << 0.3 << 1u;
    // The eraser is sampled as the second button and the pen as the first.
    QTest::newRow("eraser touching") << int(QTabletEvent::Eraser) << 0.8 << 2u;
    // With zero pressure the tip is taken as hovering, so no button is set even though the event
    // carries the left button.
    QTest::newRow("pen hovering") << int(QTabletEvent::Pen) << 0.0 << 0u;
    QTest::newRow("eraser hovering") << int(QTabletEvent::Eraser) << 0.0 << 0u;
}

void TestWorkAreaViewport::tabletSamples()
{
    QFETCH(int, pointer);
    QFETCH(double, pressure);
    QFETCH(uint, buttons);
    QSignalSpy samples(mView, &WorkAreaViewport::inputEvent);
    const QPointF position(199, 149);
    // The centre pixel (199, 149) should give the picture centre, whatever tool sends it.
    QTabletEvent event(QEvent::TabletPress, position, position, QTabletEvent::Stylus, pointer, pressure, 0, 0, 0, 0, 0,
                       Qt::NoModifier, 1, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::sendEvent(mDisplay, &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(samples.count(), 1);
    const InputPoint sample = sampleOf(samples, 0);
    QCOMPARE(sample.mButtons, buttons);
    QCOMPARE(sample.mPressure, pressure);
    QVERIFY(close(sample.mPosition, QPointF(0.5, 0.5), 1e-6));
}

void TestWorkAreaViewport::penDoesNothingInMapping()
{
    QSignalSpy samples(mView, &WorkAreaViewport::inputEvent);
    mWorkArea->setEditMode(EditMode::Mapping);
    const QPointF position(199, 149);
    QTabletEvent event(QEvent::TabletPress, position, position, QTabletEvent::Stylus, QTabletEvent::Pen, 0.5, 0, 0, 0,
                       0, 0, Qt::NoModifier, 1, Qt::LeftButton, Qt::LeftButton);
    // In mapping mode a pen press emits no sample, unlike the mouse, which drags mapping points
    // there.
    mView->tabletEvent(&event);
    QCOMPARE(samples.count(), 0);
}

void TestWorkAreaViewport::cursorControls_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<bool>("button1");

    // The cursor starts at (0.4, 0.6).
    QTest::newRow("x") << "/cursor/x" << QVariantList{0.25} << false << true << QPointF(0.25, 0.6) << false;
    QTest::newRow("x above 1 is the right edge")
        << "/cursor/x" << QVariantList{1.7} << false << true << QPointF(1.0, 0.6) << false;
    QTest::newRow("x below 0 is the left edge")
        << "/cursor/x" << QVariantList{-3} << false << true << QPointF(0.0, 0.6) << false;
    QTest::newRow("y") << "/cursor/y" << QVariantList{0.75} << false << true << QPointF(0.4, 0.75) << false;
    QTest::newRow("xy") << "/cursor/xy" << QVariantList{0.2, 2} << false << true << QPointF(0.2, 1.0) << false;
    QTest::newRow("x keeps a held button")
        << "/cursor/x" << QVariantList{0.3} << true << true << QPointF(0.3, 0.6) << true;
    QTest::newRow("b1 presses where the cursor is")
        << "/cursor/b1" << QVariantList{1} << false << true << QPointF(0.4, 0.6) << true;
    QTest::newRow("b1 releases") << "/cursor/b1" << QVariantList{false} << true << true << QPointF(0.4, 0.6) << false;
    // The x and y controls take exactly one value and xy takes exactly two; any other count emits
    // nothing.
    QTest::newRow("xy with one value") << "/cursor/xy" << QVariantList{0.2} << false << false << QPointF() << false;
    QTest::newRow("x with two values") << "/cursor/x" << QVariantList{0.2, 0.3} << false << false << QPointF() << false;
}

void TestWorkAreaViewport::cursorControls()
{
    QFETCH(QString, path);
    QFETCH(QVariantList, values);
    QFETCH(bool, held);
    QFETCH(bool, sent);
    QFETCH(QPointF, position);
    QFETCH(bool, button1);
    // Each row starts from the cursor at (0.4, 0.6), so a row that sets one axis keeps the other.
    mOutput->setCursorPosition(QPointF(0.4, 0.6));
    // Holding b1 first shows whether a later move keeps the button down, and gives the release row
    // something to release.
    if (held)
        app()->controlInput(QStringLiteral("/cursor/b1"), QVariantList{true});
    QSignalSpy samples(mView, &WorkAreaViewport::inputEvent);
    app()->controlInput(path, values);
    QCOMPARE(samples.count(), sent ? 1 : 0);
    if (!sent)
        return;
    const InputPoint sample = sampleOf(samples, 0);
    QVERIFY2(close(sample.mPosition, position, 1e-6), text(sample.mPosition));
    QCOMPARE(sample.button1(), button1);
    QVERIFY(!sample.button2());
    QCOMPARE(sample.mPressure, 1.0);
    QCOMPARE(sample.mSource, mOutput);
}

void TestWorkAreaViewport::cursorControlsNeedAnOutput()
{
    // Without an output the view emits nothing, neither from cursor controls nor from a mouse
    // press.
    mView->setViewport(nullptr);
    QSignalSpy samples(mView, &WorkAreaViewport::inputEvent);
    app()->controlInput(QStringLiteral("/cursor/xy"), QVariantList{0.5, 0.5});
    sendMouse(QEvent::MouseButtonPress, QPointF(199, 149), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(samples.count(), 0);
}

// In mapping space 360 display pixels make 1 across and 270 down here.
void TestWorkAreaViewport::mappingDrags_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<QPointF>("drag");
    QTest::addColumn<Points>("mapping");

    const Points square = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The press lands 2 pixels from corner (0, 0), close enough to pick it; the drag of (36, 27)
    // moves it 36 / 360 and 27 / 270, that is 0.1 on both axes.
    QTest::newRow("a corner follows") << 0 << QPointF(2, -2) << QPointF(36, 27)
                                      << Points{{0.1, 0.1}, {1, 0}, {0, 1}, {1, 1}};
    // Dragged 0.1 left and 0.2 down, the corner keeps y = 0.2, but x is held at 0 at the square's
    // left edge.
    QTest::newRow("a corner stays in the square")
        << 0 << QPointF(0, 0) << QPointF(-36, 54) << Points{{0, 0.2}, {1, 0}, {0, 1}, {1, 1}};
    // 30 pixels away from every corner nothing is picked, and the mapping stays the unit square.
    QTest::newRow("a press beside the corners picks none") << 0 << QPointF(30, 30) << QPointF(36, 27) << square;
    QTest::newRow("shift moves all four") << int(Qt::ShiftModifier) << QPointF(100, 100) << QPointF(36, 0)
                                          << Points{{0.1, 0}, {1.1, 0}, {0.1, 1}, {1.1, 1}};
    // A move of 27 pixels up is 0.1 in mapping space, and with Ctrl as well it is cut to a tenth,
    // 0.01.
    QTest::newRow("shift and ctrl move a tenth")
        << int(Qt::ShiftModifier | Qt::ControlModifier) << QPointF(100, 100) << QPointF(0, -27)
        << Points{{0, -0.01}, {1, -0.01}, {0, 0.99}, {1, 0.99}};
}

void TestWorkAreaViewport::mappingDrags()
{
    QFETCH(int, modifiers);
    QFETCH(QPointF, press);
    QFETCH(QPointF, drag);
    QFETCH(Points, mapping);
    auto layer = QSharedPointer<Layer>::create();
    auto shape = QSharedPointer<ToolQuad>::create();
    layer->addTool(shape.staticCast<Tool>());
    app()->setCurrentLayer(layer);
    // Mapping drags act on the current tool of the current layer, so the quad must be current
    // before the drag.
    QCOMPARE(layer->currentTool(), shape.staticCast<InterfaceTool>());
    mWorkArea->setEditMode(EditMode::Mapping);
    QSignalSpy samples(mView, &WorkAreaViewport::inputEvent);

    const Qt::KeyboardModifiers keys(modifiers);
    // The press is placed relative to where mapping point (0, 0) falls on the display.
    const QPointF start = mView->mappingTransformInverse().map(QPointF(0, 0)) + press;
    sendMouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, keys);
    // The drag goes in two moves, so the result must come from the accumulated movement of the
    // held press, not from one step.
    sendMouse(QEvent::MouseMove, start + drag / 2, Qt::NoButton, Qt::LeftButton, keys);
    sendMouse(QEvent::MouseMove, start + drag, Qt::NoButton, Qt::LeftButton, keys);
    sendMouse(QEvent::MouseButtonRelease, start + drag, Qt::LeftButton, Qt::NoButton, keys);

    const Points moved = shape->mapping();
    QCOMPARE(moved.size(), 4);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(close(moved.at(i), mapping.at(i), 1e-9), text(moved.at(i)));
    // During a mapping drag the output's cursor holds the pointer in mapping coordinates, not
    // picture coordinates.
    QVERIFY2(close(mOutput->cursorPosition(), mView->mappingTransform().map(start + drag), 1e-9),
             "the output's cursor is in mapping space");
    // Dragging mapping points emits no samples, so no tool also draws with the same drag.
    QCOMPARE(samples.count(), 0);
    app()->setCurrentLayer({});
}

void TestWorkAreaViewport::handleSizeFollowsTheView()
{
    // Five display pixels make a handle: 5 * 639 / 400 output pixels here.
    QVERIFY(std::abs(WorkAreaViewport::handleSize() - 5 * 639.0 / 400) < 1e-9);
    mView->publishHandleSize(1.0);
    const QSizeF size = app()->handleSize();
    // Published at a factor of 1.0, the handle size is five display pixels in picture units: 5 /
    // 360.5634 across and 5 / 270.4225 down at zoom 0.9.
    QVERIFY(std::abs(size.width() - 5 / 360.5634) < 1e-6);
    QVERIFY(std::abs(size.height() - 5 / 270.4225) < 1e-6);
    // After turning 90 only a positive size is checked, not its exact values.
    mView->setRotation(90);
    mView->publishHandleSize(1.0);
    QVERIFY(app()->handleSize().width() > 0 && app()->handleSize().height() > 0);
}

void TestWorkAreaViewport::widgetDisplayPaintsModeAndFrame_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRgb>("around");
    QTest::addColumn<QRgb>("picture");

    QTest::newRow("editor") << int(EditMode::Editor) << QColor(Qt::gray).rgb() << qRgb(0, 0, 0);
    QTest::newRow("masking") << int(EditMode::Masking) << QColor(Qt::darkGreen).rgb() << qRgb(0, 0, 0);
    // In mapping mode the centre of the picture shows the same dark blue as its surroundings; in
    // the other modes the picture is black and only the surroundings change colour.
    QTest::newRow("mapping") << int(EditMode::Mapping) << QColor(Qt::darkBlue).rgb() << QColor(Qt::darkBlue).rgb();
}

void TestWorkAreaViewport::widgetDisplayPaintsModeAndFrame()
{
    QFETCH(int, mode);
    QFETCH(QRgb, around);
    QFETCH(QRgb, picture);
    auto layer = QSharedPointer<Layer>::create();
    app()->setCurrentLayer(layer);
    mWorkArea->setEditMode(EditMode(mode));
    const QImage image = mDisplay->grab().toImage();
    QCOMPARE(image.pixel(5, 5), around);
    // Pixel (5, 5) lies outside the picture and (199, 149) at its centre.
    QCOMPARE(image.pixel(199, 149), picture);
    // The frame runs round the picture, from (18.7, 13.8) to (379.3, 284.2).
    if (mode == int(EditMode::Mapping))
        return;
    // Checks three pixels along the given direction, centred on (x, y), so a frame line that
    // rounds one pixel to either side still counts.
    auto whiteNear = [&image](int x, int y, int dx, int dy) {
        for (int step = -1; step <= 1; ++step) {
            if (image.pixel(x + step * dx, y + step * dy) == qRgb(255, 255, 255))
                return true;
        }
        return false;
    };
    QVERIFY(whiteNear(19, 149, 1, 0));
    QVERIFY(whiteNear(379, 149, 1, 0));
    QVERIFY(whiteNear(199, 14, 0, 1));
    QVERIFY(whiteNear(199, 284, 0, 1));
    // The picture's centre has no white in it, so white near the edges must be the frame and not
    // the picture itself.
    QVERIFY(!whiteNear(199, 149, 1, 0));
}

// Builds the test application and runs every slot of TestWorkAreaViewport in it.
QUENWICK_TEST_MAIN(TestWorkAreaViewport)
#include "tst_workareaviewport.moc"
