/*
 * Tests of the work area, each run on fresh state that init builds and cleanup takes down. init
 * makes a test main window and a 640 by 480 output whose one layer is green with a red top-left
 * quarter, then a work area whose viewport shows the output's first viewport. The rendering tests
 * read what the display drew with grabDisplay and match display pixels to picture points through
 * the view's transforms. The other tests send built events (wheel, gesture, drag, drop, mouse) to
 * the display widget, or build drop commands and run them on the app's undo stack, which cleanup
 * empties after each test.
 */
#include "app/app.h"
#include "media/testtexture.h"
#include "shapes/layertreetestapp.h"
#include "testenvironment.h"
#include "testmainwindow.h"
#include "testshape.h"

#include "interfaces/interfacetexture.h"
#include "panels/library/brushthumbnail.h"
#include "panels/library/gradientthumbnail.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/thumbnail.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapes/toolbezier.h"
#include "ui/brush/commandtoolsetbrush.h"
#include "ui/brush/commandtoolsettexture.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareadisplaygl.h"
#include "ui/workarea/workareaviewport.h"

#include <QGesture>
#include <QListWidget>
#include <QMimeData>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

namespace {

// The cast is unchecked; it holds because the application the main at the end of the file creates
// is a LayerTreeTestApp.
LayerTreeTestApp *app()
{
    return static_cast<LayerTreeTestApp *>(App::instance());
}

// Size of the output window. Picture points run from 0 to 1 on both axes, whatever this size is.
const QSize PictureSize(640, 480);
const QRgb Green = qRgb(0, 255, 0);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Blue = qRgb(0, 0, 255);

// The quad's corners go top-left, top-right, bottom-right, bottom-left, so the four points trace
// the rectangle's outline in order. Pass finished as false to leave the shape being edited, so
// that its handles are drawn.
QSharedPointer<TestShape> rectShape(const QRectF &rect, const QColor &colour, bool finished = true)
{
    auto shape = QSharedPointer<TestShape>::create();
    shape->setGeometry(GL_QUADS, QPolygonF({rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()}));
    shape->brush().setColor1(colour);
    if (finished)
        shape->finishEditing();
    return shape;
}

// Allows one step of difference per channel and ignores alpha. For example, (254, 255, 1) counts
// as Green, but (253, 255, 0) does not.
bool sameColour(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 1 && qAbs(qGreen(a) - qGreen(b)) <= 1 && qAbs(qBlue(a) - qBlue(b)) <= 1;
}

// Text for failure messages: Red gives "(255, 0, 0)".
QByteArray text(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).toLatin1();
}

} // namespace

// The work area with its OpenGL display under Xvfb: the picture as the output
// composes it in each mode, the inverted handles, the mode switches, and
// what dragging and dropping does.
class TestWorkArea : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsThePicture_data();
    void showsThePicture();
    void handlesInvertThePicture();
    void bezierHandlesJoinTheirAnchor_data();
    void bezierHandlesJoinTheirAnchor();
    void mappingShowsTheBrushOverMappingSpace();
    void shapesMarkTheMainWindowsOutput();
    void modeSwitches_data();
    void modeSwitches();
    void rotationSlotTurnsTheView();
    void pinchDoesNothing_data();
    void pinchDoesNothing();
    void dropsAreTakenInTheEditorOnly_data();
    void dropsAreTakenInTheEditorOnly();
    void dragMoveSelectsTheShapeUnderThePointer();
    void releaseAfterDropIsNoInput();
    void dropCommands();
    void dropLibraryTiles_data();
    void dropLibraryTiles();
    void tileDropCommands_data();
    void tileDropCommands();
    void dropOfTextureTileOpensItsFileFirst();
    void textureCommands_data();
    void textureCommands();

private:
    // The display's back buffer as an image with its top row first, or a null image when rendering
    // left another context current.
    QImage grabDisplay();

    // Created in init and deleted in cleanup, after the app has let go of it.
    TestMainWindow *mMainWindow = nullptr;
    GraphicsOutput *mOutput = nullptr;
    QSharedPointer<Layer> mLayer;
    // mView belongs to this work area and is never deleted on its own.
    WorkArea *mWorkArea = nullptr;
    WorkAreaViewport *mView = nullptr;
};

void TestWorkArea::initTestCase()
{
    // Makes InputPoint known to the meta-type system once, before any test runs.
    qRegisterMetaType<InputPoint>();
}

void TestWorkArea::init()
{
    mMainWindow = new TestMainWindow;
    // The app holds the main window before the output exists, and drops it in cleanup only after
    // the output is deleted.
    app()->setMainWindow(mMainWindow);
    mOutput = new GraphicsOutput();
    mOutput->resize(PictureSize);
    mOutput->show();
    // The output is exposed and rendered before the layer is hung under its first viewport's root
    // layer, which that viewport supplies.
    QVERIFY(QTest::qWaitForWindowExposed(mOutput));
    mOutput->renderNow();
    mMainWindow->mOutput = mOutput;

    // Green, with red in the top-left quarter: upright and unmirrored tell apart.
    mLayer = QSharedPointer<Layer>::create();
    mLayer->setObjectName(QStringLiteral("Layer 1"));
    app()->mLayers.append(mLayer);
    mLayer->setParentLayer(qSharedPointerDynamicCast<Layer>(mOutput->firstViewport()->rootLayer()));
    mLayer->setLayerIndex(0);
    // Green covers the whole picture and is added first; red covers the quarter from 0 to 0.5 and
    // is added second. Tests that list the layer's tools rely on this order: index 0 is green and
    // index 1 is red.
    mLayer->addTool(rectShape(QRectF(0, 0, 1, 1), Qt::green).staticCast<Tool>());
    mLayer->addTool(rectShape(QRectF(0, 0, 0.5, 0.5), Qt::red).staticCast<Tool>());
    app()->setCurrentLayer(mLayer);
    mOutput->renderNow();
    // The mask is checked after a render of the layer with its shapes.
    QVERIFY(mLayer->mask());

    mWorkArea = new WorkArea;
    QVERIFY(mWorkArea->displayGL());
    mWorkArea->resize(420, 340);
    mWorkArea->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWorkArea));
    QVERIFY(QTest::qWaitForWindowExposed(mWorkArea->displayGL()));
    mView = mWorkArea->viewport();
    // Makes the work area show the same viewport the output renders, so the view's transforms and
    // the picture belong to one viewport.
    mView->setViewport(mOutput->firstViewport());
}

void TestWorkArea::cleanup()
{
    // The work area goes first, because its view shows the output's viewport. The selections and
    // the current layer are then cleared while the output still exists, and the output renders
    // once more before the layer list and mLayer release the layer.
    delete mWorkArea;
    app()->setSelectedShape({});
    app()->setSelectedLayerMask({});
    app()->setCurrentLayer({});
    mOutput->renderNow();
    app()->mLayers.clear();
    mLayer.clear();
    delete mOutput;
    app()->setMainWindow(nullptr);
    delete mMainWindow;
    // Later tests count undo steps from an empty stack.
    App::instance()->undoStack()->clear();
}

// What the display drew, read from its own buffer: the screen may show other
// windows over it.
QImage TestWorkArea::grabDisplay()
{
    WorkAreaDisplayGL *display = mWorkArea->displayGL();
    // renderNow leaves the display's context current. Without that, the surface check below fails
    // and the caller gets a null image, which showsThePicture's size comparison then catches.
    display->renderNow();
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context || context->surface() != display)
        return QImage();
    auto *functions = context->versionFunctions<QOpenGLFunctions_2_1>();
    functions->initializeOpenGLFunctions();
    // The size is in device pixels, so on a ratio of 2 the image is twice the widget's size on
    // each axis.
    QImage image(display->size() * display->devicePixelRatio(), QImage::Format_RGBA8888);
    functions->glReadBuffer(GL_BACK);
    // RGBA rows are always a multiple of 4 bytes long, so an alignment of 4 adds no padding and
    // the rows fit image.bits() exactly.
    functions->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    functions->glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    // OpenGL returns the bottom row first; mirroring vertically puts the top row first, as QImage
    // expects.
    return image.mirrored();
}

void TestWorkArea::showsThePicture_data()
{
    // The mode is a tab index, and its value equals the EditMode it selects.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("notches");
    // The colour expected outside the picture: grey in the editor, dark green in masking.
    QTest::addColumn<QRgb>("around");

    const QRgb grey = QColor(Qt::gray).rgb();
    QTest::newRow("editor") << int(EditMode::Editor) << 0 << 0 << grey;
    QTest::newRow("editor, turned 90") << int(EditMode::Editor) << 90 << 0 << grey;
    QTest::newRow("editor, turned -30") << int(EditMode::Editor) << -30 << 0 << grey;
    // Each notch adds 0.1 to the zoom, which starts at 0.9. Four notches therefore give 1.3.
    QTest::newRow("editor, zoomed in") << int(EditMode::Editor) << 0 << 4 << grey;
    QTest::newRow("editor, turned 180 and zoomed in") << int(EditMode::Editor) << 180 << 2 << grey;
    QTest::newRow("masking: the mask alone") << int(EditMode::Masking) << 0 << 0 << QColor(Qt::darkGreen).rgb();
}

// Every display pixel on a grid shows the colour of the picture point the
// view's transform gives for it, or the mode's colour around the picture.
void TestWorkArea::showsThePicture()
{
    QFETCH(int, mode);
    QFETCH(int, rotation);
    QFETCH(int, notches);
    QFETCH(QRgb, around);
    mWorkArea->tabBar()->setCurrentIndex(mode);
    mWorkArea->setRotation(rotation);
    for (int i = 0; i < notches; ++i) {
        // A vertical angle delta of 120 is one notch upward, at display point (10, 10).
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(mWorkArea->displayGL(), &wheel);
    }
    QCOMPARE(mView->zoom(), 0.9 + 0.1 * notches);
    mOutput->renderNow();
    const QImage image = grabDisplay();
    QCOMPARE(image.size(), mWorkArea->displayGL()->size());
    const bool masking = mode == int(EditMode::Masking);
    // Points this close to an edge of the picture or of the red quarter may go either way.
    auto nearEdge = [](double v) { return std::abs(v) < 0.01 || std::abs(v - 0.5) < 0.01 || std::abs(v - 1) < 0.01; };
    int checked = 0;
    for (int y = 1; y < image.height(); y += 23) {
        for (int x = 1; x < image.width(); x += 23) {
            // The view's transform maps a display pixel to a picture point. For example, q = (0.3,
            // 0.7) lies inside the picture but below the red quarter, so it expects Green.
            const QPointF q = mView->transform().map(QPointF(x, y));
            if (nearEdge(q.x()) || nearEdge(q.y()))
                continue;
            QRgb expected = around;
            if (q.x() > 0 && q.x() < 1 && q.y() > 0 && q.y() < 1)
                expected = masking ? qRgb(255, 255, 255) : (q.x() < 0.5 && q.y() < 0.5 ? Red : Green);
            QVERIFY2(sameColour(image.pixel(x, y), expected),
                     QByteArray("at ") + QByteArray::number(x) + "," + QByteArray::number(y) + " "
                         + text(image.pixel(x, y)));
            ++checked;
        }
    }
    // Guards against a grid whose points were almost all skipped near edges or fell on a tiny
    // image; in that case the loop would pass while checking too little.
    QVERIFY(checked > 150);
}

void TestWorkArea::handlesInvertThePicture()
{
    // A blue square from 0.6 to 0.8, left unfinished so that its handle at 0.75 is drawn.
    auto edited = rectShape(QRectF(0.6, 0.6, 0.2, 0.2), Qt::blue, false);
    edited->mHandles = {HandlePoint(QPointF(0.75, 0.75), false)};
    mLayer->addTool(edited.staticCast<Tool>());
    mOutput->renderNow();
    const QImage image = grabDisplay();
    // The handle's outline, 5 pixels around its centre, inverts the blue below.
    const QPoint centre = mView->transformInverse().map(QPointF(0.75, 0.75)).toPoint();
    // The centre itself stays blue, because only the outline inverts. Blue (0, 0, 255) inverts to
    // yellow (255, 255, 0).
    QVERIFY2(sameColour(image.pixel(centre), Blue), text(image.pixel(centre)));
    int inverted = 0;
    for (int dx = -7; dx <= 7; ++dx) {
        if (sameColour(image.pixel(centre + QPoint(dx, 0)), qRgb(255, 255, 0)))
            ++inverted;
    }
    // The row through the centre crosses the outline once on each side, which gives exactly two
    // yellow pixels from -7 to 7.
    QCOMPARE(inverted, 2);
}

void TestWorkArea::bezierHandlesJoinTheirAnchor_data()
{
    QTest::addColumn<bool>("selected");
    QTest::newRow("edited") << false;
    // While a shape is edited the main window selects it as well.
    QTest::newRow("edited and selected") << true;
}

// A line joins each anchor to its handles, inverting the picture below.
void TestWorkArea::bezierHandlesJoinTheirAnchor()
{
    QFETCH(bool, selected);
    auto bezier = QSharedPointer<ToolBezier>::create();
    CurvePoint anchor;
    // The anchor at (0.7, 0.7) has both its handles on the same row, at 0.55 and 0.85. The
    // midpoints checked below are 0.625 and 0.775.
    anchor.p = QPointF(0.7, 0.7);
    anchor.c1 = QPointF(0.55, 0.7);
    anchor.c2 = QPointF(0.85, 0.7);
    // Inserted without finishing, so the curve stays edited and its handles and lines are drawn.
    bezier->insertControlPoint(0, anchor);
    mLayer->addTool(bezier.staticCast<Tool>());
    if (selected)
        app()->setSelectedShape(bezier);
    mOutput->renderNow();
    const QImage image = grabDisplay();
    // Halfway between the anchor and each handle, the line turns the green magenta.
    for (const QPointF &between : {QPointF(0.625, 0.7), QPointF(0.775, 0.7)}) {
        const QPoint at = mView->transformInverse().map(between).toPoint();
        int inverted = 0;
        // Looks at five pixels down the column, so a line off by up to two pixels still counts.
        for (int dy = -2; dy <= 2; ++dy) {
            if (sameColour(image.pixel(at + QPoint(0, dy)), qRgb(255, 0, 255)))
                ++inverted;
        }
        QVERIFY2(inverted > 0, text(image.pixel(at)));
    }
}

void TestWorkArea::mappingShowsTheBrushOverMappingSpace()
{
    auto edited = rectShape(QRectF(0.6, 0.6, 0.2, 0.2), Qt::blue, false);
    mLayer->addTool(edited.staticCast<Tool>());
    // These four mapping points span mapping space from (0, 0) to (1, 1); the checks below use its
    // middle and its (1, 1) corner.
    edited->mMapping = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    mWorkArea->tabBar()->setCurrentIndex(int(EditMode::Mapping));
    // grabDisplay renders the display itself, so the mode switch needs no separate render.
    const QImage image = grabDisplay();
    // Outside mapping space the mapping mode shows dark blue.
    QVERIFY2(sameColour(image.pixel(2, 2), QColor(Qt::darkBlue).rgb()), text(image.pixel(2, 2)));
    // The brush's colour fills mapping space; the handle at a corner inverts it.
    const QTransform toDisplay = mView->mappingTransformInverse();
    const QPoint middle = toDisplay.map(QPointF(0.5, 0.5)).toPoint();
    QVERIFY2(sameColour(image.pixel(middle), Blue), text(image.pixel(middle)));
    const QPoint corner = toDisplay.map(QPointF(1, 1)).toPoint();
    int inverted = 0;
    // Its left edge, above and left of the corner, where the brush lies below.
    for (int dx = -7; dx <= -1; ++dx) {
        // Looks along the row 3 pixels above the corner, from 7 pixels to 1 pixel left of it. That
        // row crosses the handle outline's left edge once, where it inverts the blue brush to
        // yellow.
        if (sameColour(image.pixel(corner + QPoint(dx, -3)), qRgb(255, 255, 0)))
            ++inverted;
    }
    QCOMPARE(inverted, 1);
}

void TestWorkArea::shapesMarkTheMainWindowsOutput()
{
    GraphicsViewport *output = mOutput->firstViewport();
    QList<QSharedPointer<Tool>> shapes;
    mLayer->tools(shapes);
    // Clears the flag first, so the check below sees only what the translation set.
    output->setToolDecorationChanged(false);
    shapes.first()->translate(QPointF(0.1, 0));
    QVERIFY(output->toolDecorationChanged());

    const int marks = mMainWindow->mMarks;
    app()->setSelectedShape(shapes.first());
    app()->setSelectedLayerMask(mLayer->mask());
    // Selecting the shape and selecting the mask each mark the main window's output once, which
    // makes two marks in all.
    QCOMPARE(mMainWindow->mMarks, marks + 2);
}

void TestWorkArea::modeSwitches_data()
{
    QTest::addColumn<QList<int>>("tabs");
    QTest::addColumn<int>("escapes");
    QTest::addColumn<bool>("mask");
    QTest::addColumn<bool>("selection");

    // Tabs run 0 editor, 1 mapping, 2 masking. The escapes column counts one for entering masking
    // and one for leaving it, so "masking to editor" expects 2 while "mapping back to the editor"
    // expects 0.
    QTest::newRow("editor to mapping keeps both") << QList<int>{1} << 0 << false << true;
    QTest::newRow("into masking ends the shape and selects the mask") << QList<int>{2} << 1 << true << false;
    QTest::newRow("masking to editor clears both") << QList<int>{2, 0} << 2 << false << false;
    QTest::newRow("masking to mapping clears both") << QList<int>{2, 1} << 2 << false << false;
    QTest::newRow("mapping back to the editor") << QList<int>{1, 0} << 0 << false << true;
}

void TestWorkArea::modeSwitches()
{
    QFETCH(QList<int>, tabs);
    QFETCH(int, escapes);
    QFETCH(bool, mask);
    QFETCH(bool, selection);
    QList<QSharedPointer<Tool>> shapes;
    mLayer->tools(shapes);
    // The green shape is selected before any switch, so the selection column tells whether a
    // switch cleared it.
    app()->setSelectedShape(shapes.first());
    for (int tab : tabs)
        mWorkArea->tabBar()->setCurrentIndex(tab);
    // Compares the resulting mode with the last tab index, which works because tab indices equal
    // EditMode values.
    QCOMPARE(int(mWorkArea->editMode()), tabs.last());
    QCOMPARE(mMainWindow->mEscapes, escapes);
    QCOMPARE(app()->selectedLayerMask(), mask ? mLayer->mask() : QSharedPointer<InterfaceLayer>());
    QCOMPARE(bool(app()->selectedShape()), selection);
}

void TestWorkArea::pinchDoesNothing_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("scaleChanged");
    QTest::newRow("spread to twice") << 2.0 << true;
    QTest::newRow("pinched to a half") << 0.5 << true;
    // The same scale factor as "spread to twice", but only the rotation flag is set.
    QTest::newRow("turned, not scaled") << 2.0 << false;
}

// The pinch is taken, and the view stays as it was (the wheel zooms).
void TestWorkArea::pinchDoesNothing()
{
    QFETCH(qreal, scale);
    QFETCH(bool, scaleChanged);
    WorkAreaDisplayGL *display = mWorkArea->displayGL();
    const double zoom = mView->zoom();
    const QTransform view = mView->transformInverse();
    QPinchGesture pinch;
    pinch.setScaleFactor(scale);
    pinch.setChangeFlags(scaleChanged ? QPinchGesture::ScaleFactorChanged : QPinchGesture::RotationAngleChanged);
    QGestureEvent event({&pinch});
    // sendEvent returns true when the display handles the gesture event; the view must still be
    // unchanged afterwards.
    QVERIFY(QCoreApplication::sendEvent(display, &event));
    QCOMPARE(mView->zoom(), zoom);
    QCOMPARE(mView->transformInverse(), view);

    // Another gesture, and the pointer entering, leave the view as it is.
    QPanGesture pan;
    QGestureEvent panning({&pan});
    QCoreApplication::sendEvent(display, &panning);
    // Local, window and screen positions are all (5, 5).
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QVERIFY(QCoreApplication::sendEvent(display, &enter));
    QCOMPARE(mView->zoom(), zoom);
}

void TestWorkArea::rotationSlotTurnsTheView()
{
    mWorkArea->setRotation(90);
    QCOMPARE(mView->rotation(), 90.0);
    // The picture's right edge now runs along the bottom.
    const QPointF right = mView->transformInverse().map(QPointF(1, 0.5));
    const QPointF centre = mView->transformInverse().map(QPointF(0.5, 0.5));
    QVERIFY(qAbs(right.x() - centre.x()) < 1e-6);
    QVERIFY(right.y() > centre.y());
}

void TestWorkArea::dropsAreTakenInTheEditorOnly_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("editor") << int(EditMode::Editor) << true;
    QTest::newRow("mapping") << int(EditMode::Mapping) << false;
    QTest::newRow("masking") << int(EditMode::Masking) << false;
}

void TestWorkArea::dropsAreTakenInTheEditorOnly()
{
    QFETCH(int, mode);
    QFETCH(bool, accepted);
    mWorkArea->setEditMode(EditMode(mode));
    QMimeData data;
    // The mime data is empty, so acceptance depends on the mode alone.
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mWorkArea->displayGL(), &event);
    QCOMPARE(event.isAccepted(), accepted);
}

void TestWorkArea::dragMoveSelectsTheShapeUnderThePointer()
{
    QList<QSharedPointer<Tool>> shapes;
    mLayer->tools(shapes);
    auto *display = mWorkArea->displayGL();
    QMimeData data;
    const QTransform toDisplay = mView->transformInverse();
    mOutput->firstViewport()->setToolDecorationChanged(false);
    // (0.25, 0.25) lies in the red quarter, and red is the layer's second tool (index 1), drawn
    // over the green one.
    QDragMoveEvent overRed(toDisplay.map(QPointF(0.25, 0.25)).toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
    QCoreApplication::sendEvent(display, &overRed);
    QCOMPARE(app()->selectedShape(), shapes.at(1));
    QVERIFY(mOutput->firstViewport()->toolDecorationChanged());
    // (0.75, 0.25) lies on green only, so selection moves to index 0.
    QDragMoveEvent overGreen(toDisplay.map(QPointF(0.75, 0.25)).toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                             Qt::NoModifier);
    QCoreApplication::sendEvent(display, &overGreen);
    QCOMPARE(app()->selectedShape(), shapes.at(0));

    // Without a selected shape a drop is refused.
    app()->setSelectedShape({});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(display, &drop);
    QVERIFY(!drop.isAccepted());
    // cleanup emptied the stack, so a count of 0 means the refused drop pushed nothing.
    QCOMPARE(App::instance()->undoStack()->count(), 0);
}

void TestWorkArea::releaseAfterDropIsNoInput()
{
    auto *display = mWorkArea->displayGL();
    // Counts the viewport's inputEvent signals, each of which is one input sample.
    QSignalSpy samples(mView, &WorkAreaViewport::inputEvent);
    QMimeData data;
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(display, &drop);
    const QPointF at(60, 60);
    QMouseEvent held(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(display, &held);
    // The button was held since the drop, so neither this move nor the release may become input.
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(display, &release);
    QCOMPARE(samples.count(), 0);
    QMouseEvent next(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(display, &next);
    // The first move with no button held after the release is input again.
    QCOMPARE(samples.count(), 1);
}

// An entry of a texture list, as a plug-in's list of shared textures offers them.
class TextureItem : public QListWidgetItem, public InterfaceTexture
{
public:
    explicit TextureItem(const QSharedPointer<Texture> &texture)
        : QListWidgetItem(QStringLiteral("texture"))
        , mTexture(texture)
    {
    }
    // Hands out the same texture the item was built with. hasTexture is true exactly when that
    // texture is not null, and uuid is always a null UUID.
    QSharedPointer<Texture> texture() override { return mTexture; }
    bool hasTexture() const override { return !mTexture.isNull(); }
    QUuid uuid() const override { return QUuid(); }

private:
    QSharedPointer<Texture> mTexture;
};

void TestWorkArea::dropCommands()
{
    auto shape = rectShape(QRectF(0, 0, 1, 1), Qt::white);
    QSharedPointer<Texture> texture(new TestTexture);
    QListWidget list;
    // An empty list has no current item, so it yields no command.
    QVERIFY(!WorkAreaViewport::dropCommand(&list, shape));
    list.addItem(new QListWidgetItem(QStringLiteral("not a texture")));
    list.addItem(new TextureItem(texture));
    list.setCurrentRow(0);
    // The current item is a plain list item, not a texture entry, and the work area is not a list,
    // so both yield no command.
    QVERIFY(!WorkAreaViewport::dropCommand(&list, shape));
    QVERIFY(!WorkAreaViewport::dropCommand(mWorkArea, shape));
    list.setCurrentRow(1);
    // Never pushed on the stack, so the scoped pointer owns the command and deletes it.
    QScopedPointer<QUndoCommand> command(WorkAreaViewport::dropCommand(&list, shape));
    QVERIFY(command);
    QCOMPARE(command->text(), QStringLiteral("Tool Set Texture"));
    command->redo();
    // A texture entry's drop sets the brush's second texture.
    QCOMPARE(shape->brush().texture1(), texture);
}

void TestWorkArea::dropLibraryTiles_data()
{
    QTest::addColumn<bool>("brushImage");
    QTest::newRow("brush image tile") << true;
    QTest::newRow("gradient tile") << false;
}

void TestWorkArea::dropLibraryTiles()
{
    QFETCH(bool, brushImage);
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("b.png"));
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(image));
    QWidget container;
    // The container parents the tile and deletes it when the test returns.
    Thumbnail *tile = brushImage ? static_cast<Thumbnail *>(new BrushThumbnail(image, &container))
                                 : new GradientThumbnail(&container);
    // A brush image is read on the thread pool, never at the drop.
    if (auto *brushTile = qobject_cast<BrushThumbnail *>(tile))
        QTRY_VERIFY_WITH_TIMEOUT(brushTile->imageReady(), 30000);
    auto shape = rectShape(QRectF(0, 0, 1, 1), Qt::white);
    QUndoStack *stack = app()->undoStack();
    const int steps = stack->count();
    // The stack takes the command. The step count and undo text check that exactly this command
    // was pushed.
    stack->push(WorkAreaViewport::dropCommand(tile, shape));
    QCOMPARE(stack->count(), steps + 1);
    QCOMPARE(stack->undoText(), brushImage ? QStringLiteral("Tool Set Brush") : QStringLiteral("Tool Set Texture"));
    // A brush image sets the brush's first texture and a gradient its second; either way the
    // texture takes the tile's objectName.
    const QSharedPointer<Texture> dropped = brushImage ? shape->brush().texture0() : shape->brush().texture1();
    QVERIFY(dropped);
    QCOMPARE(dropped->objectName(), tile->objectName());
    stack->undo();
    // Undo puts back the empty texture the white shape started with.
    QVERIFY(!(brushImage ? shape->brush().texture0() : shape->brush().texture1()));
}

// A library tile whose drop sets a texture or a brush image.
class DropTile : public Thumbnail
{
public:
    DropTile(bool texture, const QSharedPointer<Texture> &held)
        : Thumbnail(false, nullptr)
        , mIsTexture(texture)
        , mHeld(held)
    {
    }
    // isTexture picks which of the brush's textures a drop sets: true sets the second, false the
    // first. texture gives the same held texture either way.
    bool isTexture() const override { return mIsTexture; }
    QSharedPointer<Texture> texture() override { return mHeld; }

private:
    bool mIsTexture;
    QSharedPointer<Texture> mHeld;
};

void TestWorkArea::tileDropCommands_data()
{
    QTest::addColumn<bool>("isTexture");
    QTest::addColumn<QString>("text");
    QTest::newRow("texture tile") << true << "Tool Set Texture";
    QTest::newRow("brush-image tile") << false << "Tool Set Brush";
}

void TestWorkArea::tileDropCommands()
{
    QFETCH(bool, isTexture);
    auto shape = rectShape(QRectF(0, 0, 1, 1), Qt::white);
    QSharedPointer<Texture> texture(new TestTexture);
    DropTile tile(isTexture, texture);
    QScopedPointer<QUndoCommand> command(WorkAreaViewport::dropCommand(&tile, shape));
    QVERIFY(command);
    // QTEST compares against the "text" column of the current data row.
    QTEST(command->text(), "text");
    command->redo();
    // A texture tile sets the second texture, and a brush-image tile sets the first.
    QCOMPARE(isTexture ? shape->brush().texture1() : shape->brush().texture0(), texture);
}

void TestWorkArea::textureCommands_data()
{
    QTest::addColumn<bool>("brush");
    QTest::addColumn<bool>("before");

    QTest::newRow("brush image onto none") << true << false;
    QTest::newRow("brush image over another") << true << true;
    QTest::newRow("texture onto none") << false << false;
    QTest::newRow("texture over another") << false << true;
}

void TestWorkArea::textureCommands()
{
    QFETCH(bool, brush);
    QFETCH(bool, before);
    auto shape = rectShape(QRectF(0, 0, 1, 1), Qt::white);
    // previous is null in the "onto none" rows, so undo must bring back an empty texture.
    QSharedPointer<Texture> previous(before ? new TestTexture : nullptr);
    QSharedPointer<Texture> texture(new TestTexture);
    // unit is the texture the command sets: the first for a brush image, the second for a texture.
    // other is the one it must leave empty.
    auto unit = [&]() { return brush ? shape->brush().texture0() : shape->brush().texture1(); };
    auto other = [&]() { return brush ? shape->brush().texture1() : shape->brush().texture0(); };
    // Set directly, not through the stack, so the only undo step is the command's.
    if (brush)
        shape->brush().setTexture0(previous);
    else
        shape->brush().setTexture1(previous);

    QUndoStack *stack = App::instance()->undoStack();
    const QSharedPointer<InterfaceTool> target = shape;
    if (brush)
        stack->push(new CommandToolSetBrush(target, texture));
    else
        stack->push(new CommandToolSetTexture(target, texture));
    QCOMPARE(stack->undoText(), brush ? QStringLiteral("Tool Set Brush") : QStringLiteral("Tool Set Texture"));
    QCOMPARE(unit(), texture);
    // The shape was made with no textures, and the command leaves the other unit as it was.
    QVERIFY(!other());
    stack->undo();
    QCOMPARE(unit(), previous);
    // Undo and redo are run twice, so the command can be replayed, not just run once.
    stack->redo();
    QCOMPARE(unit(), texture);
    stack->undo();
    QCOMPARE(unit(), previous);
}

// A texture tile whose texture nobody holds: the drop has the thread pool
// open its file, and the shape takes the texture once it is there, as one
// undo step; nothing of the file is opened while the drop is handled.
void TestWorkArea::dropOfTextureTileOpensItsFileFirst()
{
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("t.png"));
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QVERIFY(picture.save(image));
    QWidget container;
    // The texture is built only from the file path, with no image in memory, so the drop has to
    // open the file.
    auto *tile = new TextureThumbnail(image, QImage(), QSize(8, 4), QUuid::createUuid(), QUuid(), &container);
    auto shape = rectShape(QRectF(0, 0, 1, 1), Qt::white);
    QUndoStack *stack = app()->undoStack();
    const int steps = stack->count();
    mWorkArea->viewport()->drop(tile, shape);
    // drop returns while the tile is still loading and before any undo step exists.
    QVERIFY(tile->isLoading());
    QCOMPARE(stack->count(), steps);
    // The step appears once the thread pool has read the file, within 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(stack->count(), steps + 1, 30000);
    QCOMPARE(stack->undoText(), QStringLiteral("Tool Set Texture"));
    QVERIFY(shape->brush().texture1());
    QCOMPARE(shape->brush().texture1()->objectName(), tile->objectName());
    // The shape gets the file's 8 by 4 image, read from disk.
    QCOMPARE(shape->brush().texture1()->imageSize(), QSize(8, 4));
    stack->undo();
    // Undo takes the texture off again, back to the empty texture the shape started with.
    QVERIFY(!shape->brush().texture1());
}

// Runs the tests in a LayerTreeTestApp, which app() casts App::instance() to.
QUENWICK_TEST_MAIN_WITH(LayerTreeTestApp, TestWorkArea)
#include "tst_workarea.moc"
