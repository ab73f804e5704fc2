/*
 * Tests the layer-tree blend-mode delegate and the shared list of mode names it offers. The list's
 * order must match the LayerMode values, because the editor is a frameless combo box whose item
 * index is used directly as the mode. setEditorData picks the item whose text the model holds, and
 * setModelData writes the name back and emits blendModeChange with the index and mode. In a tree
 * view, that signal reaches onBlendModeChange, which uses mLayers to find the layer to change.
 * initTestCase must fill the name list before the editor tests run.
 */
#include "app/app.h"
#include "picture/layers/layer.h"
#include "picture/layers/layerblendmodedelegate.h"
#include "picture/layers/layermode.h"
#include "testenvironment.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <QTreeView>

// The blend-mode editor of the layer tree and the mode names it offers.
class TestLayerBlendModeDelegate : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the layer panel: sets the mode of the layer whose
    // identity the edited row holds.
    void onBlendModeChange(const QModelIndex &index, int mode)
    {
        // The signal carries the column 1 index, so the layer identity is read from its column 0
        // sibling; for example, editing row 1 column 1 under "top 0" reads the identity of "child
        // 0.1".
        const QUuid uuid = index.siblingAtColumn(0).data(Qt::UserRole).toUuid();
        // An unknown identity gives a null pointer from value(), so nothing changes.
        if (QSharedPointer<Layer> layer = mLayers.value(uuid))
            layer->setLayerMode(LayerMode(mode));
    }

private slots:
    void initTestCase();
    void namesInValueOrder();
    void editorOffersTheSharedNames();
    void editorShowsAndWritesTheMode();
    void editChangesExactlyTheEditedLayer_data();
    void editChangesExactlyTheEditedLayer();

private:
    // Layers keyed by identity; each data row of editChangesExactlyTheEditedLayer clears and
    // refills this hash.
    QHash<QUuid, QSharedPointer<Layer>> mLayers;
};

void TestLayerBlendModeDelegate::initTestCase()
{
    // Fills the assignable shared list from layerModeNames only when it is still empty; the editor
    // tests compare combo items against layerModeNames and depend on this.
    if (LayerBlendModeDelegate::blendModeNames().isEmpty())
        LayerBlendModeDelegate::blendModeNames() = layerModeNames();
}

void TestLayerBlendModeDelegate::namesInValueOrder()
{
    // A name's position equals its enum value, for example "Colour Dodge" at 15 and "Phoenix" at
    // 24, the last of 25.
    const QStringList expected{"Blend",        "Replace",     "Lighten",      "Darken",       "Multiply",
                               "Average",      "Add",         "Subtract",     "Difference",   "Negation",
                               "Exclusion",    "Screen",      "Overlay",      "Soft Light",   "Hard Light",
                               "Colour Dodge", "Colour Burn", "Linear Dodge", "Linear Light", "Vivid Light",
                               "Pin Light",    "Hard Mix",    "Reflect",      "Glow",         "Phoenix"};
    QCOMPARE(layerModeNames(), expected);
    QCOMPARE(int(LayerModeCount), 25);
    QCOMPARE(int(LayerModeColourDodge), 15);
    QCOMPARE(int(LayerModePhoenix), 24);
}

void TestLayerBlendModeDelegate::editorOffersTheSharedNames()
{
    LayerBlendModeDelegate delegate;
    QWidget parent;
    // Even with an empty option and an invalid index, the editor must offer every name.
    QScopedPointer<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), QModelIndex()));
    QComboBox *combo = qobject_cast<QComboBox *>(editor.data());
    QVERIFY(combo);
    QCOMPARE(combo->parentWidget(), &parent);
    QVERIFY(!combo->hasFrame());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
        // Items carry text only, so the combo index itself is the mode value.
        QVERIFY(!combo->itemData(i).isValid());
    }
    QCOMPARE(items, layerModeNames());

    QStyleOptionViewItem option;
    option.rect = QRect(3, 4, 120, 20);
    // The geometry must equal the option rect exactly, here (3, 4, 120, 20), with no margin.
    delegate.updateEditorGeometry(combo, option, QModelIndex());
    QCOMPARE(combo->geometry(), option.rect);
}

void TestLayerBlendModeDelegate::editorShowsAndWritesTheMode()
{
    QStandardItemModel model(1, 2);
    model.setData(model.index(0, 1), "Screen");
    LayerBlendModeDelegate delegate;
    QSignalSpy changes(&delegate, &LayerBlendModeDelegate::blendModeChange);
    QWidget parent;
    QWidget *editor = delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 1));
    QComboBox *combo = qobject_cast<QComboBox *>(editor);
    delegate.setEditorData(editor, model.index(0, 1));
    // The text "Screen" maps to the combo index equal to LayerModeScreen, which is 11.
    QCOMPARE(combo->currentIndex(), int(LayerModeScreen));

    combo->setCurrentIndex(LayerModeGlow);
    // Writes "Glow" into the model and emits one blendModeChange with this index and
    // LayerModeGlow.
    delegate.setModelData(editor, &model, model.index(0, 1));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("Glow"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>(), model.index(0, 1));
    QCOMPARE(changes.at(0).at(1).toInt(), int(LayerModeGlow));
}

void TestLayerBlendModeDelegate::editChangesExactlyTheEditedLayer_data()
{
    // Row numbers from the top level down; for example, {1, 0, 0} is "top 1", then its row 0
    // "child 1.0", then that item's row 0.
    QTest::addColumn<QList<int>>("path");
    QTest::addColumn<QString>("layer");
    QTest::newRow("top level, first row") << QList<int>{0} << "top 0";
    QTest::newRow("top level, second row") << QList<int>{1} << "top 1";
    QTest::newRow("nested, second row") << QList<int>{0, 1} << "child 0.1";
    QTest::newRow("nested twice, first row") << QList<int>{1, 0, 0} << "grandchild 1.0.0";
}

// Each row of the tree holds its layer's identity in column 0 and its mode in
// column 1; only the layer of the edited item changes, even where a nested
// item sits in the same row as a top-level one.
void TestLayerBlendModeDelegate::editChangesExactlyTheEditedLayer()
{
    QFETCH(QList<int>, path);
    QFETCH(QString, layer);

    QStandardItemModel model;
    QHash<QString, QSharedPointer<Layer>> byName;
    mLayers.clear();
    // Each call makes a new layer and records it in both hashes. It returns a row of the name
    // item, holding the identity in Qt::UserRole, and a "Blend" mode item.
    const auto row = [&](const QString &name) {
        QSharedPointer<Layer> layer = QSharedPointer<Layer>::create();
        layer->setObjectName(name);
        mLayers.insert(layer->uuid(), layer);
        byName.insert(name, layer);
        QStandardItem *item = new QStandardItem(name);
        item->setData(layer->uuid(), Qt::UserRole);
        return QList<QStandardItem *>{item, new QStandardItem("Blend")};
    };
    QList<QStandardItem *> top0 = row("top 0");
    QList<QStandardItem *> top1 = row("top 1");
    top0.first()->appendRow(row("child 0.0"));
    top0.first()->appendRow(row("child 0.1"));
    QList<QStandardItem *> child10 = row("child 1.0");
    child10.first()->appendRow(row("grandchild 1.0.0"));
    top1.first()->appendRow(child10);
    model.appendRow(top0);
    model.appendRow(top1);

    QTreeView view;
    view.setModel(&model);
    view.expandAll();
    LayerBlendModeDelegate delegate;
    view.setItemDelegateForColumn(1, &delegate);
    connect(&delegate, &LayerBlendModeDelegate::blendModeChange, this, &TestLayerBlendModeDelegate::onBlendModeChange);
    view.show();

    QModelIndex index;
    // Walks down from the invalid root index along the path.
    for (int i : path)
        index = model.index(i, 0, index);
    // Moves to the column with the delegate; the sibling keeps the same parent, so a nested row 0
    // stays distinct from top-level row 0.
    index = index.siblingAtColumn(1);
    view.setCurrentIndex(index);
    view.edit(index);
    QComboBox *combo = view.findChild<QComboBox *>();
    QVERIFY(combo);
    combo->setCurrentIndex(LayerModeMultiply);
    // commitData makes the view call setModelData, whose blendModeChange reaches
    // onBlendModeChange.
    emit delegate.commitData(combo);

    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        QCOMPARE(it.value()->layerMode(), it.key() == layer ? LayerModeMultiply : LayerModeBlend);
    QCOMPARE(model.data(index).toString(), QString("Multiply"));
}

QUENWICK_TEST_MAIN(TestLayerBlendModeDelegate)
#include "tst_layerblendmodedelegate.moc"
