/*
 * Checks that each undoable shape and layer command, when done, undone and redone, reaches the
 * OpenGL composite on the next tick. The composite from that tick must also equal a frame composed
 * after a forced redraw of every layer. Each test gets a shown GraphicsOutput, a LayerWidget
 * registered with the application, and a TestEditor. It also gets the Stage picture built in init,
 * which commands reach through the MakeCommand factories. A tick syncs the panel's tree into the
 * output's root layer, renders, ends the redraw request and reads the composite framebuffer back.
 * The thumbnail tests compare the back layer's tree icon and buffer version across ticks.
 */
#include "app/app.h"
#include "layerpaneltestapp.h"
#include "panels/layers/commandlayeradd.h"
#include "panels/layers/commandlayerclear.h"
#include "panels/layers/commandlayerdelete.h"
#include "panels/layers/layerwidget.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/pointcommands/commandtoolcurvepointadd.h"
#include "picture/tools/pointcommands/commandtoolcurvepointmove.h"
#include "picture/tools/pointcommands/commandtoolcurvepointremove.h"
#include "picture/tools/pointcommands/commandtoolcurvepointtype.h"
#include "picture/tools/pointcommands/commandtoolpointadd.h"
#include "picture/tools/pointcommands/commandtoolpointmove.h"
#include "picture/tools/pointcommands/commandtoolpointremove.h"
#include "picture/tools/shapecommands/commandcolourchoose.h"
#include "picture/tools/shapecommands/commandduplicate.h"
#include "picture/tools/shapecommands/commandtoolcancel.h"
#include "picture/tools/shapecommands/commandtoolcreate.h"
#include "picture/tools/shapecommands/commandtooldelete.h"
#include "picture/tools/shapecommands/commandtoolend.h"
#include "picture/tools/shapecommands/commandtoolmeshgrid.h"
#include "picture/tools/shapecommands/commandtoolmove.h"
#include "picture/tools/shapes/toolbezier.h"
#include "picture/tools/shapes/toolmesh.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/tooleditor.h"
#include "testenvironment.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QTreeWidget>
#include <QUndoStack>

#include <functional>

namespace {

LayerPanelTestApp *app()
{
    return static_cast<LayerPanelTestApp *>(App::instance());
}

// A filled polygon through the points, half transparent, so that shapes over
// each other show.
QSharedPointer<Tool> polygon(const QPolygonF &points, const Brush &brush)
{
    // The shape is rebuilt but not finished. init finishes the back polygon and leaves the front
    // one being edited.
    auto shape = QSharedPointer<ToolPolygon>::create(brush);
    for (const QPointF &point : points)
        shape->addPoint(point);
    shape->rebuild();
    return shape;
}

// Shapes of their own classes go onto a layer as shapes.
void put(LayerBase &layer, const QSharedPointer<Tool> &shape)
{
    layer.addTool(shape);
}

Brush brushOf(const QColor &colour)
{
    Brush brush;
    brush.setColor1(colour);
    return brush;
}

CurvePoint curvePoint(const QPointF &p, const QPointF &c1, const QPointF &c2)
{
    CurvePoint point;
    point.p = p;
    point.c1 = c1;
    point.c2 = c2;
    return point;
}

// A mesh over the lower right of the picture, dragged out as a user does.
QSharedPointer<ToolMesh> mesh(const Brush &brush)
{
    auto shape = QSharedPointer<ToolMesh>::create(brush);
    // inputEvent is fed points that carry a layer, so the mesh is dragged on a scratch layer. It
    // is removed from that layer afterwards, which lets the caller put it on a real one.
    auto scratch = QSharedPointer<LayerBase>::create();
    put(*scratch, shape);
    InputPoint previous;
    for (const auto &[position, held] :
         {std::pair<QPointF, bool>{{0.55, 0.55}, true}, {{0.95, 0.95}, true}, {{0.95, 0.95}, false}}) {
        InputPoint current(nullptr, position, held, false, 0);
        current.mLayer = scratch;
        if (held && !previous.button1())
            app()->beginPress();
        shape->inputEvent(current, previous);
        previous = current;
    }
    scratch->removeToolInstance(shape);
    shape->finishEditing();
    return shape;
}

QImage readFramebuffer(QOpenGLFramebufferObject *framebuffer)
{
    // The functions come from the current context. tick calls this right after renderNow.
    auto *f = QOpenGLContext::currentContext()->versionFunctions<QOpenGLFunctions_2_1>();
    f->initializeOpenGLFunctions();
    QImage image(framebuffer->size(), QImage::Format_RGBA8888);
    framebuffer->bind();
    f->glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    framebuffer->release();
    // glReadPixels fills rows from the bottom up, so the image is flipped to put the top row
    // first.
    return image.mirrored();
}

} // namespace

// The main window's part in commands: the colour goes to the main brush,
// and ending finishes the front layer's edited shape, telling no layer.
class TestEditor : public ToolEditor
{
public:
    Brush &mainBrush() override { return mBrush; }
    void showColour(const QColor &, const QColor &) override {}
    QColor colourBase() const override { return QColor(); }
    void escapeEvent2() override
    {
        // mLayer must be set before ending is used. init sets it to the front layer.
        if (const auto shape = qSharedPointerDynamicCast<Tool>(mLayer->currentTool()))
            shape->finishEditing();
    }
    void resumeCancelledEditing() override {}

    // Red at alpha 160. The front layer's edited polygon is made with this brush in init.
    Brush mBrush = brushOf(QColor(200, 40, 40, 160));
    QSharedPointer<LayerBase> mLayer;
};

// The picture the commands act on: layer 1 "Back" holds a settled polygon
// and a settled Bezier shape, layer 2 "Front" a settled mesh and, on top,
// a polygon being edited with the main brush.
struct Stage
{
    // The panel and the editor are created in init and deleted in cleanup. The shared pointers are
    // reset there first.
    LayerWidget *mPanel = nullptr;
    TestEditor *mEditor = nullptr;
    QSharedPointer<Layer> mBack;
    QSharedPointer<Layer> mFront;
    QSharedPointer<Tool> mPolygon;
    QSharedPointer<ToolBezier> mBezier;
    QSharedPointer<ToolMesh> mMesh;
};

using MakeCommand = std::function<QUndoCommand *(Stage &)>;
// Declaring the metatype lets the factories go into a QTest data column and come back through
// QFETCH.
Q_DECLARE_METATYPE(MakeCommand)

// Every undoable edit of shapes and layers reaches the composed picture on
// the next tick, done, undone and done again: the picture then equals one
// composed from scratch. Layer thumbnails follow the layers' drawing.
class TestUndoComposite : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nextTickShowsTheEdit_data();
    void nextTickShowsTheEdit();
    void thumbnailsFollowTheDrawing();
    void thumbnailNeedsNoRedraw();

private:
    // Whether the back layer's thumbnail is green at a point of the picture.
    bool backThumbnailGreenAt(const QPointF &point) const;
    // One tick of the program: the panel's tree into the layers, then a frame.
    QImage tick();
    // The same scene composed with every layer image drawn anew.
    QImage fromScratch();
    // Adds a top-level layer with the given id and row index, and keeps a pointer to it.
    QSharedPointer<Layer> addLayer(const QString &name, int id, int index);

    // The window whose first viewport's root layer receives the panel's layers at each tick.
    GraphicsOutput *mOutput = nullptr;
    Stage mStage;
};

void TestUndoComposite::init()
{
    app()->undoStack()->clear();
    mOutput = new GraphicsOutput();
    mOutput->setBackgroundColour(QColor(20, 20, 60));
    mOutput->resize(160, 120);
    mOutput->show();
    // The output is shown and exposed before any layer is made, so its context exists for the
    // layers' images.
    QVERIFY(QTest::qWaitForWindowExposed(mOutput));
    mStage.mPanel = new LayerWidget();
    app()->mPanel = mStage.mPanel;
    mStage.mEditor = new TestEditor;

    mStage.mBack = addLayer(QStringLiteral("Back"), 1, 0);
    mStage.mFront = addLayer(QStringLiteral("Front"), 2, 1);
    mStage.mEditor->mLayer = mStage.mFront;

    mStage.mPolygon =
        polygon(QPolygonF({{0.1, 0.1}, {0.5, 0.1}, {0.5, 0.5}, {0.1, 0.5}}), brushOf(QColor(40, 200, 40, 160)));
    mStage.mPolygon->finishEditing();
    put(*mStage.mBack, mStage.mPolygon);

    mStage.mBezier = QSharedPointer<ToolBezier>::create(brushOf(QColor(240, 240, 40, 160)));
    mStage.mBezier->insertControlPoint(0, curvePoint({0.6, 0.1}, {0.55, 0.2}, {0.65, 0.0}));
    mStage.mBezier->insertControlPoint(1, curvePoint({0.9, 0.2}, {0.85, 0.05}, {0.95, 0.35}));
    mStage.mBezier->insertControlPoint(2, curvePoint({0.75, 0.45}, {0.9, 0.45}, {0.6, 0.45}));
    mStage.mBezier->rebuild();
    mStage.mBezier->finishEditing();
    put(*mStage.mBack, mStage.mBezier);

    mStage.mMesh = mesh(brushOf(QColor(40, 200, 220, 160)));
    put(*mStage.mFront, mStage.mMesh);
    put(*mStage.mFront, polygon(QPolygonF({{0.2, 0.6}, {0.45, 0.6}, {0.3, 0.9}}), mStage.mEditor->mainBrush()));

    // The setup edits are dropped from the stack, so each test's undo reaches only its own
    // command. The two ticks then bring the layers into the output and draw them before the test's
    // first image.
    app()->undoStack()->clear();
    tick();
    tick();
}

void TestUndoComposite::cleanup()
{
    app()->undoStack()->clear();
    // The current layer is cleared along with the stage's pointers. The render that follows then
    // runs while the output's context still exists.
    app()->setCurrentLayer({});
    mStage.mBack.reset();
    mStage.mFront.reset();
    mStage.mPolygon.reset();
    mStage.mBezier.reset();
    mStage.mMesh.reset();
    // Layer images go with the layers and need the output's context.
    mOutput->renderNow();
    app()->mPanel = nullptr;
    // The panel and its layers go before the output, whose context their images need.
    delete mStage.mPanel;
    delete mStage.mEditor;
    mStage = Stage();
    delete mOutput;
    mOutput = nullptr;
}

QSharedPointer<Layer> TestUndoComposite::addLayer(const QString &name, int id, int index)
{
    auto layer = QSharedPointer<Layer>::create();
    layer->setObjectName(name);
    mStage.mPanel->addLayer(layer, id, 0, index);
    return layer;
}

QImage TestUndoComposite::tick()
{
    mStage.mPanel->syncLayerTree(mOutput->firstViewport()->rootLayer().dynamicCast<Layer>());
    mOutput->renderNow();
    // The redraw request is ended after each frame, so a later forceRedraw or requestRedraw
    // reflects only what came after.
    app()->endRedraw();
    return readFramebuffer(mOutput->firstViewport()->compositeFramebuffer());
}

QImage TestUndoComposite::fromScratch()
{
    // The request makes the next tick draw every layer image anew, rather than reusing images
    // drawn before.
    app()->requestRedraw();
    return tick();
}

void TestUndoComposite::nextTickShowsTheEdit_data()
{
    QTest::addColumn<MakeCommand>("make");
    // Whether the edit is known to change the picture.
    QTest::addColumn<bool>("visible");

    QTest::newRow("creation") << MakeCommand([](Stage &s) {
        return new CommandToolCreate(s.mBack,
                                     polygon(QPolygonF({{0.05, 0.7}, {0.3, 0.95}, {0.05, 0.95}}), s.mEditor->mBrush));
    }) << true;
    QTest::newRow("delete") << MakeCommand([](Stage &s) { return new CommandToolDelete(s.mBack, s.mPolygon); }) << true;
    QTest::newRow("move") << MakeCommand([](Stage &s) { return new CommandToolMove(s.mPolygon, {0.2, 0.15}); }) << true;
    QTest::newRow("point add") << MakeCommand([](Stage &s) {
        return new CommandToolPointAdd(s.mPolygon, {0.3, 0.0}, 1);
    }) << true;
    QTest::newRow("point move") << MakeCommand([](Stage &s) {
        return new CommandToolPointMove(s.mPolygon, {0.2, 0.3}, 2);
    }) << true;
    QTest::newRow("point remove") << MakeCommand([](Stage &s) { return new CommandToolPointRemove(s.mPolygon, 0); })
                                  << true;
    QTest::newRow("mesh point move") << MakeCommand([](Stage &s) {
        return new CommandToolPointMove(s.mMesh, {-0.3, -0.2}, 0);
    }) << true;
    QTest::newRow("curve point add") << MakeCommand([](Stage &s) {
        return new CommandToolCurvePointAdd(s.mBezier, curvePoint({0.98, 0.6}, {0.98, 0.5}, {0.98, 0.7}), 2);
    }) << true;
    QTest::newRow("curve point move") << MakeCommand([](Stage &s) {
        return new CommandToolCurvePointMove(s.mBezier, {-0.2, 0.3}, 2, ToolBezier::PartPoint);
    }) << true;
    QTest::newRow("curve handle move") << MakeCommand([](Stage &s) {
        return new CommandToolCurvePointMove(s.mBezier, {0.0, 0.4}, 0, ToolBezier::PartIncoming);
    }) << true;
    QTest::newRow("curve point remove") << MakeCommand([](Stage &s) {
        return new CommandToolCurvePointRemove(s.mBezier, 1);
    }) << true;
    QTest::newRow("curve point type") << MakeCommand([](Stage &s) {
        return new CommandToolCurvePointType(s.mBezier, 1);
    }) << false;
    QTest::newRow("mesh subdivide x") << MakeCommand([](Stage &s) {
        return new CommandToolMeshGridChange<CommandToolMeshGrid::SubdivideX>(s.mMesh, ToolMesh::Cubic);
    }) << false;
    QTest::newRow("mesh subdivide y") << MakeCommand([](Stage &s) {
        return new CommandToolMeshGridChange<CommandToolMeshGrid::SubdivideY>(s.mMesh, ToolMesh::Linear);
    }) << false;
    QTest::newRow("colour") << MakeCommand([](Stage &s) {
        return new CommandColourChoose(s.mEditor, QColor(250, 250, 250, 200), QColor());
    }) << true;
    QTest::newRow("duplicate") << MakeCommand([](Stage &s) { return new CommandDuplicate(s.mBack, {s.mPolygon}); })
                               << true;
    QTest::newRow("end") << MakeCommand([](Stage &s) { return new CommandToolEnd(s.mEditor, s.mFront); }) << false;
    QTest::newRow("cancel") << MakeCommand([](Stage &s) { return new CommandToolCancel(s.mEditor, s.mFront); }) << true;
    QTest::newRow("layer add") << MakeCommand([](Stage &s) {
        return new CommandLayerAdd(s.mPanel, 0, 0, s.mPanel->nextId());
    }) << false;
    QTest::newRow("layer delete") << MakeCommand([](Stage &s) {
        return new CommandLayerDelete(s.mPanel, s.mBack, 0, 0, 1);
    }) << true;
    QTest::newRow("layer clear") << MakeCommand([](Stage &s) { return new CommandLayerClear(s.mFront); }) << true;
}

void TestUndoComposite::nextTickShowsTheEdit()
{
    QFETCH(MakeCommand, make);
    QFETCH(bool, visible);

    const QImage before = tick();
    QUndoStack &stack = *app()->undoStack();
    stack.push(make(mStage));
    const QImage done = tick();
    // This checks that the frame built from the edit alone equals a full redraw.
    QCOMPARE(done, fromScratch());
    if (visible)
        QVERIFY(done != before);

    stack.undo();
    const QImage undone = tick();
    QCOMPARE(undone, fromScratch());
    // Undo must give back the exact pixels from before the edit. Redo must give back those of the
    // first done.
    QCOMPARE(undone, before);

    stack.redo();
    const QImage redone = tick();
    QCOMPARE(redone, fromScratch());
    QCOMPARE(redone, done);
}

bool TestUndoComposite::backThumbnailGreenAt(const QPointF &point) const
{
    QTreeWidget *tree = mStage.mPanel->findChild<QTreeWidget *>(QStringLiteral("mTreeLayer"));
    QTreeWidgetItem *back = tree->topLevelItem(0);
    // The row is checked by name, so a reordered tree gives false rather than another layer's
    // colours.
    if (back->text(0) != QStringLiteral("Back"))
        return false;
    const QImage image = back->icon(0).pixmap(LayerWidget::ThumbnailSize).toImage();
    if (image.isNull())
        return false;
    // The point is a fraction of the picture: (0.3, 0.3) on a 64-pixel-wide icon is pixel int(0.3
    // × 63) = 18. Green must exceed red by more than 50, which the green polygon meets and the red
    // brush does not.
    const QColor colour = image.pixelColor(int(point.x() * (image.width() - 1)), int(point.y() * (image.height() - 1)));
    return colour.green() > colour.red() + 50;
}

void TestUndoComposite::thumbnailsFollowTheDrawing()
{
    // The comma expression ticks once before each check, since the thumbnail arrives over later
    // ticks. The polygon spans 0.1 to 0.5 on each axis, so (0.3, 0.3) is inside it and (0.3, 0.75)
    // is not.
    QTRY_VERIFY_WITH_TIMEOUT((tick(), backThumbnailGreenAt({0.3, 0.3})), 10000);

    QVERIFY(!backThumbnailGreenAt({0.3, 0.75}));

    // Moving by 0.45 down puts the square at y 0.55 to 0.95, so the two points swap.
    app()->undoStack()->push(new CommandToolMove(mStage.mPolygon, {0.0, 0.45}));
    QTRY_VERIFY_WITH_TIMEOUT((tick(), !backThumbnailGreenAt({0.3, 0.3}) && backThumbnailGreenAt({0.3, 0.75})), 10000);
}

void TestUndoComposite::thumbnailNeedsNoRedraw()
{
    QTRY_VERIFY_WITH_TIMEOUT((tick(), backThumbnailGreenAt({0.3, 0.3})), 10000);
    // A change the thumbnail has not seen, drawn by the next tick.
    app()->undoStack()->push(new CommandToolMove(mStage.mPolygon, {0.0, 0.45}));
    tick();
    // The buffer's version after the tick that drew the moved polygon. The thumbnail has not yet
    // taken that image.
    const quint64 drawn = mStage.mBack->buffer()->version();
    QVERIFY(!backThumbnailGreenAt({0.3, 0.75}));

    // The panel asks for the new image: the layer hands it out at the next
    // tick without drawing it again.
    mStage.mPanel->updateThumbnails();
    QVERIFY(!mStage.mBack->updateFlag());
    tick();
    QCOMPARE(mStage.mBack->buffer()->version(), drawn);
    QVERIFY(backThumbnailGreenAt({0.3, 0.75}));

    // Nothing changed since: nothing is asked for, read or drawn.
    mStage.mPanel->updateThumbnails();
    QVERIFY(!mStage.mBack->updateFlag());
    tick();
    QCOMPARE(mStage.mBack->buffer()->version(), drawn);
}

QUENWICK_TEST_MAIN_WITH(LayerPanelTestApp, TestUndoComposite)
#include "tst_undocomposite.moc"
