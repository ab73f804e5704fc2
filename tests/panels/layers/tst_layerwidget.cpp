/*
 * Tests the layer panel through its tree widget, buttons and controls, the commands it pushes onto
 * the application's undo stack, syncLayerTree, and pictureSave and pictureLoad in INI and stream
 * form. Each test gets a fresh panel and root layer from init, and cleanup tears them down.
 * Results are compared as tree lines and per-layer text lines, so state before and after a step
 * can be checked in one comparison. The panel is registered with the application as mPanel, which
 * lets look-ups by uuid reach it. Damaged-input rows check two things: the panel keeps or drops
 * exactly the expected rows, and the load stays under a time bound.
 */
#include "app/app.h"
#include "layerpaneltestapp.h"
#include "panels/layers/layerwidget.h"
#include "picture/layers/layer.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/tool.h"
#include "testenvironment.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>

namespace {

// The cast holds because the test main at the end of the file creates a LayerPanelTestApp.
LayerPanelTestApp *app()
{
    return static_cast<LayerPanelTestApp *>(App::instance());
}

// The tool is made by class name through LayerBase::createTool and cast to ToolPolygon. The
// corners are added clockwise from the top left, and the shape is rebuilt and finished, so it goes
// onto a layer as a settled shape.
QSharedPointer<Tool> polygon(const QRectF &rect)
{
    QSharedPointer<ToolPolygon> shape = LayerBase::createTool(QStringLiteral("ToolPolygon")).objectCast<ToolPolygon>();
    for (const QPointF &corner : {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()})
        shape->addPoint(corner);
    shape->rebuild();
    shape->finishEditing();
    return shape;
}

int shapeCount(const QSharedPointer<Layer> &layer)
{
    QList<QSharedPointer<Tool>> shapes;
    layer->tools(shapes);
    return shapes.size();
}

// One line per layer: name, uuid, opacity, mode as a number, crossfade speed, shape count, and the
// mask's uuid or "none". Two pictures that give the same lines hold the same layer settings.
QString layerText(const QSharedPointer<Layer> &layer)
{
    return QStringLiteral("%1 %2 %3 %4 %5 shapes %6 mask %7")
        .arg(layer->objectName())
        .arg(layer->uuid().toString())
        .arg(layer->opacity())
        .arg(int(layer->layerMode()))
        .arg(layer->crossfade().speed())
        .arg(shapeCount(layer))
        .arg(layer->mask() ? layer->mask()->uuid().toString() : QStringLiteral("none"));
}

} // namespace

// The layer panel: its tree and controls, the undoable commands, the per-tick
// synchronisation into the layers, and the layer tree in picture files.
class TestLayerWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void freshPicture();
    void addUndoRedo();
    void deleteAndUndo();
    void clearAndUndo();
    void checkBoxAndControlPath();
    void selectionSetsControls();
    void modeFromTheColumnEditorOfANestedRow();
    void syncNestsAndOrders();
    void findsLayersAndMasks();
    void settingsRoundTrip();
    void handWrittenSettings();
    void settingsWithoutTree();
    void damagedSettings_data();
    void damagedSettings();
    void streamRoundTrip();
    void damagedStream_data();
    void damagedStream();

private:
    QStringList tree() const;
    QTreeWidget *treeWidget() const { return mPanel->findChild<QTreeWidget *>("mTreeLayer"); }
    template<typename T>
    T *control(const char *name) const
    {
        return mPanel->findChild<T *>(QString::fromLatin1(name));
    }
    // Ids 1 "Back" (Add, opacity 0.5, two shapes), 2 "Group" (unchecked) holding
    // 3 "Inner" (Multiply, crossfade speed 0.9) and 4 "Other"; Inner selected.
    void buildNestedPicture();
    QStringList layerTexts() const;

    // Created in init and deleted in cleanup, so no test sees another test's layers.
    LayerWidget *mPanel = nullptr;
    // The root that syncLayerTree attaches the panel's layers to. It is rebuilt in init.
    QSharedPointer<Layer> mRoot;
};

void TestLayerWidget::init()
{
    // The panel is registered with the application so that the application's findLayer answers
    // through this panel.
    mPanel = new LayerWidget();
    app()->mPanel = mPanel;
    mRoot.reset(new Layer());
    mRoot->setObjectName("layers");
    // The stack is cleared so that the first undo in a test reaches only that test's own commands.
    app()->undoStack()->clear();
}

void TestLayerWidget::cleanup()
{
    // The stack is emptied and the panel unregistered before the panel is deleted. Layer commands
    // are built with the panel pointer, and findLayer returns an empty pointer once mPanel is
    // null.
    app()->undoStack()->clear();
    app()->mPanel = nullptr;
    delete mPanel;
    mRoot.reset();
}

QStringList TestLayerWidget::tree() const
{
    return layerTreeLines(*mPanel);
}

QStringList TestLayerWidget::layerTexts() const
{
    QStringList texts;
    // The texts follow the order of layerIds, so a comparison also checks which ids exist.
    for (int id : mPanel->layerIds())
        texts << layerText(mPanel->layer(id));
    return texts;
}

void TestLayerWidget::buildNestedPicture()
{
    // The parent is an id, with 0 meaning the top level, and the index is the row among the
    // siblings.
    auto add = [this](const QString &name, int id, int parent, int index) {
        QSharedPointer<Layer> layer(new Layer());
        layer->setObjectName(name);
        mPanel->addLayer(layer, id, parent, index);
        return layer;
    };
    const QSharedPointer<Layer> back = add("Back", 1, 0, 0);
    const QSharedPointer<Layer> group = add("Group", 2, 0, 1);
    add("Inner", 3, 2, 0);
    add("Other", 4, 2, 1);
    back->addTool(polygon(QRectF(0, 0, 1, 1)));
    back->addTool(polygon(QRectF(0.2, 0.2, 0.5, 0.5)));
    back->setOpacity(0.5);
    // Setting the mode on the layer does not change the tree, so the mode column text is set to
    // match by hand.
    back->setLayerMode(LayerModeAdd);
    treeWidget()->topLevelItem(0)->setText(1, "Add");
    // Unchecking the group's box makes the group disabled once it is synced, as syncNestsAndOrders
    // checks.
    treeWidget()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    mPanel->layer(3)->setLayerMode(LayerModeMultiply);
    mPanel->layer(3)->setSpeed(0.9);
    treeWidget()->topLevelItem(1)->child(0)->setText(1, "Multiply");
    treeWidget()->setCurrentItem(treeWidget()->topLevelItem(1)->child(0));
    // Syncing attaches every layer under mRoot with its parent and index taken from the tree.
    mPanel->syncLayerTree(mRoot);
}

void TestLayerWidget::freshPicture()
{
    mPanel->newPainting();
    // A tree line "0 Layer 1 1 2 Blend" reads as: depth 0, name "Layer 1", id 1, check state 2
    // (Qt::Checked), mode Blend.
    QCOMPARE(tree(), QStringList{"0 Layer 1 1 2 Blend"});
    const QSharedPointer<Layer> first = mPanel->layer(1);
    QCOMPARE(app()->currentLayer(), first.staticCast<InterfaceLayer>());
    QVERIFY(first->isEnabled());
    QCOMPARE(first->opacity(), 1.0);
    QCOMPARE(first->layerMode(), LayerModeBlend);
    // With only one layer, both the delete button and the application's delete action are
    // disabled.
    QVERIFY(!control<QPushButton>("mButtonDelete")->isEnabled());
    QVERIFY(!app()->deleteLayerAction()->isEnabled());

    control<QPushButton>("mButtonAdd")->click();
    // The new layer gets the next id, 2, and is placed in the top row. It also becomes the current
    // layer, which enables deleting.
    QCOMPARE(tree(), (QStringList{"0 Layer 2 2 2 Blend", "0 Layer 1 1 2 Blend"}));
    QCOMPARE(app()->currentLayer(), mPanel->layer(2).staticCast<InterfaceLayer>());
    QVERIFY(control<QPushButton>("mButtonDelete")->isEnabled());
    QVERIFY(app()->deleteLayerAction()->isEnabled());
}

void TestLayerWidget::addUndoRedo()
{
    mPanel->newPainting();
    // layerAdded goes through the undo stack, so undo and redo below act on it.
    mPanel->layerAdded();
    mPanel->syncLayerTree(mRoot);
    const QSharedPointer<Layer> added = mPanel->layer(2);
    QCOMPARE(mRoot->childLayers().size(), 2);
    app()->undoStack()->undo();
    QCOMPARE(tree(), QStringList{"0 Layer 1 1 2 Blend"});
    // Undo detaches the layer from its parent without waiting for a sync. Redo puts the same
    // object back under id 2, not a copy of it.
    QVERIFY(!added->parentLayer());
    QCOMPARE(mRoot->childLayers().size(), 1);
    app()->undoStack()->redo();
    QCOMPARE(mPanel->layer(2), added);
    QCOMPARE(tree(), (QStringList{"0 Layer 2 2 2 Blend", "0 Layer 1 1 2 Blend"}));
}

void TestLayerWidget::deleteAndUndo()
{
    mPanel->newPainting();
    mPanel->layerAdded();
    mPanel->layerAdded();
    mPanel->syncLayerTree(mRoot);
    // The middle row, with a shape.
    treeWidget()->setCurrentItem(treeWidget()->topLevelItem(1));
    const QSharedPointer<Layer> middle = mPanel->layer(2);
    middle->addTool(polygon(QRectF(0, 0, 1, 1)));
    // layerRemoved deletes the current row, here layer 2, and keeps the layer object together with
    // its shape for undo.
    mPanel->layerRemoved();
    mPanel->syncLayerTree(mRoot);
    QCOMPARE(tree(), (QStringList{"0 Layer 3 3 2 Blend", "0 Layer 1 1 2 Blend"}));
    QVERIFY(!mRoot->childLayers().contains(middle));
    app()->undoStack()->undo();
    // After undo the restored layer is back in the panel, but it reaches mRoot only through this
    // sync.
    mPanel->syncLayerTree(mRoot);
    QCOMPARE(tree(), (QStringList{"0 Layer 3 3 2 Blend", "0 Layer 2 2 2 Blend", "0 Layer 1 1 2 Blend"}));
    QCOMPARE(mPanel->layer(2), middle);
    QCOMPARE(shapeCount(middle), 1);
    QVERIFY(mRoot->childLayers().contains(middle));
}

void TestLayerWidget::clearAndUndo()
{
    mPanel->newPainting();
    const QSharedPointer<Layer> layer = mPanel->layer(1);
    layer->addTool(polygon(QRectF(0, 0, 1, 1)));
    layer->addTool(polygon(QRectF(0, 0, 0.5, 0.5)));
    // Clear removes every shape in one undoable step and asks for a redraw. endRedraw resets that
    // request.
    control<QPushButton>("mButtonClear")->click();
    QCOMPARE(shapeCount(layer), 0);
    QVERIFY(app()->forceRedraw());
    app()->endRedraw();
    app()->undoStack()->undo();
    QCOMPARE(shapeCount(layer), 2);
}

void TestLayerWidget::checkBoxAndControlPath()
{
    mPanel->newPainting();
    const QSharedPointer<Layer> layer = mPanel->layer(1);
    QTreeWidgetItem *item = treeWidget()->topLevelItem(0);
    // A check box change reaches the layer at once, with no sync. The other direction, from a
    // control value to the tree, needs the sync below.
    item->setCheckState(0, Qt::Unchecked);
    QVERIFY(!layer->isEnabled());
    item->setCheckState(0, Qt::Checked);
    QVERIFY(layer->isEnabled());
    // A control value switches the layer; the next tick shows it in the tree.
    layer->control(QString(), "enabled", QVariantList{false});
    mPanel->syncLayerTree(mRoot);
    QCOMPARE(item->checkState(0), Qt::Unchecked);
    // Editing the text in column 0 renames the layer.
    item->setText(0, "Renamed");
    QCOMPARE(layer->objectName(), QString("Renamed"));
}

void TestLayerWidget::selectionSetsControls()
{
    mPanel->newPainting();
    mPanel->layerAdded();
    mPanel->layer(1)->setOpacity(0.5);
    mPanel->layer(1)->setLayerMode(LayerModeScreen);
    // Selecting the bottom row makes layer 1 current, and its settings fill the controls. Opacity
    // 0.5 × 255 = 127.5 shows as 127, and the slider value is written back, so the opacity becomes
    // 127/255.
    treeWidget()->setCurrentItem(treeWidget()->topLevelItem(1));
    QCOMPARE(control<QSlider>("mOpacity")->value(), 127);
    QCOMPARE(mPanel->layer(1)->opacity(), 127 / 255.0);
    QCOMPARE(control<QComboBox>("mLayerBlendMode")->currentText(), QString("Screen"));
    // The combo box index equals the mode's value. Changing it sets the layer's mode and the row's
    // mode text together.
    control<QComboBox>("mLayerBlendMode")->setCurrentIndex(LayerModeDarken);
    QCOMPARE(mPanel->layer(1)->layerMode(), LayerModeDarken);
    QCOMPARE(treeWidget()->topLevelItem(1)->text(1), QString("Darken"));
    // The slider runs in 255ths: 51 / 255 = 0.2.
    control<QSlider>("mOpacity")->setValue(51);
    QCOMPARE(mPanel->layer(1)->opacity(), 0.2);
}

void TestLayerWidget::modeFromTheColumnEditorOfANestedRow()
{
    buildNestedPicture();
    QTreeWidgetItem *other = treeWidget()->topLevelItem(1)->child(1);
    // This is row 1, column 1 under the parent at row 1, which is the mode cell of "Other". The
    // top-level row 1 is "Group", so resolving the row number alone would pick the wrong layer.
    const QModelIndex index = treeWidget()->model()->index(1, 1, treeWidget()->model()->index(1, 0));
    QCOMPARE(index.data().toString(), other->text(1));
    mPanel->blendModeChange(index, LayerModeOverlay);
    QCOMPARE(mPanel->layer(4)->layerMode(), LayerModeOverlay);
    // The top-level row with the same row number keeps its mode.
    QCOMPARE(mPanel->layer(2)->layerMode(), LayerModeBlend);
    QCOMPARE(mPanel->layer(1)->layerMode(), LayerModeAdd);
}

void TestLayerWidget::syncNestsAndOrders()
{
    buildNestedPicture();
    const QSharedPointer<Layer> group = mPanel->layer(2);
    // childLayers lists siblings in the reverse of the tree rows: Group is row 1 and Back is row
    // 0, but Group comes first. layerIndex equals the row.
    QCOMPARE(mRoot->childLayers(), (QList<QSharedPointer<Layer>>{group, mPanel->layer(1)}));
    QCOMPARE(group->childLayers(), (QList<QSharedPointer<Layer>>{mPanel->layer(4), mPanel->layer(3)}));
    QCOMPARE(mPanel->layer(3)->layerIndex(), 0);
    QVERIFY(!group->isEnabled());
    // A row dragged to the top: its index follows on the next tick.
    QTreeWidgetItem *moved = treeWidget()->takeTopLevelItem(1);
    treeWidget()->insertTopLevelItem(0, moved);
    // The pending redraw is cleared here, so the forceRedraw check below can only come from the
    // reparenting.
    app()->endRedraw();
    mPanel->syncLayerTree(mRoot);
    QCOMPARE(group->layerIndex(), 0);
    QCOMPARE(mPanel->layer(1)->layerIndex(), 1);
    // A nested row moved to the top level changes parent and asks for a redraw.
    treeWidget()->addTopLevelItem(moved->takeChild(0));
    mPanel->syncLayerTree(mRoot);
    QCOMPARE(mPanel->layer(3)->parentLayer(), mRoot.staticCast<InterfaceLayer>());
    QCOMPARE(group->childLayers(), QList<QSharedPointer<Layer>>{mPanel->layer(4)});
    QVERIFY(app()->forceRedraw());
    app()->endRedraw();
}

void TestLayerWidget::findsLayersAndMasks()
{
    buildNestedPicture();
    // The settings are written to a file path under a temporary folder and are only used to call
    // saveSettings.
    QSettings settings(QTemporaryDir().filePath("x.ini"), QSettings::IniFormat);
    // Saving gives a layer that was never drawn the mask it would get.
    mPanel->layer(4)->saveSettings(&settings);
    const QSharedPointer<InterfaceLayer> mask = mPanel->layer(4)->mask();
    QVERIFY(mask);
    QCOMPARE(mPanel->findLayer(mask->uuid()), mask);
    QCOMPARE(mPanel->findLayer(mPanel->layer(3)->uuid()), mPanel->layer(3).staticCast<InterfaceLayer>());
    // Neither a uuid that no layer has nor the null uuid finds a layer.
    QVERIFY(!mPanel->findLayer(QUuid::createUuid()));
    QVERIFY(!mPanel->findLayer(QUuid()));
}

void TestLayerWidget::settingsRoundTrip()
{
    buildNestedPicture();
    QTemporaryDir folder;
    {
        QSettings settings(folder.filePath("picture.ini"), QSettings::IniFormat);
        mPanel->pictureSave(&settings);
    }
    // Saving gives the layers that were never drawn the masks they would get.
    const QStringList savedTree = tree();
    const QStringList savedLayers = layerTexts();
    // Into a panel that holds a picture of its own.
    cleanup();
    init();
    mPanel->newPainting();
    app()->undoStack()->clear();
    QSettings settings(folder.filePath("picture.ini"), QSettings::IniFormat);
    // The load runs in four phases, always 0 to 3 in order, as the program does for every loaded
    // settings file.
    for (int phase = 0; phase < 4; ++phase)
        mPanel->pictureLoad(&settings, phase);
    QCOMPARE(tree(), savedTree);
    QCOMPARE(layerTexts(), savedLayers);
    // The next id comes back as it was when the picture was saved.
    QCOMPARE(mPanel->nextId(), 4);
    QCOMPARE(app()->currentLayer(), mPanel->layer(3).staticCast<InterfaceLayer>());
    mPanel->syncLayerTree(mRoot);
    QCOMPARE(mPanel->layer(3)->parentLayer(), mPanel->layer(2).staticCast<InterfaceLayer>());
    QVERIFY(!mPanel->layer(2)->isEnabled());
    QCOMPARE(mPanel->layer(1)->opacity(), 0.5);
    // Loading changes nothing on the undo stack.
    QCOMPARE(app()->undoStack()->count(), 0);
}

void TestLayerWidget::handWrittenSettings()
{
    QTemporaryDir folder;
    QFile file(folder.filePath("tree.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The mode numbers give the mode texts: 6 is Add, 4 is Multiply, 0 is Blend. The [layers]
    // entries are matched to rows by id. The entry with id 9 has no row, and layer 3 has no entry,
    // so it keeps opacity 1.0.
    file.write("[layer-tree]\n"
               "id=7\n"
               "selected=4\n"
               "child\\size=2\n"
               "child\\1\\name=Back\n"
               "child\\1\\id=1\n"
               "child\\1\\parent=0\n"
               "child\\1\\index=0\n"
               "child\\1\\check=2\n"
               "child\\1\\mode=6\n"
               "child\\2\\name=Group\n"
               "child\\2\\id=3\n"
               "child\\2\\parent=0\n"
               "child\\2\\index=1\n"
               "child\\2\\check=0\n"
               "child\\2\\mode=0\n"
               "child\\2\\child\\size=1\n"
               "child\\2\\child\\1\\name=Inner\n"
               "child\\2\\child\\1\\id=4\n"
               "child\\2\\child\\1\\parent=3\n"
               "child\\2\\child\\1\\index=0\n"
               "child\\2\\child\\1\\check=2\n"
               "child\\2\\child\\1\\mode=4\n"
               "\n"
               "[layers]\n"
               "size=3\n"
               "1\\id=1\n"
               "1\\opacity=0.25\n"
               "1\\uuid={0a1b2c3d-0000-4000-8000-000000000001}\n"
               "2\\id=4\n"
               "2\\speed=0.5\n"
               "2\\uuid={0a1b2c3d-0000-4000-8000-000000000004}\n"
               "3\\id=9\n"
               "3\\opacity=0.75\n");
    file.close();
    QSettings settings(file.fileName(), QSettings::IniFormat);
    for (int phase = 0; phase < 4; ++phase)
        mPanel->pictureLoad(&settings, phase);
    QCOMPARE(tree(), (QStringList{"0 Back 1 2 Add", "0 Group 3 0 Blend", "1 Inner 4 2 Multiply"}));
    // The next id is taken from the file's id key, 7, not worked out from the rows.
    QCOMPARE(mPanel->nextId(), 7);
    QCOMPARE(mPanel->layer(1)->opacity(), 0.25);
    QCOMPARE(mPanel->layer(1)->uuid(), QUuid("{0a1b2c3d-0000-4000-8000-000000000001}"));
    QCOMPARE(mPanel->layer(4)->crossfade().speed(), 0.5);
    QCOMPARE(mPanel->layer(3)->opacity(), 1.0);
    QVERIFY(!mPanel->layer(3)->isEnabled());
    // The selected key, 4, makes Inner the current layer.
    QCOMPARE(app()->currentLayer(), mPanel->layer(4).staticCast<InterfaceLayer>());
}

void TestLayerWidget::settingsWithoutTree()
{
    mPanel->newPainting();
    QTemporaryDir folder;
    QSettings settings(folder.filePath("empty.ini"), QSettings::IniFormat);
    // The file has a key but no layer-tree group. Loading it still clears the picture from
    // newPainting, leaving no rows and no current layer.
    settings.setValue("qnk/version", 1);
    for (int phase = 0; phase < 4; ++phase)
        mPanel->pictureLoad(&settings, phase);
    QVERIFY(tree().isEmpty());
    QVERIFY(!app()->currentLayer());
}

void TestLayerWidget::damagedSettings_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");
    // No check key is given, so the row comes out checked (2) by default.
    const QByteArray one = "child\\1\\name=One\nchild\\1\\id=1\n";
    // The list claims two billion elements but holds one. The loader reads only the element that
    // exists, and the five-second bound in damagedSettings shows it does not step through the
    // claimed count.
    QTest::newRow("list far longer than its elements")
        << QByteArray("[layer-tree]\nchild\\size=2000000000\n" + one) << QStringList{"0 One 1 2 Blend"};
    // The second row reuses id 1, so it is dropped and the first row stays.
    QTest::newRow("repeated id") << QByteArray("[layer-tree]\nchild\\size=2\n" + one
                                               + "child\\2\\name=Again\nchild\\2\\id=1\n")
                                 << QStringList{"0 One 1 2 Blend"};
    // A row whose id is not a number is dropped, which leaves the tree empty.
    QTest::newRow("id that is no number")
        << QByteArray("[layer-tree]\nchild\\size=1\nchild\\1\\name=X\nchild\\1\\id=abc\n") << QStringList{};
    // A mode past the known range falls back to Blend.
    QTest::newRow("mode out of range") << QByteArray(
        "[layer-tree]\nchild\\size=1\nchild\\1\\name=M\nchild\\1\\id=2\nchild\\1\\mode=99\n")
                                       << QStringList{"0 M 2 2 Blend"};
    // A parent id that no earlier row had puts the row at the top level.
    QTest::newRow("parent not read before")
        << QByteArray("[layer-tree]\nchild\\size=1\nchild\\1\\name=Orphan\nchild\\1\\id=2\nchild\\1\\parent=8\n")
        << QStringList{"0 Orphan 2 2 Blend"};
    // Nesting far deeper than any picture: read to the limit only.
    QByteArray deep = "[layer-tree]\n";
    QByteArray prefix;
    QStringList levels;
    // Each level d has id d+1 and parent d, so level 0 has parent 0 and sits at the top level.
    // Only levels below LayerWidget::MaximumDepth are expected in the tree.
    for (int depth = 0; depth < 40; ++depth) {
        deep += prefix + "child\\size=1\n" + prefix + "child\\1\\name=L\n" + prefix + "child\\1\\id="
            + QByteArray::number(depth + 1) + "\n" + prefix + "child\\1\\parent=" + QByteArray::number(depth) + "\n";
        prefix += "child\\1\\";
        if (depth < LayerWidget::MaximumDepth)
            levels << QStringLiteral("%1 L %2 2 Blend").arg(depth).arg(depth + 1);
    }
    QTest::newRow("nested too deep") << deep << levels;
}

void TestLayerWidget::damagedSettings()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    QTemporaryDir folder;
    QFile file(folder.filePath("damaged.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QSettings settings(file.fileName(), QSettings::IniFormat);
    QElapsedTimer timer;
    timer.start();
    for (int phase = 0; phase < 4; ++phase)
        mPanel->pictureLoad(&settings, phase);
    // Every damaged file must load within five seconds.
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(tree(), expected);
}

void TestLayerWidget::streamRoundTrip()
{
    buildNestedPicture();
    const QStringList savedTree = tree();
    const QStringList savedLayers = layerTexts();
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Both sides use the same stream version, and pictureLoad expects the stream set to it.
        out.setVersion(QDataStream::Qt_4_7);
        mPanel->pictureSave(&out);
    }
    // The record starts with its id and version.
    QCOMPARE(bytes.left(8), QByteArray("LYRS\0\0\0\x64", 8));
    cleanup();
    init();
    mPanel->newPainting();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_7);
    // The caller reads the record's id before pictureLoad, as the program does when it picks the
    // reader for a record.
    quint32 id = 0;
    in >> id;
    QCOMPARE(id, mPanel->id());
    mPanel->pictureLoad(&in);
    // A good status and an empty stream show that the reader consumed the whole record and nothing
    // more.
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(tree(), savedTree);
    QCOMPARE(layerTexts(), savedLayers);
    QCOMPARE(app()->currentLayer(), mPanel->layer(3).staticCast<InterfaceLayer>());
}

void TestLayerWidget::damagedStream_data()
{
    QTest::addColumn<QByteArray>("record");
    // A valid record of the nested picture, after its id.
    QByteArray valid;
    {
        LayerWidget source;
        // The source panel is registered while it saves, so look-ups during the save go to it. It
        // is unregistered before it goes out of scope.
        app()->mPanel = &source;
        QSharedPointer<Layer> layer(new Layer());
        layer->setObjectName("Only");
        source.addLayer(layer, 1, 0, 0);
        QDataStream out(&valid, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_7);
        source.pictureSave(&out);
        app()->mPanel = nullptr;
    }
    // The id is dropped because damagedStream hands the record straight to pictureLoad.
    valid = valid.mid(4);
    // The first four bytes after the id are replaced with another version value.
    QTest::newRow("unknown version") << QByteArray("\0\0\0\x65", 4) + valid.mid(4);
    QTest::newRow("cut short") << valid.left(valid.size() - 10);
    QTest::newRow("header only") << valid.left(12);
    // The four bytes at offset 12 are set to the largest signed 32-bit value, the count named in
    // the row.
    QByteArray huge = valid.left(12) + QByteArray("\x7f\xff\xff\xff", 4) + valid.mid(16);
    QTest::newRow("huge node count") << huge;
    QByteArray foreign = valid;
    // The layer record's magic, after the node list's count, name and numbers.
    const int magic = foreign.indexOf("LAYR");
    QVERIFY(magic > 0);
    foreign[magic] = 'X';
    QTest::newRow("layer record of another kind") << foreign;
    QByteArray deep = valid.left(12);
    // The node bytes are repeated 40 times, each after a count of one, which builds nesting deeper
    // than the reader allows.
    for (int depth = 0; depth < 40; ++depth)
        deep += QByteArray("\0\0\0\x01", 4) + valid.mid(16, valid.size() - 20);
    QTest::newRow("nested too deep") << deep;
}

void TestLayerWidget::damagedStream()
{
    QFETCH(QByteArray, record);
    // The damaged record is loaded over the nested picture. Every row expects that picture to be
    // left unchanged.
    buildNestedPicture();
    const QStringList before = tree();
    const QStringList layersBefore = layerTexts();
    QDataStream in(record);
    in.setVersion(QDataStream::Qt_4_7);
    QElapsedTimer timer;
    timer.start();
    mPanel->pictureLoad(&in);
    QVERIFY(timer.elapsed() < 5000);
    QCOMPARE(tree(), before);
    QCOMPARE(layerTexts(), layersBefore);
}

QUENWICK_TEST_MAIN_WITH(LayerPanelTestApp, TestLayerWidget)
#include "tst_layerwidget.moc"
