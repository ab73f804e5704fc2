/*
 * Drives the real main window through its input road. Samples in picture fractions are fed one by
 * one with a rising time stamp, and actions are triggered by object name. Results are read back
 * from the undo stack's texts, the current layer's shapes and a saved picture of the output.
 * Before each test, init clears the settings and the undo stack and opens a fresh window whose
 * output is 200 by 160. cleanup clears the undo stack again before the window is deleted. press
 * and drag build step lists that start and end with no button held, so each gesture is a whole
 * press and release.
 */
#include "app/app.h"
#include "app/events/globaltimer.h"
#include "gl/glfixture.h"
#include "gl/savedimage.h"
#include "panels/brushsettings/mappingwidget.h"
#include "panels/colour/colourcalculator.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapecommands/commandtoolmeshgrid.h"
#include "picture/tools/shapes/toolline.h"
#include "picture/tools/tool.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareadisplaygl.h"
#include "ui/workarea/workareaviewport.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QUndoStack>

// A sequence of samples: positions with the buttons held.
struct Step
{
    // Position as a fraction of the output, the same scale pixelAt multiplies by the image size.
    QPointF mPosition;
    // Bit mask: bit 0 is button 1 and bit 1 is button 2, so 3 holds both.
    quint32 mButtons;
};
using Steps = QVector<Step>;
// Registered so Steps can be a QTest data column.
Q_DECLARE_METATYPE(Steps)

// The road from input samples to shapes in the main window: every tool draws
// its shape into the layer the work area's mode names, with one undo entry
// per command, and the shape shows in the composed picture; Done, Cancel,
// Escape and Delete, Shift drags, picking with the Edit tool, remote input.
class TestInputRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyToolDraws_data();
    void everyToolDraws();
    void maskingDrawsIntoTheMask();
    void mappingModeDrawsNothing();
    void endings_data();
    void endings();
    void deleteTakesTheSelectedShape();
    void shiftDragIsOneMove_data();
    void shiftDragIsOneMove();
    void pressAfterUndoneShapeStartsAnew();
    void undoneShapeLeavesDoneAndCancelDisabled_data();
    void undoneShapeLeavesDoneAndCancelDisabled();
    void shiftPressOnEmptyAreaStartsAShape();
    void editToolPicksMovedShapeInTurnedView();
    void remoteInputDraws();
    void pressesAreCounted_data();
    void pressesAreCounted();
    void lineWidthBoxFollowsTheLine();
    void coloursMergeIntoOneStep();
    void rotationActions_data();
    void rotationActions();
    void meshActions_data();
    void meshActions();
    void duplicateCopiesTheSelectedShape();
    void webPages_data();
    void webPages();
    void colourControls_data();
    void colourControls();
    void layerOpacitySliderSetsTheBrushAlpha();
    void foregroundColourDialog();
    void aboutBox();
    void previewFollowsTheMappingPanel();
    void newShapeStartsAtTheGlobalTime();

public slots:
    // Takes the place of the desktop's web browser.
    void openUrl(const QUrl &url) { mOpened << url.toString(); }

private:
    // Opens the outputs at a known size with the picture's layer current.
    bool open();
    // The window's shortcuts work while it is the active window.
    bool activate();
    // One sample at a picture position with the buttons held (1 button 1, 2 button 2).
    void sample(const QPointF &position, quint32 buttons = 0);
    // Press and release at one picture position.
    void click(const QPointF &position);
    // Feeds each step through sample, in order.
    void play(const Steps &steps);
    QStringList undoTexts() const;
    // The shapes of a layer, or an empty list if it is not a LayerBase.
    QList<QSharedPointer<Tool>> shapes(const QSharedPointer<InterfaceLayer> &layer) const;
    // The composed picture after the next ticks.
    QImage composed();
    // Reads the image at a position given as fractions of its width and height.
    QRgb pixelAt(const QImage &image, const QPointF &position) const;

    // Made by init and deleted by cleanup for every test function.
    MainWindow *mWindow = nullptr;
    // The layer current when the outputs opened; drawn shapes are looked for here.
    QSharedPointer<Layer> mLayer;
    // Input time in ms. Each sample adds 20 before stamping, so the first sample is at 1020.
    // Nothing resets it between test functions, so time keeps rising.
    qint64 mTime = 1000;
    // Links handed to openUrl while it takes the browser's place.
    QStringList mOpened;
};

namespace {

// The output is resized to this, and open waits until the first viewport reports it.
const QSize OutputSize(200, 160);

App *app()
{
    return App::instance();
}

// Up, down with button 1, up, all at one place: one press and one release.
Steps press(const QPointF &position)
{
    return {{position, 0}, {position, 1}, {position, 0}};
}

Steps drag(const QPointF &from, const QPointF &to)
{
    // Five samples: up at from, down at from, held through the midpoint and on to the end, then
    // released at the end. From (0.25,0.25) to (0.75,0.75) passes (0.5,0.5).
    return {{from, 0}, {from, 1}, {(from + to) / 2, 1}, {to, 1}, {to, 0}};
}

} // namespace

void TestInputRoad::initTestCase()
{
    // As the program sets it at start.
    QCoreApplication::setOrganizationDomain("vaskmere.org");
}

void TestInputRoad::init()
{
    // Each test starts with empty settings apart from FirstRun, so a Web/ key one test writes does
    // not reach the next.
    QSettings().clear();
    QSettings().setValue("FirstRun", false);
    // The undo stack belongs to the application, so commands left from before are dropped before
    // the new window is made.
    app()->undoStack()->clear();
    mWindow = new MainWindow();
    // If opening fails, init fails and the test function does not run.
    QVERIFY(open());
}

void TestInputRoad::cleanup()
{
    // The application's undo stack outlives the window, so it is emptied before the window and its
    // layers go.
    app()->undoStack()->clear();
    mWindow->close();
    delete mWindow;
    mWindow = nullptr;
    // Drops the test's share of the layer so it does not live on into the next test.
    mLayer.reset();
}

bool TestInputRoad::open()
{
    QSettings settings;
    // The settings are marked before the window is shown, so showing it finds the mark already
    // there.
    TestEnvironment::markStartupDialogSeen(settings);
    mWindow->show();
    // If no graphics output exists afterwards, open returns false and init's check stops the test.
    mWindow->outputsOpen();
    GraphicsOutput *output = mWindow->graphicsOutput();
    if (!output)
        return false;
    output->resize(OutputSize);
    // The resize takes effect later, so the viewport's rect is polled until it reaches 200 by 160,
    // or open fails when qWaitFor gives up.
    if (!QTest::qWaitFor([output]() { return output->firstViewport()->rect().size() == OutputSize; }))
        return false;
    // A current layer that is not a Layer leaves mLayer null, and the false return fails init.
    mLayer = qSharedPointerDynamicCast<Layer>(app()->currentLayer());
    output->firstViewport()->setCursorActive(true);
    return mLayer;
}

bool TestInputRoad::activate()
{
    // Shortcuts follow Qt's own active window; without a window manager the
    // X server's focus can arrive late, or not at all, under load, so Qt is
    // told directly when it has not come.
    mWindow->activateWindow();
    if (!QTest::qWaitForWindowActive(mWindow, 1000))
        QApplication::setActiveWindow(mWindow);
    // Reports whether Qt itself now counts the window as active, which is what its shortcuts
    // follow.
    return mWindow->isActiveWindow();
}

void TestInputRoad::sample(const QPointF &position, quint32 buttons)
{
    // Adds 20 ms before each sample, so no two samples share a time stamp.
    mTime += 20;
    // Bit 0 of buttons becomes button 1 and bit 1 becomes button 2; 3 holds both.
    InputPoint point(mWindow->graphicsOutput()->firstViewport(), position, buttons & 1, buttons & 2, mTime);
    // The same instant in seconds: 1020 ms gives 1.02.
    point.mSeconds = mTime / 1000.0;
    point.mPressure = 1.0;
    // Goes straight into the input road rather than through Qt's mouse events.
    mWindow->inputRoad()->inputEvent(point);
}

void TestInputRoad::click(const QPointF &position)
{
    play(press(position));
}

void TestInputRoad::play(const Steps &steps)
{
    for (const Step &step : steps)
        sample(step.mPosition, step.mButtons);
}

QStringList TestInputRoad::undoTexts() const
{
    QStringList texts;
    const QUndoStack *stack = app()->undoStack();
    // Only commands below the stack's index are listed, so an undone command drops out; after one
    // undo its text is gone.
    for (int index = 0; index < stack->index(); ++index)
        texts << stack->text(index);
    return texts;
}

QList<QSharedPointer<Tool>> TestInputRoad::shapes(const QSharedPointer<InterfaceLayer> &layer) const
{
    QList<QSharedPointer<Tool>> list;
    // A null layer, or one that is not a LayerBase, gives an empty list.
    if (auto *base = dynamic_cast<LayerBase *>(layer.data()))
        base->tools(list);
    return list;
}

QImage TestInputRoad::composed()
{
    QSignalSpy ticks(app()->globalTimer(), &GlobalTimer::frameProcess);
    // Two frameProcess signals are awaited so the latest changes have been through at least one
    // whole tick before the output is saved.
    ticks.wait();
    ticks.wait();
    // The folder and its file are removed when this returns, after the image has been loaded into
    // memory.
    QTemporaryDir folder;
    const QString path = folder.filePath("composed.png");
    // A failed save gives a null image, which callers check.
    if (!savedImage(mWindow->graphicsOutput(), path))
        return QImage();
    // Converting to RGB32 drops alpha, so pixels compare against opaque colours.
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

QRgb TestInputRoad::pixelAt(const QImage &image, const QPointF &position) const
{
    // Scales the fractions to pixels and truncates: on a 200 by 160 image, (0.4, 0.5) reads pixel
    // (80, 80).
    return image.pixel(int(position.x() * image.width()), int(position.y() * image.height()));
}

void TestInputRoad::everyToolDraws_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<ToolType>("tool");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("shapeClass");
    QTest::addColumn<QStringList>("commands");
    // A point the shape covers and one it leaves alone.
    QTest::addColumn<QPointF>("inside");
    QTest::addColumn<QPointF>("outside");

    const QPointF left(0.2, 0.5);
    const QPointF right(0.8, 0.5);
    const QPointF middle(0.5, 0.5);
    // Near the top-left, away from every shape but the full-screen quad.
    const QPointF corner(0.05, 0.05);
    // A held stroke from left to right through two inner points, ending with a release.
    const Steps stroke = {{left, 0}, {left, 1}, {QPointF(0.4, 0.5), 1}, {QPointF(0.6, 0.5), 1}, {right, 1}, {right, 0}};
    // Two separate presses give the line tools their two points.
    const Steps twoPoints = press(left) + press(right);
    // Shared by all four line tools, which all make a ToolLine.
    const QStringList lineCommands = {"Line Start", "Point Add", "Tool End"};

    QTest::newRow("brush") << "actionBrush" << ToolType::Brush << stroke << "ToolBrush" << QStringList{"Brush Draw"}
                           << QPointF(0.4, 0.5) << corner;
    QTest::newRow("roller") << "actionRoller" << ToolType::Roller << stroke << "ToolTriStrip"
                            << QStringList{"Roller Draw"} << middle << corner;
    QTest::newRow("quad") << "actionQuad" << ToolType::Quad << drag({0.25, 0.25}, {0.75, 0.75}) << "ToolQuad"
                          << QStringList{"Quad Draw", "Tool End"} << middle << corner;
    QTest::newRow("polygon") << "actionPolygon" << ToolType::Polygon
                             << press({0.2, 0.2}) + press({0.8, 0.2}) + press({0.5, 0.8}) << "ToolPolygon"
                             << QStringList{"Polygon Start", "Point Add", "Point Add", "Tool End"} << QPointF(0.5, 0.4)
                             << QPointF(0.2, 0.7);
    QTest::newRow("lines") << "actionLines" << ToolType::Lines << twoPoints << "ToolLine" << lineCommands << middle
                           << corner;
    QTest::newRow("path") << "actionPath" << ToolType::Path << twoPoints << "ToolLine" << lineCommands << middle
                          << corner;
    QTest::newRow("loop") << "actionLoop" << ToolType::Loop << twoPoints << "ToolLine" << lineCommands << middle
                          << corner;
    QTest::newRow("rays") << "actionRays" << ToolType::Rays << twoPoints << "ToolLine" << lineCommands << middle
                          << corner;
    QTest::newRow("bezier") << "actionBezier" << ToolType::Bezier << press({0.3, 0.5}) + press({0.7, 0.5})
                            << "ToolBezier" << QStringList{"Bezier Start", "Point Add", "Point Add", "Tool End"}
                            << middle << corner;
    QTest::newRow("mesh") << "actionMesh" << ToolType::Mesh << drag({0.25, 0.25}, {0.75, 0.75}) << "ToolMesh"
                          << QStringList{"Mesh Start", "Tool End"} << middle << corner;
    // The full-screen quad covers everything, so the corner is its inside point, and (-1, -1)
    // means there is no outside point to check.
    QTest::newRow("full-screen quad") << "actionFSQ" << ToolType::FSQ << press(middle) << "ToolFSQ"
                                      << QStringList{"FSQ Added", "Tool End"} << corner << QPointF(-1, -1);
}

void TestInputRoad::everyToolDraws()
{
    QFETCH(QString, action);
    QFETCH(ToolType, tool);
    QFETCH(Steps, steps);
    QFETCH(QString, shapeClass);
    QFETCH(QStringList, commands);
    QFETCH(QPointF, inside);
    QFETCH(QPointF, outside);

    // New shapes take the colour panel's colour.
    mWindow->findChild<ColourCalculator *>()->setColour(QColor(255, 0, 0));
    // The tool is chosen by its action; the next check confirms the road switched to it.
    mWindow->findChild<QAction *>(action)->trigger();
    QCOMPARE(mWindow->inputRoad()->toolType(), tool);
    QAction *done = mWindow->findChild<QAction *>("actionToolDone");
    QAction *cancel = mWindow->findChild<QAction *>("actionToolCancel");
    play(steps);
    // Strokes end with the release; the other shapes wait for Done or Cancel.
    const bool stroke = tool == ToolType::Brush || tool == ToolType::Roller;
    QCOMPARE(mWindow->editing(), !stroke);
    QCOMPARE(done->isEnabled(), !stroke);
    QCOMPARE(cancel->isEnabled(), !stroke);
    // For strokes Done is already disabled here, and the expected texts have no Tool End for them.
    done->trigger();
    QVERIFY(!done->isEnabled());
    QVERIFY(!cancel->isEnabled());

    // Comparing the whole list also proves each command made exactly one entry; a quad gives Quad
    // Draw, then Tool End.
    QCOMPARE(undoTexts(), commands);
    const QList<QSharedPointer<Tool>> drawn = shapes(mLayer);
    QCOMPARE(drawn.size(), 1);
    // QCOMPARE on two const char pointers compares the strings, not the pointers.
    QCOMPARE(drawn.first()->metaObject()->className(), shapeClass.toLatin1().constData());
    QVERIFY(drawn.first()->isFinished());
    QVERIFY(!mWindow->editing());

    const QImage picture = composed();
    QVERIFY(!picture.isNull());
    // On failure the pixel found is printed in hex.
    QVERIFY2(fuzzyColour(pixelAt(picture, inside), qRgb(255, 0, 0)),
             qPrintable(QString::number(pixelAt(picture, inside), 16)));
    // Skipped for the full-screen quad, whose outside point is negative; for the others the point
    // must stay black.
    if (outside.x() >= 0)
        QVERIFY(fuzzyColour(pixelAt(picture, outside), qRgb(0, 0, 0)));
}

void TestInputRoad::maskingDrawsIntoTheMask()
{
    // The layer's mask is made at its first update.
    QTRY_VERIFY(mLayer->mask());
    mWindow->findChild<QAction *>("actionQuad")->trigger();
    // Moving the work area's tab to the Masking index is what sends drawing into the mask.
    mWindow->findChild<WorkArea *>()->tabBar()->setCurrentIndex(int(EditMode::Masking));
    QCOMPARE(app()->selectedLayerMask(), mLayer->mask());
    // The mask may already hold shapes, so later counts are taken relative to this one.
    const int maskShapes = shapes(mLayer->mask()).size();
    play(drag({0.25, 0.25}, {0.75, 0.75}));
    QCOMPARE(shapes(mLayer->mask()).size(), maskShapes + 1);
    QVERIFY(shapes(mLayer).isEmpty());
    // Cancel takes it off the mask again, not off the layer.
    mWindow->findChild<QAction *>("actionToolCancel")->trigger();
    QCOMPARE(shapes(mLayer->mask()).size(), maskShapes);
    // Cancel leaves its own undo entry rather than undoing Quad Draw.
    QCOMPARE(undoTexts(), QStringList({"Quad Draw", "Tool Cancel"}));
}

void TestInputRoad::mappingModeDrawsNothing()
{
    mWindow->findChild<QAction *>("actionQuad")->trigger();
    // The same action switches mapping mode on here and off again at the end, leaving editor mode
    // for the next test.
    mWindow->findChild<QAction *>("actionEditMapping")->trigger();
    QCOMPARE(mWindow->findChild<WorkArea *>()->editMode(), EditMode::Mapping);
    // A click in mapping mode with the quad tool chosen must leave no shape and no command.
    click({0.5, 0.5});
    QVERIFY(shapes(mLayer).isEmpty());
    QVERIFY(undoTexts().isEmpty());
    mWindow->findChild<QAction *>("actionEditMapping")->trigger();
    QCOMPARE(mWindow->findChild<WorkArea *>()->editMode(), EditMode::Editor);
}

void TestInputRoad::endings_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<ToolType>("tool");
    QTest::newRow("Done") << "actionToolDone" << QStringList({"Quad Draw", "Tool End"}) << true << ToolType::Quad;
    QTest::newRow("Cancel") << "actionToolCancel" << QStringList({"Quad Draw", "Tool Cancel"}) << false
                            << ToolType::Quad;
    // Escape goes to the output window, not the main window, and ends the shape as Done does.
    QTest::newRow("Escape on the output")
        << "escape" << QStringList({"Quad Draw", "Tool End"}) << true << ToolType::Quad;
    // Delete while a shape is being drawn cancels it instead of deleting a finished one.
    QTest::newRow("Delete cancels") << "delete" << QStringList({"Quad Draw", "Tool Cancel"}) << false << ToolType::Quad;
    // Choosing another tool ends the quad and leaves the new tool chosen.
    QTest::newRow("another tool") << "actionBezier" << QStringList({"Quad Draw", "Tool End"}) << true
                                  << ToolType::Bezier;
    // Space ends the quad and switches to the Edit tool.
    QTest::newRow("Space: the Edit tool")
        << "space" << QStringList({"Quad Draw", "Tool End"}) << true << ToolType::Edit;
}

void TestInputRoad::endings()
{
    QFETCH(QString, how);
    QFETCH(QStringList, commands);
    QFETCH(bool, kept);
    QFETCH(ToolType, tool);

    mWindow->findChild<QAction *>("actionQuad")->trigger();
    play(drag({0.25, 0.25}, {0.75, 0.75}));
    QVERIFY(mWindow->editing());
    // value(0) is null on an empty list, so the check below catches a drag that drew nothing.
    const QSharedPointer<Tool> shape = shapes(mLayer).value(0);
    QVERIFY(shape);
    // Drawing shares the brush's record with the shape.
    QCOMPARE(mWindow->brush().data(), shape->brush().data());

    if (how == "escape") {
        QTest::keyClick(mWindow->graphicsOutput(), Qt::Key_Escape);
    } else if (how == "delete") {
        // Delete and Space are window shortcuts, which need the window active; Escape is sent
        // straight to the output and needs no activation.
        QVERIFY(activate());
        QTest::keyClick(mWindow, Qt::Key_Delete);
    } else if (how == "space") {
        QVERIFY(activate());
        QTest::keyClick(mWindow, Qt::Key_Space);
    } else {
        mWindow->findChild<QAction *>(how)->trigger();
    }

    QCOMPARE(undoTexts(), commands);
    QCOMPARE(shapes(mLayer).contains(shape), kept);
    QVERIFY(!mWindow->editing());
    QCOMPARE(mWindow->inputRoad()->toolType(), tool);
    if (kept) {
        QVERIFY(shape->isFinished());
        // The finished shape keeps its record; the brush goes on with its own.
        QVERIFY(mWindow->brush().data() != shape->brush().data());
    }

    // Undo brings the shape back to be edited, with Cancel disabled after an end.
    app()->undoStack()->undo();
    QVERIFY(mWindow->editing());
    QVERIFY(shapes(mLayer).contains(shape));
    QVERIFY(mWindow->findChild<QAction *>("actionToolDone")->isEnabled());
    // After Done, undo leaves Cancel disabled because the shape was kept; after Cancel, undo
    // enables Cancel again.
    QCOMPARE(mWindow->findChild<QAction *>("actionToolCancel")->isEnabled(), !kept);
}

void TestInputRoad::deleteTakesTheSelectedShape()
{
    mWindow->findChild<QAction *>("actionQuad")->trigger();
    play(drag({0.25, 0.25}, {0.75, 0.75}));
    mWindow->findChild<QAction *>("actionToolDone")->trigger();
    const QSharedPointer<Tool> shape = shapes(mLayer).value(0);
    // The pointer over a finished shape selects it.
    sample({0.4, 0.4});
    QCOMPARE(app()->selectedShape(), shape);
    QVERIFY(activate());
    QTest::keyClick(mWindow, Qt::Key_Delete);
    // Tool Delete follows the two drawing entries.
    QCOMPARE(undoTexts(), QStringList({"Quad Draw", "Tool End", "Tool Delete"}));
    QVERIFY(shapes(mLayer).isEmpty());
    // Deleting also clears the selection.
    QVERIFY(!app()->selectedShape());
    app()->undoStack()->undo();
    // Undo puts the very same shape object back.
    QCOMPARE(shapes(mLayer), QList<QSharedPointer<Tool>>{shape});
}

void TestInputRoad::shiftDragIsOneMove_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPointF>("moved");
    // A drag of (0.3, 0.2) moves the shape by the same amount.
    QTest::newRow("Shift") << int(Qt::ShiftModifier) << QPointF(0.3, 0.2);
    // With Ctrl too, the same drag moves a tenth: (0.03, 0.02).
    QTest::newRow("Shift and Ctrl: a tenth") << int(Qt::ShiftModifier | Qt::ControlModifier) << QPointF(0.03, 0.02);
}

void TestInputRoad::shiftDragIsOneMove()
{
    QFETCH(int, modifiers);
    QFETCH(QPointF, moved);
    mWindow->findChild<QAction *>("actionQuad")->trigger();
    play(drag({0.2, 0.2}, {0.4, 0.4}));
    mWindow->findChild<QAction *>("actionToolDone")->trigger();
    const QSharedPointer<Tool> shape = shapes(mLayer).value(0);

    // Modifier keys reach the application's keyboard state through key events.
    QTest::keyPress(mWindow, Qt::Key_Shift, Qt::KeyboardModifiers(modifiers));
    const QPointF start(0.3, 0.3);
    sample(start);
    sample(start, 1);
    // Ten held samples, each 0.03 by 0.02 further on, so the pointer ends at start plus (0.3,
    // 0.2), which is (0.6, 0.5).
    for (int step = 1; step <= 10; ++step)
        sample(start + QPointF(0.03, 0.02) * step, 1);
    // Releasing at the end point closes the drag; all these samples must add up to one Tool Move.
    sample(start + QPointF(0.3, 0.2));
    QTest::keyRelease(mWindow, Qt::Key_Shift);

    QCOMPARE(undoTexts(), QStringList({"Quad Draw", "Tool End", "Tool Move"}));
    QCOMPARE(shapes(mLayer).size(), 1);
    // The offset is where the transform maps the origin.
    const QPointF offset = shape->transform().map(QPointF());
    // Compared within 1e-6 because the moves add up in floating point.
    QVERIFY2(qAbs(offset.x() - moved.x()) < 1e-6 && qAbs(offset.y() - moved.y()) < 1e-6,
             qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
    app()->undoStack()->undo();
    // Undoing the move gives back a transform that keeps the origin in place.
    QCOMPARE(shape->transform().map(QPointF()), QPointF());
}

void TestInputRoad::pressAfterUndoneShapeStartsAnew()
{
    mWindow->findChild<QAction *>("actionPolygon")->trigger();
    click({0.2, 0.2});
    QVERIFY(mWindow->editing());
    const QSharedPointer<Tool> first = shapes(mLayer).value(0);
    // Undoing Polygon Start removes the shape while the polygon tool is still chosen.
    app()->undoStack()->undo();
    QVERIFY(shapes(mLayer).isEmpty());
    // The shape being edited is gone: the same press starts a new one.
    click({0.6, 0.6});
    QCOMPARE(shapes(mLayer).size(), 1);
    QVERIFY(shapes(mLayer).first() != first);
    QVERIFY(mWindow->editing());
    // The first start was undone, so only the new one lies below the index.
    QCOMPARE(undoTexts(), QStringList{"Polygon Start"});
}

void TestInputRoad::undoneShapeLeavesDoneAndCancelDisabled_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<Steps>("steps");
    // When set, a quad is drawn and finished first, so the undone shape sits over a finished one.
    QTest::addColumn<bool>("finishedBelow");
    QTest::newRow("polygon") << "actionPolygon" << press({0.6, 0.6}) << false;
    QTest::newRow("quad") << "actionQuad" << drag({0.5, 0.5}, {0.8, 0.8}) << false;
    QTest::newRow("lines over a finished quad") << "actionLines" << press({0.6, 0.6}) << true;
}

void TestInputRoad::undoneShapeLeavesDoneAndCancelDisabled()
{
    QFETCH(QString, action);
    QFETCH(Steps, steps);
    QFETCH(bool, finishedBelow);
    QAction *done = mWindow->findChild<QAction *>("actionToolDone");
    QAction *cancel = mWindow->findChild<QAction *>("actionToolCancel");
    if (finishedBelow) {
        mWindow->findChild<QAction *>("actionQuad")->trigger();
        play(drag({0.1, 0.1}, {0.3, 0.3}));
        done->trigger();
    }
    const QList<QSharedPointer<Tool>> before = shapes(mLayer);
    mWindow->findChild<QAction *>(action)->trigger();
    play(steps);
    QVERIFY(mWindow->editing());
    QVERIFY(done->isEnabled());
    QVERIFY(cancel->isEnabled());
    // Undo removes the shape being drawn; a finished quad, if any, stays.
    app()->undoStack()->undo();
    QCOMPARE(shapes(mLayer), before);
    // Nothing is being drawn: there is nothing to finish or cancel.
    QVERIFY(!mWindow->editing());
    QVERIFY(!done->isEnabled());
    QVERIFY(!cancel->isEnabled());
    // The line-width box is enabled only while a line is being drawn.
    QVERIFY(!mWindow->findChild<QDoubleSpinBox *>("mLineWidthBox")->isEnabled());
    // Undo must not reopen an earlier finished shape.
    for (const QSharedPointer<Tool> &shape : before)
        QVERIFY(shape->isFinished());
}

void TestInputRoad::shiftPressOnEmptyAreaStartsAShape()
{
    mWindow->findChild<QAction *>("actionQuad")->trigger();
    // Shift over empty space has nothing to move, so the drag draws a quad as it would without
    // Shift.
    QTest::keyPress(mWindow, Qt::Key_Shift, Qt::ShiftModifier);
    play(drag({0.2, 0.2}, {0.4, 0.4}));
    QTest::keyRelease(mWindow, Qt::Key_Shift);
    // No Tool Move entry, because nothing lay under the press.
    QCOMPARE(undoTexts(), QStringList{"Quad Draw"});
    QVERIFY(mWindow->editing());
}

void TestInputRoad::editToolPicksMovedShapeInTurnedView()
{
    mWindow->findChild<QAction *>("actionQuad")->trigger();
    // A quad from (0.1,0.1) to (0.3,0.3).
    play(drag({0.1, 0.1}, {0.3, 0.3}));
    mWindow->findChild<QAction *>("actionToolDone")->trigger();
    const QSharedPointer<Tool> shape = shapes(mLayer).value(0);
    // A Shift drag from (0.2,0.2) to (0.6,0.5) moves it by (0.4, 0.3), so it now covers (0.5,0.4)
    // to (0.7,0.6).
    QTest::keyPress(mWindow, Qt::Key_Shift, Qt::ShiftModifier);
    sample({0.2, 0.2});
    sample({0.2, 0.2}, 1);
    sample({0.6, 0.5}, 1);
    sample({0.6, 0.5});
    QTest::keyRelease(mWindow, Qt::Key_Shift);

    // With the view turned 90 degrees, picking must go through the view's transform and not
    // through raw display positions.
    mWindow->findChild<QAction *>("actionRotate_90_degrees")->trigger();
    mWindow->findChild<QAction *>("actionEdit")->trigger();
    WorkAreaDisplayGL *display = mWindow->findChild<WorkArea *>()->displayGL();
    QVERIFY(display);
    // Mouse events are sent only after the display widget is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(display));
    WorkAreaViewport *view = display->viewport();
    QCOMPARE(view->rotation(), 90.0);
    auto displayPoint = [view, display](const QPointF &picture) {
        // Maps a picture point through the view's inverse transform, then divides by the pixel
        // ratio to get the display position the mouse events use.
        return (view->transformInverse().map(picture) / display->devicePixelRatio()).toPoint();
    };

    // Where the shape was before the move there is nothing to pick.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(display, Qt::LeftButton, Qt::NoModifier, displayPoint({0.15, 0.15}));
    // Clicks on the quad's old place, where nothing is now, must not start editing.
    QVERIFY(!mWindow->editing());
    // Two clicks on the moved shape resume its editing.
    QTest::mouseMove(display, displayPoint({0.55, 0.45}));
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(display, Qt::LeftButton, Qt::NoModifier, displayPoint({0.55, 0.45}));
    QVERIFY(mWindow->editing());
    QCOMPARE(qSharedPointerDynamicCast<Tool>(mLayer->currentTool()), shape);
    QVERIFY(!shape->isFinished());
    QVERIFY(mWindow->findChild<QAction *>("actionToolDone")->isEnabled());
    // Resumed editing leaves Cancel disabled, as after undoing an end.
    QVERIFY(!mWindow->findChild<QAction *>("actionToolCancel")->isEnabled());
    // The panels now edit the shape's own brush.
    QCOMPARE(mWindow->brush().data(), shape->brush().data());
    // Picking adds no command.
    QCOMPARE(undoTexts(), QStringList({"Quad Draw", "Tool End", "Tool Move"}));
}

void TestInputRoad::remoteInputDraws()
{
    mWindow->findChild<QAction *>("actionFSQ")->trigger();
    // Turned off, so the next call can be seen turning it back on.
    mWindow->graphicsOutput()->firstViewport()->setCursorActive(false);
    // Two values move the remote cursor only: no button, no shape.
    mWindow->oscInput("/remote", {0.5, 0.5});
    QVERIFY(mWindow->graphicsOutput()->firstViewport()->cursorActive());
    QVERIFY(shapes(mLayer).isEmpty());
    // Only exactly one value sets the button, and two values move.
    mWindow->oscButtonLeft("/remote/b", {1.0, 2.0});
    mWindow->oscInput("/remote", {0.5, 0.5, 0.5});
    QVERIFY(shapes(mLayer).isEmpty());
    // One value presses the button, and the two-value move that follows places the full-screen
    // quad at (0.5, 0.5).
    mWindow->oscButtonLeft("/remote/b", {1.0});
    mWindow->oscInput("/remote", {0.5, 0.5});
    QCOMPARE(undoTexts(), QStringList{"FSQ Added"});
    QCOMPARE(mWindow->graphicsOutput()->firstViewport()->cursorPosition(), QPointF(0.5, 0.5));
}

void TestInputRoad::pressesAreCounted_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<int>("presses");
    // Two presses of button 1 count as two.
    QTest::newRow("button 1 pressed twice") << press({0.5, 0.5}) + press({0.5, 0.5}) << 2;
    // Button 2 down, then button 1 added while 2 is still held: two presses.
    QTest::newRow("button 2, then both") << Steps{{{0.5, 0.5}, 2}, {{0.5, 0.5}, 3}, {{0.5, 0.5}, 0}} << 2;
    // A press held while moving counts once.
    QTest::newRow("held and moved") << Steps{{{0.1, 0.1}, 1}, {{0.2, 0.2}, 1}, {{0.3, 0.3}, 1}} << 1;
}

void TestInputRoad::pressesAreCounted()
{
    QFETCH(Steps, steps);
    QFETCH(int, presses);
    mWindow->findChild<QAction *>("actionEdit")->trigger();
    // Read before and after, so only this test's presses are counted.
    const int before = app()->pressSequence();
    play(steps);
    QCOMPARE(app()->pressSequence() - before, presses);
}

void TestInputRoad::lineWidthBoxFollowsTheLine()
{
    auto *box = mWindow->findChild<QDoubleSpinBox *>("mLineWidthBox");
    QVERIFY(!box->isEnabled());
    // Set while the box is disabled, the value is still taken by the next line.
    box->setValue(12);
    mWindow->findChild<QAction *>("actionPath")->trigger();
    click({0.2, 0.5});
    auto *line = qobject_cast<ToolLine *>(shapes(mLayer).value(0).data());
    QVERIFY(line);
    QCOMPARE(line->lineWidth(), 12.0);
    QVERIFY(box->isEnabled());
    // While the line is being drawn, the box edits it directly.
    box->setValue(20);
    QCOMPARE(line->lineWidth(), 20.0);
    mWindow->findChild<QAction *>("actionToolDone")->trigger();
    QVERIFY(!box->isEnabled());
}

void TestInputRoad::coloursMergeIntoOneStep()
{
    const QColor before = mWindow->brush().colour1();
    // Two picks in a row merge into one undo step named after the last colour, (40, 50, 60)
    // written as #28323c; one undo restores the colour from before both.
    mWindow->colorPicked(QColor(10, 20, 30));
    mWindow->colorPicked(QColor(40, 50, 60));
    QCOMPARE(undoTexts(), QStringList{"Colour: #28323c"});
    QCOMPARE(mWindow->brush().colour1(), QColor(40, 50, 60));
    app()->undoStack()->undo();
    QCOMPARE(mWindow->brush().colour1(), before);
}

void TestInputRoad::rotationActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("degrees");
    QTest::newRow("90") << "actionRotate_90_degrees" << 90.0;
    QTest::newRow("180") << "actionRotate_180_degrees" << 180.0;
    QTest::newRow("270") << "actionRotate_270_degrees" << 270.0;
    QTest::newRow("none") << "actionNo_Rotation" << 0.0;
}

void TestInputRoad::rotationActions()
{
    QFETCH(QString, action);
    QFETCH(double, degrees);
    // Starting from 180 lets the none row show a rotation being cleared.
    mWindow->findChild<QAction *>("actionRotate_180_degrees")->trigger();
    mWindow->findChild<QAction *>(action)->trigger();
    QCOMPARE(mWindow->findChild<WorkArea *>()->viewport()->rotation(), degrees);
}

void TestInputRoad::meshActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("cubic");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::newRow("x*2, Bezier") << "actionMeshDivideX" << true << "Mesh Subdivide X" << int(ToolMesh::Cubic);
    QTest::newRow("y*2, linear") << "actionMeshDivideY" << false << "Mesh Subdivide Y" << int(ToolMesh::Linear);
    // Coarsening takes the mode of the last refinement.
    QTest::newRow("x/2") << "actionMeshMultiplyX" << false << "Mesh UnSubDivide X" << int(ToolMesh::Cubic);
    QTest::newRow("y/2") << "actionMeshMultiplyY" << true << "Mesh UnSubDivide Y" << int(ToolMesh::Cubic);
}

void TestInputRoad::meshActions()
{
    QFETCH(QString, action);
    QFETCH(bool, cubic);
    QFETCH(QString, text);
    QFETCH(int, mode);
    QAction *mesh = mWindow->findChild<QAction *>("actionMesh");
    QAction *change = mWindow->findChild<QAction *>(action);
    mWindow->findChild<QAction *>("actionQuad")->trigger();
    // With the quad tool chosen, no mesh exists and the action is disabled.
    QVERIFY(!change->isEnabled());
    // No mesh: nothing to change.
    play(drag({0.25, 0.25}, {0.75, 0.75}));
    // Choosing the Mesh tool ends the quad, so the change finds no mesh and adds no command,
    // though it is enabled.
    mesh->trigger();
    QVERIFY(change->isEnabled());
    change->trigger();
    QCOMPARE(undoTexts(), QStringList({"Quad Draw", "Tool End"}));

    // With the Mesh tool chosen, this drag starts a mesh.
    play(drag({0.25, 0.25}, {0.75, 0.75}));
    // The X subdivision is made with LinBez checked, then LinBez is set to the row's value before
    // the change.
    mWindow->findChild<QAction *>("actionLinBez")->setChecked(true);
    mWindow->findChild<QAction *>("actionMeshDivideX")->trigger();
    mWindow->findChild<QAction *>("actionLinBez")->setChecked(cubic);
    change->trigger();
    QCOMPARE(undoTexts().last(), text);
    // The newest command sits just below the stack's index.
    const auto *command =
        dynamic_cast<const CommandToolMeshGrid *>(app()->undoStack()->command(app()->undoStack()->index() - 1));
    QVERIFY(command);
    QCOMPARE(int(command->mode()), mode);
}

void TestInputRoad::duplicateCopiesTheSelectedShape()
{
    QAction *duplicate = mWindow->findChild<QAction *>("actionDuplicate");
    // With nothing selected, Duplicate adds no command.
    duplicate->trigger();
    QVERIFY(undoTexts().isEmpty());
    mWindow->findChild<QAction *>("actionQuad")->trigger();
    play(drag({0.25, 0.25}, {0.75, 0.75}));
    mWindow->findChild<QAction *>("actionToolDone")->trigger();
    // Hovering over the finished quad selects it for Duplicate.
    sample({0.4, 0.45});
    duplicate->trigger();
    QCOMPARE(undoTexts(), QStringList({"Quad Draw", "Tool End", "Duplicate"}));
    QCOMPARE(shapes(mLayer).size(), 2);
}

void TestInputRoad::webPages_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("opened");
    QTest::newRow("web site") << "actionGo_to_web_site"
                              << "WebSite"
                              << ""
                              << "https://vaskmere.org?utm_source=qnk&utm_medium=help-menu";
    QTest::newRow("web site, local server") << "actionGo_to_web_site"
                                            << "WebSite"
                                            << "https://127.0.0.1:8443/"
                                            << "https://127.0.0.1:8443/?utm_source=qnk&utm_medium=help-menu";
    QTest::newRow("Facebook") << "actionFacebook"
                              << "Facebook"
                              << ""
                              << "https://www.facebook.com/vaskmere";
    QTest::newRow("Twitter, local server") << "actionTwitter"
                                           << "Twitter"
                                           << "https://127.0.0.1:8443/t"
                                           << "https://127.0.0.1:8443/t";
    QTest::newRow("Google") << "actionGoogle"
                            << "Google"
                            << ""
                            << "https://plus.google.com/+vaskmere";
}

void TestInputRoad::webPages()
{
    QFETCH(QString, action);
    QFETCH(QString, key);
    QFETCH(QString, setting);
    QFETCH(QString, opened);
    // An empty setting keeps the built-in address, and a set Web/ key replaces it; only the
    // web-site link gets the help-menu query added.
    if (!setting.isEmpty())
        QSettings().setValue("Web/" + key, setting);
    mOpened.clear();
    // https links go to openUrl instead of the browser, and the handler is removed right after so
    // nothing later opens a page.
    QDesktopServices::setUrlHandler("https", this, "openUrl");
    mWindow->findChild<QAction *>(action)->trigger();
    QDesktopServices::unsetUrlHandler("https");
    // Exactly one link is opened.
    QCOMPARE(mOpened, QStringList{opened});
}

void TestInputRoad::colourControls_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QColor>("colour");
    // What the brush holds when a call changes nothing.
    const QColor start(10, 20, 30, 40);
    // Each value is a fraction of full: 1.0 gives 255 and 0.0 gives 0.
    QTest::newRow("red") << "oscColourR" << QVariantList{1.0} << QColor(255, 20, 30, 40);
    QTest::newRow("green") << "oscColourG" << QVariantList{0.0} << QColor(10, 0, 30, 40);
    // Values above 1 are held at full: 3.0 gives 255.
    QTest::newRow("blue, above 1") << "oscColourB" << QVariantList{3.0} << QColor(10, 20, 255, 40);
    QTest::newRow("alpha") << "oscColourA" << QVariantList{1.0} << QColor(10, 20, 30, 255);
    // Only a single value is taken; two leave the colour as it was.
    QTest::newRow("two values: nothing") << "oscColourR" << QVariantList{1.0, 1.0} << start;
}

void TestInputRoad::colourControls()
{
    QFETCH(QString, slot);
    QFETCH(QVariantList, values);
    QFETCH(QColor, colour);
    mWindow->mainBrush().setColor1(QColor(10, 20, 30, 40));
    // The slot is called by name with an address and the values, as remote input calls it.
    QVERIFY(QMetaObject::invokeMethod(mWindow, slot.toLatin1().constData(), Q_ARG(QString, "/colour/x"),
                                      Q_ARG(QVariantList, values)));
    QCOMPARE(mWindow->brush().colour1(), colour);
    // Remote colour changes leave no undo entry.
    QVERIFY(undoTexts().isEmpty());
}

void TestInputRoad::layerOpacitySliderSetsTheBrushAlpha()
{
    auto *slider = mWindow->findChild<QSlider *>("mOpacity");
    QVERIFY(slider);
    // The slider value goes straight into the brush alpha: 128 gives 128.
    slider->setValue(128);
    QCOMPARE(mWindow->brush().colour1().alpha(), 128);
}

void TestInputRoad::foregroundColourDialog()
{
    // The dialog is modal and blocks the trigger below, so a timer owned by the window polls every
    // 20 ms. Once the dialog shows, it stops itself, sets the colour and accepts.
    auto *timer = new QTimer(mWindow);
    connect(timer, &QTimer::timeout, [timer]() {
        if (auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            dialog->setCurrentColor(QColor(1, 2, 3));
            dialog->accept();
        }
    });
    timer->start(20);
    mWindow->findChild<QAction *>("actionForegroundColour")->trigger();
    // The chosen colour is applied and recorded as one colour step.
    QCOMPARE(mWindow->brush().colour1(), QColor(1, 2, 3));
    QCOMPARE(undoTexts(), QStringList{"Colour: #010203"});
}

void TestInputRoad::aboutBox()
{
    QString title;
    QString text;
    auto *timer = new QTimer(mWindow);
    // Captures by reference, copying the title and text out before accept closes the box.
    connect(timer, &QTimer::timeout, [&, timer]() {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            timer->stop();
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    timer->start(20);
    mWindow->findChild<QAction *>("actionAbout")->trigger();
    QCOMPARE(title, QString("About Quenwick"));
    QVERIFY(text.startsWith("<p><b>Quenwick v1.5.1</b></p><p>Written by Vaskmere</p>"));
    QVERIFY(
        text.contains("<a href=\"https://vaskmere.org/quenwick?utm_source=qnk&utm_medium=about\">vaskmere.org</a>"));
    // Each credit is checked on its own, so a failure names the missing one.
    for (const char *credit : {"Anti-Grain Geometry - ", "FFmpeg - ", "Eigen - ", "Spout - ", "Syphon - "})
        QVERIFY2(text.contains(credit), credit);
}

void TestInputRoad::previewFollowsTheMappingPanel()
{
    WorkAreaViewport *view = mWindow->findChild<WorkArea *>()->viewport();
    auto *mapping = mWindow->findChild<MappingWidget *>();
    // A paint of the preview prepares the brush first: it starts now.
    auto previewPainted = [this, view]() {
        // Setting the start to -5 first makes a paint that prepares the brush visible as the start
        // moving to the global time.
        mWindow->mainBrush().setStartTime(-5);
        view->paintCallback();
        return mWindow->brush().timeStart() == app()->globalTime();
    };
    // Before the mapping panel turns the preview on, a paint leaves the brush alone.
    QVERIFY(!previewPainted());
    emit mapping->previewUpdated(true);
    QVERIFY(previewPainted());
    // Turning it off also removes any paint callback of the output.
    static int outputPaints = 0;
    mWindow->graphicsOutput()->setPaintCallback([](void *) { ++outputPaints; }, nullptr);
    emit mapping->previewUpdated(false);
    QVERIFY(!previewPainted());
    // Reset after switching off, so only the render below is counted.
    outputPaints = 0;
    mWindow->graphicsOutput()->renderNow();
    QCOMPARE(outputPaints, 0);
}

void TestInputRoad::newShapeStartsAtTheGlobalTime()
{
    // Each tick now advances the global time by 40, and the timer is started so the ticks come.
    app()->setGlobalTimeStep(40);
    app()->startGlobalTimer(-1);
    QSignalSpy ticks(app()->globalTimer(), &GlobalTimer::frameProcess);
    QVERIFY(ticks.wait());
    // After two ticks the global time is at least 40.
    QVERIFY(ticks.wait());
    mWindow->findChild<QAction *>("actionQuad")->trigger();
    click({0.5, 0.5});
    const QSharedPointer<Tool> shape = shapes(mLayer).value(0);
    QVERIFY(app()->globalTime() >= 40);
    // The new shape's brush starts at the global time of its creation.
    QCOMPARE(shape->brush().timeStart(), app()->globalTime());
    // A step of 0 stops the running timer from moving time on for later tests.
    app()->setGlobalTimeStep(0);
}

QUENWICK_TEST_MAIN(TestInputRoad)
#include "tst_inputroad.moc"
