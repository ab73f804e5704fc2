/*
 * Pushes each shape command onto the application's undo stack and checks its effect on layers,
 * shapes and a fake main window. The checks cover push, undo, redo and the command leaving the
 * stack. init empties the stack and lifts its limit before every test, so no command carries over
 * or merges across tests. Merging is tested twice: colour choices merge into one entry unless the
 * stack was marked clean in between, and moves merge only within one press counted by
 * App::beginPress. Creation, delete, cancel, end and duplicate commands are checked for where they
 * put shapes in the layer and what they ask of the editor.
 */
#include "app/app.h"
#include "picture/layers/layerbase.h"
#include "picture/tools/shapecommands/commandcolourchoose.h"
#include "picture/tools/shapecommands/commandduplicate.h"
#include "picture/tools/shapecommands/commandtoolcancel.h"
#include "picture/tools/shapecommands/commandtoolcreate.h"
#include "picture/tools/shapecommands/commandtooldelete.h"
#include "picture/tools/shapecommands/commandtoolend.h"
#include "picture/tools/shapecommands/commandtoolmove.h"
#include "picture/tools/shapes/toolbezier.h"
#include "picture/tools/shapes/toolbrush.h"
#include "picture/tools/shapes/toolfsq.h"
#include "picture/tools/shapes/toolline.h"
#include "picture/tools/shapes/toolmesh.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/shapes/toolquad.h"
#include "picture/tools/shapes/tooltristrip.h"
#include "picture/tools/tooleditor.h"
#include "shapes/layershapes.h"
#include "testenvironment.h"

#include <functional>

// The shape commands on the application's real undo stack.
class TestShapeCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void coloursMerge_data();
    void coloursMerge();
    void colourAfterCleanStateStartsAnew();
    void movesMergeWithinOnePress_data();
    void movesMergeWithinOnePress();
    void creation_data();
    void creation();
    void creationUndoRemovesItsOwnShape();
    void undoLimitClearsCanUndo();
    void deleteUndoRestoresPlace_data();
    void deleteUndoRestoresPlace();
    void cancelTakesTheEditedShape_data();
    void cancelTakesTheEditedShape();
    void endFinishesThroughTheEditor();
    void duplicateAddsTheSameCopies();
};

namespace {

// The main window as the commands see it, counting what they ask of it.
class FakeEditor : public ToolEditor
{
public:
    // Returns the fake's own brush, so tests can set and read the colours the commands change.
    Brush &mainBrush() override { return mBrush; }
    void showColour(const QColor &colour, const QColor &base) override
    {
        mShown = colour;
        mBase = base;
    }
    QColor colourBase() const override { return mBase; }
    // Counts calls, so tests can see when a command asks the editor to end editing.
    void escapeEvent2() override { ++mEscapes; }
    // Counts calls, so tests can see when undoing a cancel asks the editor to resume.
    void resumeCancelledEditing() override { ++mResumes; }

    Brush mBrush;
    QColor mShown;
    QColor mBase;
    int mEscapes = 0;
    int mResumes = 0;
};

// A finished quad, as a read picture holds it.
QSharedPointer<Tool> finishedShape()
{
    auto shape = QSharedPointer<ToolQuad>::create();
    // Finished, so the shape behaves as a finished shape does rather than as one still being
    // drawn.
    shape->finishEditing();
    return shape;
}

using Creator = std::function<CommandToolCreate *(QSharedPointer<LayerBase>, const Brush &)>;

} // namespace

// Registered so table rows can carry a factory function through QFETCH.
Q_DECLARE_METATYPE(Creator)

void TestShapeCommands::init()
{
    // QUndoStack only accepts a new undo limit while it is empty, so clearing must come first; a
    // limit of 0 means no limit.
    undoStack().clear();
    undoStack().setUndoLimit(0);
}

void TestShapeCommands::coloursMerge_data()
{
    QTest::addColumn<QList<QColor>>("colours");

    QTest::newRow("one") << QList<QColor>{QColor(255, 0, 0)};
    QTest::newRow("three") << QList<QColor>{QColor(255, 0, 0), QColor(0, 128, 0), QColor(18, 52, 86)};
    // After merging, the single entry still holds the colour before the first choice, so undo
    // returns to (1, 2, 3) and not to black.
    QTest::newRow("back to the first") << QList<QColor>{QColor(10, 20, 30), QColor(0, 0, 0), QColor(10, 20, 30)};
}

void TestShapeCommands::coloursMerge()
{
    QFETCH(QList<QColor>, colours);

    FakeEditor editor;
    const QColor before(1, 2, 3);
    editor.mBrush.setColor1(before);
    const QColor baseBefore(4, 5, 6);
    editor.mBase = baseBefore;
    // Each choice is made the harmony base, as a memory swatch makes it.
    for (const QColor &colour : colours)
        undoStack().push(new CommandColourChoose(&editor, colour, colour));

    QCOMPARE(undoStack().count(), 1);
    // All three rows must collapse into one entry with this id, whatever the number of choices.
    QCOMPARE(undoStack().command(0)->id(), 8001);
    QCOMPARE(undoStack().text(0), QStringLiteral("Colour: ") + colours.last().name());
    QCOMPARE(editor.mBrush.colour1(), colours.last());
    QCOMPARE(editor.mShown, colours.last());
    QCOMPARE(editor.mBase, colours.last());

    const qint64 stamped = editor.mBrush.lastUpdate();
    // The wait gives the undo time to stamp a later lastUpdate than the redo's.
    QTest::qWait(2);
    undoStack().undo();
    QCOMPARE(editor.mBrush.colour1(), before);
    QCOMPARE(editor.mShown, before);
    QCOMPARE(editor.mBase, baseBefore);
    QVERIFY(editor.mBrush.lastUpdate() > stamped);
    undoStack().redo();
    QCOMPARE(editor.mBrush.colour1(), colours.last());
    QCOMPARE(editor.mShown, colours.last());
    QCOMPARE(editor.mBase, colours.last());
}

void TestShapeCommands::colourAfterCleanStateStartsAnew()
{
    FakeEditor editor;
    undoStack().push(new CommandColourChoose(&editor, Qt::red, Qt::red));
    undoStack().setClean();
    // Marking the stack clean between the two pushes keeps them as separate entries.
    undoStack().push(new CommandColourChoose(&editor, Qt::blue, Qt::blue));
    QCOMPARE(undoStack().count(), 2);
    QCOMPARE(undoStack().text(1), QStringLiteral("Colour: #0000ff"));
}

void TestShapeCommands::movesMergeWithinOnePress_data()
{
    QTest::addColumn<QList<int>>("presses");
    QTest::addColumn<int>("entries");

    // One offset of (1/8, 1/16) per sample, with the press each sample belongs to.
    QTest::newRow("one drag") << QList<int>{0, 0, 0, 0} << 1;
    QTest::newRow("two drags") << QList<int>{0, 0, 1, 1, 1} << 2;
    QTest::newRow("a press for every sample") << QList<int>{0, 1, 2} << 3;
}

void TestShapeCommands::movesMergeWithinOnePress()
{
    QFETCH(QList<int>, presses);
    QFETCH(int, entries);

    const QSharedPointer<Tool> shape = finishedShape();
    const QPointF offset(0.125, 0.0625);
    // No press is numbered -1, so the first sample always begins a press.
    int current = -1;
    for (int press : presses) {
        if (press != current)
            App::instance()->beginPress();
        current = press;
        undoStack().push(new CommandToolMove(shape, offset));
    }
    QCOMPARE(undoStack().count(), entries);
    QCOMPARE(undoStack().text(0), QStringLiteral("Tool Move"));
    QCOMPARE(undoStack().command(0)->id(), 334558);
    // Every sample adds the offset; "two drags" has five samples, giving (0.625, 0.3125).
    QCOMPARE(shape->transform(), QTransform::fromTranslate(0.125 * presses.size(), 0.0625 * presses.size()));

    // Undoing the last entry moves the shape back by the sum of its samples.
    const int last = presses.count(presses.last());
    undoStack().undo();
    const int left = presses.size() - last;
    QCOMPARE(shape->transform(), QTransform::fromTranslate(0.125 * left, 0.0625 * left));
    while (undoStack().canUndo())
        undoStack().undo();
    QCOMPARE(shape->transform(), QTransform());
}

void TestShapeCommands::creation_data()
{
    // Each row builds one creation command from a layer and a brush, with the shape class and undo
    // text it must produce.
    QTest::addColumn<Creator>("create");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");

    QTest::newRow("quad") << Creator([](QSharedPointer<LayerBase> l, const Brush &b) {
        return new CommandToolQuadDraw(l, b);
    }) << "ToolQuad"
                          << "Quad Draw";
    QTest::newRow("polygon") << Creator([](QSharedPointer<LayerBase> l, const Brush &b) {
        return new CommandToolPolygonStart(l, b);
    }) << "ToolPolygon"
                             << "Polygon Start";
    QTest::newRow("mesh") << Creator([](QSharedPointer<LayerBase> l, const Brush &b) {
        return new CommandToolMeshStart(l, b);
    }) << "ToolMesh"
                          << "Mesh Start";
    QTest::newRow("full-screen quad") << Creator([](QSharedPointer<LayerBase> l, const Brush &b) {
        return new CommandToolFSQ(l, b);
    }) << "ToolFSQ"
                                      << "FSQ Added";
    QTest::newRow("brush stroke") << Creator([](QSharedPointer<LayerBase> l, const Brush &b) {
        return new CommandToolBrushDraw(l, b, QSharedDataPointer<StrokeSettings>(new StrokeSettings));
    }) << "ToolBrush"
                                  << "Brush Draw";
    QTest::newRow("roller") << Creator([](QSharedPointer<LayerBase> l, const Brush &b) {
        return new CommandToolTriStripDraw(l, b, QSharedDataPointer<StrokeSettings>(new StrokeSettings));
    }) << "ToolTriStrip"
                            << "Roller Draw";
    QTest::newRow("bezier") << Creator([](QSharedPointer<LayerBase> l, const Brush &b) {
        return new CommandToolBezierStart(l, b);
    }) << "ToolBezier"
                            << "Bezier Start";
    QTest::newRow("line") << Creator([](QSharedPointer<LayerBase> l, const Brush &b) {
        // The factory returns null unless the created line carries the given type and width, and
        // that fails QVERIFY(command) in creation.
        auto *command = new CommandToolLineStart(l, b, ToolLine::Loop, 12.5);
        // The line is built with the main window's type and width.
        const auto line = command->createdShape();
        return line->lineWidth() == 12.5 && line->name() == QStringLiteral("Loop") ? command : nullptr;
    }) << "ToolLine"
                          << "Line Start";
}

void TestShapeCommands::creation()
{
    QFETCH(Creator, create);
    QFETCH(QString, className);
    QFETCH(QString, text);

    auto layer = QSharedPointer<LayerBase>::create();
    // A finished shape already in the layer shows that the new shape goes on top and the older one
    // stays below.
    const QSharedPointer<Tool> below = finishedShape();
    layer->addTool(below);
    Brush brush;
    CommandToolCreate *command = create(layer, brush);
    QVERIFY(command);
    const QSharedPointer<Tool> shape = command->shape();
    QCOMPARE(shape->metaObject()->className(), qPrintable(className));
    QVERIFY(shape->canUndo());
    QVERIFY(!shape->isFinished());

    undoStack().push(command);
    QCOMPARE(undoStack().text(0), text);
    QCOMPARE(toolsOf(*layer), (QList<QSharedPointer<Tool>>{below, shape}));
    QCOMPARE(layer->currentTool(), qSharedPointerCast<InterfaceTool>(shape));
    // Until it is finished the shape follows the main brush.
    brush.setColor1(QColor(12, 34, 56));
    QCOMPARE(shape->brush().colour1(), QColor(12, 34, 56));

    undoStack().undo();
    QCOMPARE(toolsOf(*layer), QList<QSharedPointer<Tool>>{below});
    // The command is still on the stack after undo, so the shape stays undoable.
    QVERIFY(shape->canUndo());
    undoStack().redo();
    QCOMPARE(toolsOf(*layer), (QList<QSharedPointer<Tool>>{below, shape}));

    // Leaving the stack, the command lets the layer settle its shape.
    undoStack().clear();
    QVERIFY(!shape->canUndo());
    QCOMPARE(toolsOf(*layer).last(), shape);
}

void TestShapeCommands::creationUndoRemovesItsOwnShape()
{
    auto layer = QSharedPointer<LayerBase>::create();
    const QSharedPointer<Tool> older = finishedShape();
    layer->addTool(older);
    auto *create = new CommandToolQuadDraw(layer, Brush());
    const QSharedPointer<Tool> drawn = create->shape();
    undoStack().push(create);
    drawn->finishEditing();

    // The older shape deleted and put back, then raised above the new one.
    undoStack().push(new CommandToolDelete(layer, older));
    undoStack().undo();
    QCOMPARE(toolsOf(*layer), (QList<QSharedPointer<Tool>>{older, drawn}));
    // The older shape is raised so that the new shape is no longer on top; the next undo must
    // still remove the shape it drew.
    layer->moveToolToTop(older);
    QCOMPARE(toolsOf(*layer), (QList<QSharedPointer<Tool>>{drawn, older}));

    undoStack().undo();
    QCOMPARE(toolsOf(*layer), QList<QSharedPointer<Tool>>{older});
    undoStack().redo();
    QCOMPARE(toolsOf(*layer), (QList<QSharedPointer<Tool>>{older, drawn}));
}

void TestShapeCommands::undoLimitClearsCanUndo()
{
    // With a limit of 2, the third push drops the oldest command. Its shape loses canUndo but
    // stays in the layer, as the final comparison shows.
    undoStack().setUndoLimit(2);
    auto layer = QSharedPointer<LayerBase>::create();
    QList<QSharedPointer<Tool>> shapes;
    for (int i = 0; i < 3; ++i) {
        auto *command = new CommandToolMeshStart(layer, Brush());
        shapes << command->shape();
        undoStack().push(command);
    }
    QCOMPARE(undoStack().count(), 2);
    QVERIFY(!shapes.at(0)->canUndo());
    QVERIFY(shapes.at(1)->canUndo());
    QVERIFY(shapes.at(2)->canUndo());
    QCOMPARE(toolsOf(*layer), shapes);
}

void TestShapeCommands::deleteUndoRestoresPlace_data()
{
    QTest::addColumn<int>("index");

    QTest::newRow("bottom") << 0;
    QTest::newRow("middle") << 1;
    QTest::newRow("top") << 2;
}

void TestShapeCommands::deleteUndoRestoresPlace()
{
    QFETCH(int, index);

    auto layer = QSharedPointer<LayerBase>::create();
    const QList<QSharedPointer<Tool>> shapes{finishedShape(), finishedShape(), finishedShape()};
    for (const QSharedPointer<Tool> &shape : shapes)
        layer->addTool(shape);

    // The row index picks which of three shapes is deleted; undo must put it back at that same
    // index.
    undoStack().push(new CommandToolDelete(layer, shapes.at(index)));
    QCOMPARE(undoStack().text(0), QStringLiteral("Tool Delete"));
    QList<QSharedPointer<Tool>> left = shapes;
    left.removeAt(index);
    QCOMPARE(toolsOf(*layer), left);
    undoStack().undo();
    QCOMPARE(toolsOf(*layer), shapes);
    undoStack().redo();
    QCOMPARE(toolsOf(*layer), left);
}

void TestShapeCommands::cancelTakesTheEditedShape_data()
{
    QTest::addColumn<bool>("reopened");

    QTest::newRow("a new shape") << false;
    QTest::newRow("an older shape reopened for editing") << true;
}

void TestShapeCommands::cancelTakesTheEditedShape()
{
    QFETCH(bool, reopened);

    FakeEditor editor;
    auto layer = QSharedPointer<LayerBase>::create();
    const QSharedPointer<Tool> first = finishedShape();
    const QSharedPointer<Tool> second = finishedShape();
    layer->addTool(first);
    layer->addTool(second);
    QSharedPointer<Tool> edited;
    // Both routes leave a current shape in the layer: a finished shape reopened through editTool,
    // or a new polygon pushed by its start command.
    if (reopened) {
        edited = first;
        layer->editTool(first);
    } else {
        auto *create = new CommandToolPolygonStart(layer, editor.mBrush);
        edited = create->shape();
        undoStack().push(create);
    }
    const QList<QSharedPointer<Tool>> before = toolsOf(*layer);

    undoStack().push(new CommandToolCancel(&editor, layer));
    QCOMPARE(undoStack().text(undoStack().count() - 1), QStringLiteral("Tool Cancel"));
    QVERIFY(!toolsOf(*layer).contains(edited));
    QCOMPARE(toolsOf(*layer).size(), before.size() - 1);
    // Cancelling does not ask the editor to resume; only undoing the cancel does.
    QCOMPARE(editor.mResumes, 0);

    undoStack().undo();
    QCOMPARE(toolsOf(*layer), before);
    // The undo makes the cancelled shape current again in the layer.
    QCOMPARE(layer->currentTool(), qSharedPointerCast<InterfaceTool>(edited));
    QCOMPARE(editor.mResumes, 1);
    undoStack().redo();
    QVERIFY(!toolsOf(*layer).contains(edited));
}

void TestShapeCommands::endFinishesThroughTheEditor()
{
    FakeEditor editor;
    auto layer = QSharedPointer<LayerBase>::create();
    undoStack().push(new CommandToolMeshStart(layer, editor.mBrush));
    // Pushing runs the command's redo, which asks the editor to end editing once.
    undoStack().push(new CommandToolEnd(&editor, layer));
    QCOMPARE(undoStack().text(1), QStringLiteral("Tool End"));
    QCOMPARE(editor.mEscapes, 1);
    // Without a main window the undo asks nobody to resume.
    undoStack().undo();
    undoStack().redo();
    // The undo added no call, so the count rises only through the redo.
    QCOMPARE(editor.mEscapes, 2);

    // Without a current shape, redo still leaves the ending to the editor; undo resumes nothing.
    auto empty = QSharedPointer<LayerBase>::create();
    undoStack().push(new CommandToolEnd(&editor, empty));
    undoStack().undo();
    // Pushing made the third call; the undo that follows adds none.
    QCOMPARE(editor.mEscapes, 3);
}

void TestShapeCommands::duplicateAddsTheSameCopies()
{
    auto layer = QSharedPointer<LayerBase>::create();
    const QSharedPointer<Tool> source = finishedShape();
    source->translate(QPointF(0.25, 0));
    layer->addTool(source);
    // A null entry sits next to the real source; one copy comes out, so the null entry adds none.
    const QList<QSharedPointer<InterfaceTool>> sources{source, QSharedPointer<InterfaceTool>()};

    auto *command = new CommandDuplicate(layer, sources);
    undoStack().push(command);
    QCOMPARE(undoStack().text(0), QStringLiteral("Duplicate"));
    QCOMPARE(command->copies().size(), 1);
    const QSharedPointer<InterfaceTool> copy = command->copies().first();
    const QUuid uuid = copy->uuid();
    // The copy gets its own uuid but keeps the source's translation of (0.25, 0), and it is
    // finished.
    QVERIFY(uuid != source->uuid());
    QCOMPARE(toolsOf(*layer).size(), 2);
    QCOMPARE(toolsOf(*layer).last()->uuid(), uuid);
    QCOMPARE(toolsOf(*layer).last()->transform(), source->transform());
    QVERIFY(toolsOf(*layer).last()->isFinished());

    undoStack().undo();
    QCOMPARE(toolsOf(*layer), QList<QSharedPointer<Tool>>{source});
    undoStack().redo();
    QCOMPARE(command->copies().size(), 1);
    // Redo puts back the same copy object with the same uuid instead of making a new copy.
    QCOMPARE(command->copies().first(), copy);
    QCOMPARE(toolsOf(*layer).last()->uuid(), uuid);
}

QUENWICK_TEST_MAIN(TestShapeCommands)
#include "tst_shapecommands.moc"
