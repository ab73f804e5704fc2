/*
 * Tests how MainWindow's shape actions act on a LayerBase that is made fresh for each test and set
 * as the application's current layer. One window, made in initTestCase, serves all tests. init
 * resets the undo stack, the current layer, the selection and the editing flag so each test starts
 * alike, and cleanup clears the stack again. startShape stands in for the user drawing by pushing
 * a draw command straight onto the application's undo stack and enabling Done and Cancel. Each
 * test triggers a QAction found by object name and checks the command text on the stack, the
 * layer's tools and the editing state, often undoing to see the change reverse.
 */
#include "app/app.h"
#include "picture/layers/layerbase.h"
#include "picture/tools/shapecommands/commandtoolcreate.h"
#include "picture/tools/shapes/toolmesh.h"
#include "picture/tools/shapes/toolquad.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"

#include <QAction>

// The main window's part in editing shapes: Done, Cancel, Delete, Duplicate,
// colour choices and the mesh actions, each through its undoable command, on
// the current layer.
class TestMainWindowShapes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void doneFinishesAndUndoResumes();
    void cancelTakesTheShapeAndUndoBringsItBack();
    void deleteTakesTheSelectedShape_data();
    void deleteTakesTheSelectedShape();
    void duplicateCopiesTheSelectedShape();
    void colourChoicesMerge();
    void meshActions_data();
    void meshActions();

private:
    // Returns null if the window has no action with that name.
    QAction *action(const char *name) const;
    // A new shape drawn on the current layer, being edited.
    template<typename Command>
    QSharedPointer<Tool> startShape();

    // Lives across all tests and is deleted in cleanupTestCase.
    MainWindow *mWindow = nullptr;
    QSharedPointer<LayerBase> mLayer;
};

namespace {

QUndoStack &stack()
{
    return *App::instance()->undoStack();
}

QList<QSharedPointer<Tool>> toolsOf(const LayerBase &layer)
{
    QList<QSharedPointer<Tool>> list;
    layer.tools(list);
    return list;
}

} // namespace

void TestMainWindowShapes::initTestCase()
{
    mWindow = new MainWindow;
}

void TestMainWindowShapes::init()
{
    // Clearing first drops commands that refer to the previous test's layer before the new layer
    // replaces it.
    stack().clear();
    mLayer = QSharedPointer<LayerBase>::create();
    App::instance()->setCurrentLayer(mLayer);
    App::instance()->setSelectedShape(QSharedPointer<InterfaceTool>());
    mWindow->setEditing(false);
}

void TestMainWindowShapes::cleanup()
{
    stack().clear();
}

void TestMainWindowShapes::cleanupTestCase()
{
    delete mWindow;
}

QAction *TestMainWindowShapes::action(const char *name) const
{
    return mWindow->findChild<QAction *>(QLatin1String(name));
}

template<typename Command>
QSharedPointer<Tool> TestMainWindowShapes::startShape()
{
    // The shape is taken before the push, because push hands the command to the stack and runs it.
    auto *command = new Command(mLayer, mWindow->mainBrush());
    const QSharedPointer<Tool> shape = command->shape();
    stack().push(command);
    mWindow->setEditing(true);
    // Done and Cancel are enabled by hand, as they would be when drawing begins.
    action("actionToolDone")->setEnabled(true);
    action("actionToolCancel")->setEnabled(true);
    return shape;
}

void TestMainWindowShapes::doneFinishesAndUndoResumes()
{
    const QSharedPointer<Tool> shape = startShape<CommandToolQuadDraw>();
    action("actionToolDone")->trigger();
    // index() - 1 is the last command done, which Done pushed.
    QCOMPARE(stack().text(stack().index() - 1), QStringLiteral("Tool End"));
    QVERIFY(shape->isFinished());
    QVERIFY(!mWindow->editing());
    QVERIFY(!action("actionToolDone")->isEnabled());
    QVERIFY(!action("actionToolCancel")->isEnabled());
    // The finished shape keeps its colour when the brush changes.
    const QColor drawn = shape->brush().colour1();
    // A finished shape has a brush of its own, so changing the main brush leaves it alone.
    mWindow->mainBrush().setColor1(QColor(1, 2, 3));
    QCOMPARE(shape->brush().colour1(), drawn);

    stack().undo();
    QVERIFY(!shape->isFinished());
    QVERIFY(mWindow->editing());
    // After the undo, the shape is the layer's current tool again, and Done is enabled while
    // Cancel is not.
    QCOMPARE(mLayer->currentTool(), qSharedPointerCast<InterfaceTool>(shape));
    QVERIFY(action("actionToolDone")->isEnabled());
    QVERIFY(!action("actionToolCancel")->isEnabled());
    // Editing again, the shape follows the brush.
    mWindow->mainBrush().setColor1(QColor(4, 5, 6));
    QCOMPARE(shape->brush().colour1(), QColor(4, 5, 6));

    stack().redo();
    QVERIFY(shape->isFinished());
    QVERIFY(!mWindow->editing());
}

void TestMainWindowShapes::cancelTakesTheShapeAndUndoBringsItBack()
{
    const QSharedPointer<Tool> shape = startShape<CommandToolMeshStart>();
    action("actionToolCancel")->trigger();
    QCOMPARE(stack().text(stack().index() - 1), QStringLiteral("Tool Cancel"));
    // Cancel removes the shape from the layer.
    QVERIFY(toolsOf(*mLayer).isEmpty());
    QVERIFY(!mWindow->editing());

    stack().undo();
    QCOMPARE(toolsOf(*mLayer), QList<QSharedPointer<Tool>>{shape});
    QVERIFY(mWindow->editing());
    QVERIFY(action("actionToolDone")->isEnabled());
    QVERIFY(action("actionToolCancel")->isEnabled());

    // Without a shape being edited Cancel pushes nothing.
    mWindow->setEditing(false);
    const int count = stack().count();
    action("actionToolCancel")->trigger();
    QCOMPARE(stack().count(), count);
}

void TestMainWindowShapes::deleteTakesTheSelectedShape_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("text");

    // Without editing, Delete removes the selected shape; while editing, it cancels the shape
    // being edited.
    QTest::newRow("not editing") << false << "Tool Delete";
    QTest::newRow("while editing: cancels") << true << "Tool Cancel";
}

void TestMainWindowShapes::deleteTakesTheSelectedShape()
{
    QFETCH(bool, editing);
    QFETCH(QString, text);

    // below is added directly, not through the stack, and top is added through startShape, so the
    // layer holds below then top; the undo must restore that order.
    const QSharedPointer<Tool> below = QSharedPointer<ToolQuad>::create();
    below->finishEditing();
    mLayer->addTool(below);
    const QSharedPointer<Tool> top = startShape<CommandToolQuadDraw>();
    top->finishEditing();
    mWindow->setEditing(editing);
    App::instance()->setSelectedShape(editing ? top : below);

    mWindow->deleteTool();
    QCOMPARE(stack().text(stack().count() - 1), text);
    // One of the two shapes is gone in either row.
    QCOMPARE(toolsOf(*mLayer).size(), 1);
    stack().undo();
    QCOMPARE(toolsOf(*mLayer), (QList<QSharedPointer<Tool>>{below, top}));
}

void TestMainWindowShapes::duplicateCopiesTheSelectedShape()
{
    QAction *duplicate = action("actionDuplicate");
    duplicate->trigger();
    // With no selection, Duplicate pushes nothing.
    QCOMPARE(stack().count(), 0);

    const QSharedPointer<Tool> shape = QSharedPointer<ToolQuad>::create();
    shape->finishEditing();
    mLayer->addTool(shape);
    App::instance()->setSelectedShape(shape);
    duplicate->trigger();
    QCOMPARE(stack().text(0), QStringLiteral("Duplicate"));
    QCOMPARE(toolsOf(*mLayer).size(), 2);
    // The copy is added last and gets a UUID of its own.
    QVERIFY(toolsOf(*mLayer).last()->uuid() != shape->uuid());
}

void TestMainWindowShapes::colourChoicesMerge()
{
    mWindow->mainBrush().setColor1(QColor(10, 20, 30));
    // The three picks merge into one command named after the last colour. The setColor1 call
    // before them is not on the stack, so one undo returns to (10, 20, 30).
    for (const QColor &colour : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)})
        mWindow->colorPicked(colour);
    QCOMPARE(stack().count(), 1);
    QCOMPARE(stack().text(0), QStringLiteral("Colour: #0000ff"));
    QCOMPARE(mWindow->brush().colour1(), QColor(0, 0, 255));
    stack().undo();
    QCOMPARE(mWindow->brush().colour1(), QColor(10, 20, 30));
}

void TestMainWindowShapes::meshActions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("cubic");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("text");

    // From a 3 by 3 grid.
    QTest::newRow("x*2, cubic") << "actionMeshDivideX" << true << 5 << 3 << "Mesh Subdivide X";
    QTest::newRow("x*2, linear") << "actionMeshDivideX" << false << 5 << 3 << "Mesh Subdivide X";
    QTest::newRow("y*2") << "actionMeshDivideY" << true << 3 << 5 << "Mesh Subdivide Y";
    QTest::newRow("x/2") << "actionMeshMultiplyX" << true << 2 << 3 << "Mesh UnSubDivide X";
    QTest::newRow("y/2") << "actionMeshMultiplyY" << false << 3 << 2 << "Mesh UnSubDivide Y";
}

void TestMainWindowShapes::meshActions()
{
    QFETCH(QString, name);
    QFETCH(bool, cubic);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QString, text);

    const auto mesh = startShape<CommandToolMeshStart>().staticCast<ToolMesh>();
    // After the two linear subdivisions the mesh is 3 by 3, which the checks after the undo
    // expect.
    mesh->subdivideX(ToolMesh::Linear);
    mesh->subdivideY(ToolMesh::Linear);
    action("actionMeshDivideX")->setEnabled(true);
    action("actionMeshDivideY")->setEnabled(true);
    action("actionMeshMultiplyX")->setEnabled(true);
    action("actionMeshMultiplyY")->setEnabled(true);
    // This checked state chooses cubic or linear subdivision; Divide rows check the choice as the
    // first entry of the mesh's history.
    action("actionLinBez")->setChecked(cubic);

    action(qPrintable(name))->trigger();
    QCOMPARE(stack().text(stack().count() - 1), text);
    QCOMPARE(mesh->columns(), columns);
    QCOMPARE(mesh->rows(), rows);
    if (name.contains(QLatin1String("Divide")))
        QCOMPARE(mesh->history().first(), cubic ? ToolMesh::Cubic : ToolMesh::Linear);
    stack().undo();
    QCOMPARE(mesh->columns(), 3);
    QCOMPARE(mesh->rows(), 3);

    // A shape that is no mesh is left alone.
    startShape<CommandToolQuadDraw>();
    const int count = stack().count();
    action(qPrintable(name))->trigger();
    QCOMPARE(stack().count(), count);
}

QUENWICK_TEST_MAIN(TestMainWindowShapes)
#include "tst_mainwindowshapes.moc"
