/*
 * Drives PaintingModel through the application's event hubs and through direct slot calls, then
 * inspects the rows it builds. Each top-level row stands for one added layer and is a PaintingItem
 * holding the identities of the layer, its mask and, for shape rows, the shape. A layer row with a
 * mask gets Shapes and Mask children, and shapes added to the layer or its mask join that row
 * after those children. A new picture empties the model, and removal finds rows by layer identity.
 */
#include "app/app.h"
#include "app/events/eventlayer.h"
#include "app/events/eventpicture.h"
#include "app/events/eventtool.h"
#include "picture/layers/layer.h"
#include "picture/layers/paintingitem.h"
#include "picture/layers/paintingmodel.h"
#include "picture/tools/tool.h"
#include "testenvironment.h"

#include <QSettings>
#include <QTemporaryFile>

// The item model that follows the picture's layers on the event hubs.
class TestPaintingModel : public QObject
{
    Q_OBJECT

private slots:
    void itemCloneKeepsIdentitiesOnly();
    void newPictureEmptiesTheModel();
    void layersAddedAndRemoved();
    void shapesJoinTheirLayersRow();

private:
    // A layer with a mask, as after reading a picture's first pass.
    static QSharedPointer<Layer> layerWithMask();
    static PaintingItem *row(PaintingModel &model, int row);
    // The layer hub the model listens to, taken from the application instance.
    static EventLayer *layers() { return App::instance()->events()->layer(); }
};

// Only pass 0 runs, with just the identity keys, so the layer keeps its identity and gets a mask
// with a fresh identity and no shapes.
QSharedPointer<Layer> TestPaintingModel::layerWithMask()
{
    QSharedPointer<Layer> layer = QSharedPointer<Layer>::create();
    QTemporaryFile file;
    // Opened so the file exists and has a name for QSettings to use.
    file.open();
    QSettings settings(file.fileName(), QSettings::IniFormat);
    settings.setValue("uuid", layer->uuid());
    settings.setValue("mask/uuid", QUuid::createUuid());
    layer->loadSettings(&settings, 0);
    return layer;
}

PaintingItem *TestPaintingModel::row(PaintingModel &model, int row)
{
    QStandardItem *item = model.item(row);
    // Returns null for a missing row or one of another item type, so a check can wrap it in
    // QVERIFY.
    return item && item->type() == PaintingItem::Type ? static_cast<PaintingItem *>(item) : nullptr;
}

void TestPaintingModel::itemCloneKeepsIdentitiesOnly()
{
    PaintingItem item;
    QCOMPARE(item.type(), 124654);
    QVERIFY(item.mLayerUuid.isNull() && item.mMaskUuid.isNull() && item.mToolUuid.isNull());
    item.setText("L7");
    item.setData(3, Qt::UserRole);
    item.mLayerUuid = QUuid::createUuid();
    item.mMaskUuid = QUuid::createUuid();
    item.mToolUuid = QUuid::createUuid();
    // The clone copies the three identities but neither the text nor the user role data.
    QScopedPointer<QStandardItem> clone(item.clone());
    QCOMPARE(clone->type(), int(PaintingItem::Type));
    const PaintingItem *copy = static_cast<const PaintingItem *>(clone.data());
    QCOMPARE(copy->mLayerUuid, item.mLayerUuid);
    QCOMPARE(copy->mMaskUuid, item.mMaskUuid);
    QCOMPARE(copy->mToolUuid, item.mToolUuid);
    QVERIFY(copy->text().isEmpty());
    QVERIFY(!copy->data(Qt::UserRole).isValid());

    // New rows made by the model itself are painting items too.
    PaintingModel model;
    model.onNewPainting();
    model.insertRow(0);
    model.setData(model.index(0, 0), "row");
    QVERIFY(row(model, 0));
}

void TestPaintingModel::newPictureEmptiesTheModel()
{
    PaintingModel model;
    emit App::instance()->events()->picture()->newPicture();
    QCOMPARE(model.columnCount(), 1);
    // A single column headed Layer.
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Layer"));
    emit layers()->layerAdded(layerWithMask());
    QCOMPARE(model.rowCount(), 1);
    emit App::instance()->events()->picture()->newPicture();
    // The rows go but the header stays.
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Layer"));
}

void TestPaintingModel::layersAddedAndRemoved()
{
    PaintingModel model;
    emit App::instance()->events()->picture()->newPicture();
    const QSharedPointer<Layer> first = layerWithMask();
    const QSharedPointer<Layer> second = QSharedPointer<Layer>::create();
    const QSharedPointer<LayerBase> plainMask = QSharedPointer<LayerBase>::create();
    const QSharedPointer<Layer> third = layerWithMask();
    for (const QSharedPointer<InterfaceLayer> &layer :
         QList<QSharedPointer<InterfaceLayer>>{first, second, plainMask, third})
        emit layers()->layerAdded(layer);

    QCOMPARE(model.rowCount(), 4);
    // Names follow the order of addition, one per row.
    const QStringList texts{"L0", "L1", "L2", "L3"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(model.item(i)->text(), texts.at(i));
    QCOMPARE(row(model, 0)->mLayerUuid, first->uuid());
    QCOMPARE(row(model, 0)->mMaskUuid, first->mask()->uuid());
    // A layer without a mask yet has no mask identity.
    QCOMPARE(row(model, 1)->mLayerUuid, second->uuid());
    QVERIFY(row(model, 1)->mMaskUuid.isNull());
    // A layer with a mask gets two children, Shapes then Mask.
    QCOMPARE(model.item(0)->rowCount(), 2);
    QCOMPARE(model.item(0)->child(0)->text(), QString("Shapes"));
    QCOMPARE(model.item(0)->child(1)->text(), QString("Mask"));
    // A plain mask layer: its own identity as the mask, no children.
    QVERIFY(row(model, 2)->mLayerUuid.isNull());
    QCOMPARE(row(model, 2)->mMaskUuid, plainMask->uuid());
    QCOMPARE(model.item(2)->rowCount(), 0);

    emit layers()->layerRemoved(second);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.item(1)->text(), QString("L2"));
    emit layers()->layerAdded(QSharedPointer<Layer>::create());
    // After L1 is removed there are three rows, so the new layer is named L3 again. Names come
    // from the row count at the time of adding, not from a counter.
    QCOMPARE(model.item(3)->text(), QString("L3"));
    // Removal goes by layer identity, so the row of a plain mask stays.
    emit layers()->layerRemoved(plainMask);
    QCOMPARE(model.rowCount(), 4);
    // A null layer matches no row and removes nothing.
    emit layers()->layerRemoved(QSharedPointer<InterfaceLayer>());
    emit layers()->layerRemoved(first);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(row(model, 0)->mMaskUuid, plainMask->uuid());
}

void TestPaintingModel::shapesJoinTheirLayersRow()
{
    PaintingModel model;
    emit App::instance()->events()->picture()->newPicture();
    const QSharedPointer<Layer> first = layerWithMask();
    const QSharedPointer<Layer> second = layerWithMask();
    emit layers()->layerAdded(first);
    emit layers()->layerAdded(second);

    EventTool *tools = App::instance()->events()->tool();
    const QSharedPointer<Tool> own = QSharedPointer<Tool>::create();
    const QSharedPointer<Tool> masking = QSharedPointer<Tool>::create();
    // The layer's own shape and its mask's shape add rows. A shape of a layer with no row and a
    // shape of no layer add none.
    emit tools->toolAdded(second, own);
    emit tools->toolAdded(second->mask(), masking);
    emit tools->toolAdded(QSharedPointer<Layer>::create(), QSharedPointer<Tool>::create());
    emit tools->toolAdded(QSharedPointer<InterfaceLayer>(), QSharedPointer<Tool>::create());

    QCOMPARE(model.item(0)->rowCount(), 2);
    QStandardItem *secondRow = model.item(1);
    // The two fixed children plus one row per shape, in the order the shapes were added.
    QCOMPARE(secondRow->rowCount(), 4);
    const PaintingItem *ownRow = static_cast<PaintingItem *>(secondRow->child(2));
    QCOMPARE(ownRow->mToolUuid, own->uuid());
    QCOMPARE(ownRow->mLayerUuid, second->uuid());
    // A shape of the layer carries the layer's identity and no mask identity. A shape of the mask
    // carries the reverse.
    QVERIFY(ownRow->mMaskUuid.isNull());
    const PaintingItem *maskRow = static_cast<PaintingItem *>(secondRow->child(3));
    QCOMPARE(maskRow->mToolUuid, masking->uuid());
    QCOMPARE(maskRow->mMaskUuid, second->mask()->uuid());
    QVERIFY(maskRow->mLayerUuid.isNull());

    // The hub's removal signal is not followed; the slot removes the row.
    emit tools->toolRemoved(second, own);
    QCOMPARE(secondRow->rowCount(), 4);
    model.toolRemoved(second, own);
    // The row is found by shape identity, and the mask's shape moves up to index 2.
    QCOMPARE(secondRow->rowCount(), 3);
    QCOMPARE(static_cast<PaintingItem *>(secondRow->child(2))->mToolUuid, masking->uuid());
    model.toolRemoved(second->mask(), masking);
    QCOMPARE(secondRow->rowCount(), 2);
}

QUENWICK_TEST_MAIN(TestPaintingModel)
#include "tst_paintingmodel.moc"
