/*
 * Keeps a tree of the picture's layers in step with the application's picture, layer and tool
 * events. A new picture empties the tree. Each added layer gets a top-level row, and a tree layer
 * also gets fixed Shapes and Mask children. Each added shape hangs below the row whose layer or
 * mask identity matches. The maps hold shared pointers to the announced layers, masks and shapes
 * by identity, keeping them alive while listed; removal drops both the rows and the map entries.
 */
#include "paintingmodel.h"

#include "app/app.h"
#include "app/events/eventlayer.h"
#include "app/events/eventpicture.h"
#include "app/events/eventtool.h"
#include "interfaces/interfacetool.h"
#include "picture/layers/layer.h"
#include "picture/layers/paintingitem.h"

PaintingModel::PaintingModel(QObject *parent)
    : QStandardItemModel(parent)
{
    // Items the model creates on demand are clones of this prototype, so they too are
    // PaintingItems.
    setItemPrototype(new PaintingItem);
    InterfaceEvents *events = App::instance()->events();
    connect(events->picture(), &EventPicture::newPicture, this, &PaintingModel::onNewPainting);
    connect(events->layer(), &EventLayer::layerAdded, this, &PaintingModel::layerAdded);
    connect(events->layer(), &EventLayer::layerRemoved, this, &PaintingModel::layerRemoved);
    connect(events->tool(), &EventTool::toolAdded, this, &PaintingModel::toolAdded);
}

void PaintingModel::onNewPainting()
{
    // QStandardItemModel::clear also drops the header labels, which is why they are set again.
    clear();
    mLayers.clear();
    mMasks.clear();
    mTools.clear();
    setHorizontalHeaderLabels({tr("Layer")});
}

void PaintingModel::layerAdded(QSharedPointer<InterfaceLayer> layer)
{
    PaintingItem *item = new PaintingItem;
    // A Layer records its own identity and its mask's, while any other LayerBase is taken as a
    // bare mask whose row matches by mask identity only. A layer of neither kind gets a row with
    // null identities that no lookup can find.
    const QSharedPointer<Layer> treeLayer = layer.dynamicCast<Layer>();
    if (treeLayer) {
        item->mLayerUuid = treeLayer->uuid();
        const QSharedPointer<InterfaceLayer> mask = treeLayer->mask();
        if (mask) {
            item->mMaskUuid = mask->uuid();
            mMasks.insert(mask->uuid(), mask);
        }
        mLayers.insert(treeLayer->uuid(), layer);
    } else if (layer.dynamicCast<LayerBase>()) {
        item->mMaskUuid = layer->uuid();
        mMasks.insert(layer->uuid(), layer);
    }
    // The name comes from the row count before appending, so the first layer is L0.
    item->setText(QStringLiteral("L%1").arg(rowCount()));
    appendRow(item);
    if (treeLayer) {
        PaintingItem *shapes = new PaintingItem;
        shapes->setText(tr("Shapes"));
        PaintingItem *mask = new PaintingItem;
        mask->setText(tr("Mask"));
        item->appendRow(shapes);
        item->appendRow(mask);
    }
}

void PaintingModel::layerRemoved(QSharedPointer<InterfaceLayer> layer)
{
    if (!layer)
        return;
    const QUuid uuid = layer->uuid();
    // Walking upwards keeps the rows still to be checked at their indexes when one is removed.
    for (int row = rowCount() - 1; row >= 0; --row) {
        const PaintingItem *item = paintingItem(row);
        if (item && item->mLayerUuid == uuid)
            removeRow(row);
    }
    mLayers.remove(uuid);
    mMasks.remove(uuid);
    // The mask of a removed Layer leaves the map too, since it was inserted under its own
    // identity.
    const QSharedPointer<Layer> treeLayer = layer.dynamicCast<Layer>();
    if (treeLayer && treeLayer->mask())
        mMasks.remove(treeLayer->mask()->uuid());
}

// A shape row sits below its layer's row and records the identity through
// which the row was found: the layer's for its own shapes, the mask's for
// the mask's shapes.
void PaintingModel::toolAdded(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> tool)
{
    if (!layer || !tool)
        return;
    PaintingItem *row = layerRow(layer->uuid());
    if (!row)
        return;
    PaintingItem *item = new PaintingItem;
    if (row->mLayerUuid == layer->uuid())
        item->mLayerUuid = layer->uuid();
    else
        item->mMaskUuid = layer->uuid();
    item->mToolUuid = tool->uuid();
    item->setText(tool->name());
    // The shape row goes straight under the layer's row, beside the Shapes and Mask rows rather
    // than inside them.
    row->appendRow(item);
    mTools.insert(tool->uuid(), tool);
}

void PaintingModel::toolRemoved(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> tool)
{
    if (!layer || !tool)
        return;
    PaintingItem *row = layerRow(layer->uuid());
    if (row) {
        // Walking downwards keeps unchecked children in place as rows go. Only PaintingItem
        // children are compared, and every child carrying the shape's identity is removed.
        for (int i = row->rowCount() - 1; i >= 0; --i) {
            const QStandardItem *child = row->child(i);
            if (child->type() == PaintingItem::Type
                && static_cast<const PaintingItem *>(child)->mToolUuid == tool->uuid())
                row->removeRow(i);
        }
    }
    // The map entry goes even when no row was found.
    mTools.remove(tool->uuid());
}

PaintingItem *PaintingModel::paintingItem(int row) const
{
    QStandardItem *item = this->item(row);
    // Null for an empty row or for an item of another type.
    return item && item->type() == PaintingItem::Type ? static_cast<PaintingItem *>(item) : nullptr;
}

PaintingItem *PaintingModel::layerRow(const QUuid &uuid) const
{
    // A null identity would match every row that stands for no layer or no mask, so it finds
    // nothing.
    if (uuid.isNull())
        return nullptr;
    for (int row = 0; row < rowCount(); ++row) {
        PaintingItem *item = paintingItem(row);
        // The first matching row from the top wins when identities repeat.
        if (item && (item->mLayerUuid == uuid || item->mMaskUuid == uuid))
            return item;
    }
    return nullptr;
}
