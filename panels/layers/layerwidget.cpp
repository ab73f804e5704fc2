/*
 * Keeps the picture's layers in a QTreeWidget, each row tied to its layer by an id in the item's
 * user data and by mLayers, which maps that id to the item and the layer. Add and delete go
 * through undo commands whose redo and undo call back addLayer and removeLayer. syncLayerTree
 * copies the tree's nesting and order into the layers. A timer asks changed layers for thumbnails,
 * which arrive in layerThumbnail. Two file forms are written and read: an INI form of nested
 * settings arrays, and a binary record whose nodes are read whole before the current layers are
 * cleared.
 */
#include "layerwidget.h"
#include "ui_layerwidget.h"

#include "app/app.h"
#include "app/events/eventlayer.h"
#include "app/files/boundedreader.h"
#include "app/files/settingsarray.h"
#include "commandlayeradd.h"
#include "commandlayerclear.h"
#include "commandlayerdelete.h"
#include "picture/layers/layer.h"
#include "picture/layers/layerblendmodedelegate.h"
#include "picture/layers/layermode.h"
#include "picture/render/layerbuffer.h"

#include <QAction>
#include <QDataStream>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>

namespace {

// This is the only version the stream form of pictureLoad reads; any other version makes it return
// with the layers unchanged.
const quint32 StreamVersion = 100;
// The "LAYR" magic that starts a layer record inside a node.
const quint32 LayerRecordMagic = 0x4C415952;
// The least one node of the stream record takes: an empty name, five numbers,
// the shortest layer record and an empty child list.
const qint64 MinimumNodeSize = 4 + 5 * 4 + 60 + 4;

// This is the application's layer event object, through which the panel announces its tree
// changes.
EventLayer *layerEvents()
{
    return App::instance()->events()->layer();
}

// Turns a mode from a file or a layer into a valid index of the mode combo box; for example, -1
// and LayerModeCount both become LayerModeBlend.
int modeInRange(int mode)
{
    return mode >= 0 && mode < LayerModeCount ? mode : LayerModeBlend;
}

} // namespace

LayerWidget::LayerWidget(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::LayerWidget)
{
    // The delegate's name list is returned by reference and is filled only while it is empty. The
    // combo box takes the same names, so a combo index equals the LayerMode value.
    QStringList &names = LayerBlendModeDelegate::blendModeNames();
    if (names.isEmpty())
        names = layerModeNames();
    mUi->setupUi(this);
    mUi->mTreeView->hide();
    {
        // Blocked so that filling the combo box does not reach
        // on_mLayerBlendMode_currentIndexChanged.
        const QSignalBlocker blocker(mUi->mLayerBlendMode);
        mUi->mLayerBlendMode->addItems(names);
    }
    mDelegate = new LayerBlendModeDelegate(this);
    // Column 1 shows the mode name. Edits in that column go through the delegate, which reports
    // the row and the chosen mode to blendModeChange.
    mUi->mTreeLayer->setItemDelegateForColumn(1, mDelegate);
    connect(mDelegate, &LayerBlendModeDelegate::blendModeChange, this, &LayerWidget::blendModeChange);
    connect(mUi->mButtonAdd, &QPushButton::clicked, this, &LayerWidget::layerAdded);
    connect(mUi->mButtonDelete, &QPushButton::clicked, this, &LayerWidget::layerRemoved);
    connect(mUi->mTreeLayer, &QTreeWidget::currentItemChanged, this, &LayerWidget::layerChanged);
    mUi->mTreeLayer->resizeColumnToContents(1);
    // Each layer's thumbnail follows its drawing, a few times a second at
    // most: only a layer whose image changed is asked, so unchanged layers
    // cost nothing.
    auto *thumbnails = new QTimer(this);
    connect(thumbnails, &QTimer::timeout, this, &LayerWidget::updateThumbnails);
    thumbnails->start(ThumbnailInterval);
}

LayerWidget::~LayerWidget() = default;

// The id stored under Qt::UserRole in column 0 is how the other methods find this item's layer in
// mLayers. A new row starts checked whatever the layer's enabled flag; syncChildren or
// placeReadLayer sets the real state later.
QTreeWidgetItem *LayerWidget::createItem(Layer *layer, int id) const
{
    QTreeWidgetItem *item = new QTreeWidgetItem();
    item->setText(0, layer->objectName());
    item->setText(1, mUi->mLayerBlendMode->itemText(modeInRange(layer->layerMode())));
    item->setCheckState(0, Qt::Checked);
    item->setData(0, Qt::UserRole, id);
    // No drops onto an item: rows move, nesting comes from files only.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable
                   | Qt::ItemIsDragEnabled);
    return item;
}

int LayerWidget::itemId(const QTreeWidgetItem *item)
{
    // A null item, such as the parent of a top-level row, gives 0, the parent id that means the
    // top level.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

// The item found must be the very item mapped under its id. An item whose layer was removed
// therefore gives a null layer, not some other layer holding the same id.
QSharedPointer<Layer> LayerWidget::itemLayer(const QTreeWidgetItem *item) const
{
    const auto it = mLayers.constFind(itemId(item));
    return it != mLayers.constEnd() && it->mItem == item ? it->mLayer : QSharedPointer<Layer>();
}

QSharedPointer<Layer> LayerWidget::layer(int id) const
{
    // QMap::value gives a default Entry for an id not held, so the result is null.
    return mLayers.value(id).mLayer;
}

// Lets indexOfChild and insertChildren work the same way for top-level rows and nested rows.
QTreeWidgetItem *LayerWidget::parentItem(QTreeWidgetItem *item) const
{
    return item->parent() ? item->parent() : mUi->mTreeLayer->invisibleRootItem();
}

// Walks the index's parents up to the root recursively, then comes back down by row; for example,
// row 2 under top-level row 0 gives root->child(0)->child(2). An out-of-range row gives null,
// because child() returns null.
QTreeWidgetItem *LayerWidget::itemAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    QTreeWidgetItem *parent = index.parent().isValid() ? itemAt(index.parent()) : mUi->mTreeLayer->invisibleRootItem();
    return parent ? parent->child(index.row()) : nullptr;
}

// The new layer goes under the selected row's parent, at the selected row, so it lands just before
// the selection. With nothing selected it takes row 0 of the top level. mNextId is raised before
// the push, so even an undone add keeps its id used.
void LayerWidget::layerAdded()
{
    emit layerEvents()->layerAboutToChange();
    ++mNextId;
    int parentId = 0;
    int index = 0;
    if (QTreeWidgetItem *current = mUi->mTreeLayer->currentItem()) {
        parentId = itemId(current->parent());
        index = parentItem(current)->indexOfChild(current);
    }
    // QUndoStack::push runs redo at once, and redo places the layer through addLayer.
    App::instance()->undoStack()->push(new CommandLayerAdd(this, parentId, index, mNextId));
}

void LayerWidget::addLayer(QSharedPointer<Layer> layer, int id, int parentId, int index)
{
    emit layerEvents()->layerAboutToChange();
    QTreeWidgetItem *item = createItem(layer.data(), id);
    // The map entry is inserted before the item enters the tree. This way itemLayer already finds
    // the layer when the insertion or the selection below fires itemChanged or layerChanged.
    mLayers.insert(id, Entry{item, layer});
    const auto parentEntry = mLayers.constFind(parentId);
    // A parent id equal to the layer's own id falls back to the top level, so a layer is never
    // hung under its own item.
    QTreeWidgetItem *parent =
        parentId != id && parentEntry != mLayers.constEnd() ? parentEntry->mItem : mUi->mTreeLayer->invisibleRootItem();
    // For example, index 5 under a parent with 3 rows becomes 3, the end; the -1 used for a
    // missing file index does the same.
    if (index < 0 || index > parent->childCount())
        index = parent->childCount();
    parent->insertChild(index, item);

    emit layerEvents()->layerAdded(layer);
    // Making the new row current runs layerChanged, which sets the controls from this layer.
    mUi->mTreeLayer->setCurrentItem(item);
    App::instance()->setCurrentLayer(layer);
    layer->updateControlPath();
    // The thumbnail is asked for at once rather than on the next timer tick.
    updateThumbnail(layer);
}

void LayerWidget::layerRemoved()
{
    emit layerEvents()->layerAboutToChange();
    QTreeWidgetItem *current = mUi->mTreeLayer->currentItem();
    // Nothing is deleted with no selection, or with an item the map does not hold.
    const QSharedPointer<Layer> layer = itemLayer(current);
    if (!layer)
        return;
    // The row and the parent id go into the command, so undo puts the layer back in the same
    // place. push then runs redo, which calls removeLayer.
    const int row = parentItem(current)->indexOfChild(current);
    App::instance()->undoStack()->push(
        new CommandLayerDelete(this, layer, itemId(current->parent()), row, itemId(current)));
}

void LayerWidget::removeLayer(QSharedPointer<Layer> layer, int id)
{
    emit layerEvents()->layerAboutToChange();
    // layerRemoved is emitted before the id is looked up, so it is emitted even for an id the
    // panel does not hold.
    emit layerEvents()->layerRemoved(layer);
    const auto it = mLayers.find(id);
    if (it == mLayers.end())
        return;
    QTreeWidgetItem *item = it->mItem;
    mLayers.erase(it);
    // Nested rows stay in the tree, in the removed row's place.
    QTreeWidgetItem *parent = parentItem(item);
    // For example, if removed row 1 has two children, they become rows 1 and 2 of its parent. The
    // removed item moves to row 3 and the later rows shift past it until the delete below.
    parent->insertChildren(parent->indexOfChild(item), item->takeChildren());
    // Deleting a QTreeWidgetItem also takes it out of its tree. The layer lives on through the
    // shared pointers passed in, such as the one the command holds.
    delete item;
}

void LayerWidget::clearLayers()
{
    // Layers kept by undo commands must not stay in the picture.
    for (const Entry &entry : qAsConst(mLayers))
        entry.mLayer->setParentLayer(QSharedPointer<Layer>());
    // mNextId is left alone here; each caller sets it to suit its case.
    mLayers.clear();
    mUi->mTreeLayer->clear();
}

void LayerWidget::clear()
{
    emit layerEvents()->layerAboutToChange();
    // The next layerAdded therefore hands out id 1.
    mNextId = 0;
    clearLayers();
}

void LayerWidget::newPainting()
{
    clear();
    // layerAdded goes through the undo stack, so the first layer is undoable like any other. As
    // the only layer in the map, it is what first() returns.
    layerAdded();
    if (!mLayers.isEmpty())
        App::instance()->setCurrentLayer(mLayers.first().mLayer);
}

void LayerWidget::layerChanged(QTreeWidgetItem *current, QTreeWidgetItem *)
{
    App *app = App::instance();
    // With no current row, no layer is current.
    if (!current) {
        app->setCurrentLayer(QSharedPointer<InterfaceLayer>());
        return;
    }
    const QSharedPointer<Layer> layer = itemLayer(current);
    // A current item the map does not hold leaves the current layer and the controls as they were.
    if (!layer)
        return;
    app->setCurrentLayer(layer);
    mUi->mLayerBlendMode->setEnabled(true);
    mUi->mOpacity->setEnabled(true);
    mUi->mButtonClear->setEnabled(true);
    // Only a row without children may be deleted, and only while the tree has more than one
    // top-level row. For example, with a single top-level row holding one child, the child cannot
    // be deleted.
    const bool deletable = current->childCount() == 0 && mUi->mTreeLayer->topLevelItemCount() > 1;
    mUi->mButtonDelete->setEnabled(deletable);
    if (QAction *action = app->deleteLayerAction())
        action->setEnabled(deletable);
    // Not blocked: a changed control writes its value back into the layer.
    mUi->mLayerBlendMode->setCurrentIndex(modeInRange(layer->layerMode()));
    // Opacity runs from 0 to 1 and is scaled to the slider's range; for example, 0.5 with a
    // maximum of 100 gives 50.
    mUi->mOpacity->setValue(int(layer->opacity() * mUi->mOpacity->maximum()));
}

void LayerWidget::on_mLayerBlendMode_currentIndexChanged(int index)
{
    QTreeWidgetItem *current = mUi->mTreeLayer->currentItem();
    const QSharedPointer<Layer> layer = itemLayer(current);
    // Index -1 comes from an emptied combo box and is ignored; any other index is a LayerMode
    // because the names are in mode order.
    if (!layer || index < 0)
        return;
    layer->setLayerMode(LayerMode(index));
    // Keeps the tree's mode column in step with the combo box.
    current->setText(1, mUi->mLayerBlendMode->itemText(index));
    mUi->mOpacity->setEnabled(true);
}

void LayerWidget::on_mOpacity_valueChanged(int value)
{
    // This is the inverse of the scaling in layerChanged; for example, 50 of 100 gives 0.5,
    // computed in double so it is not cut to 0.
    if (const QSharedPointer<Layer> layer = itemLayer(mUi->mTreeLayer->currentItem()))
        layer->setOpacity(double(value) / mUi->mOpacity->maximum());
}

void LayerWidget::blendModeChange(const QModelIndex &index, int mode)
{
    // The edit may come from any row, not only the current one, so the item is found from the
    // index.
    QTreeWidgetItem *item = itemAt(index);
    const QSharedPointer<Layer> layer = itemLayer(item);
    if (!layer || mode < 0 || mode >= LayerModeCount)
        return;
    layer->setLayerMode(LayerMode(mode));
    if (item == mUi->mTreeLayer->currentItem()) {
        // Blocked so that on_mLayerBlendMode_currentIndexChanged does not set the same mode on the
        // layer a second time.
        const QSignalBlocker blocker(mUi->mLayerBlendMode);
        mUi->mLayerBlendMode->setCurrentIndex(mode);
    }
}

void LayerWidget::on_mButtonClear_clicked()
{
    const QSharedPointer<Layer> layer = itemLayer(mUi->mTreeLayer->currentItem());
    if (!layer)
        return;
    // Pushing runs the command's redo, which clears the shapes; a redraw is then asked so the
    // emptied layer shows.
    App::instance()->undoStack()->push(new CommandLayerClear(layer));
    App::instance()->requestRedraw();
}

void LayerWidget::on_mTreeLayer_itemChanged(QTreeWidgetItem *item, int column)
{
    // This fires for any edit of any column, including the panel's own setText and setCheckState
    // calls. Column 0 carries both the check box and the name.
    const QSharedPointer<Layer> layer = itemLayer(item);
    if (column != 0 || !layer)
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    if (checked != layer->isEnabled()) {
        layer->setEnabled(checked);
        // The layer and its parent layer are both marked for update, so the picture is composed
        // again with the layer shown or hidden.
        layer->setUpdate(true);
        if (const QSharedPointer<Layer> parent = itemLayer(item->parent()))
            parent->setUpdate(true);
    }
    // A name typed into the row becomes the layer's name, and its control path is renewed to
    // match.
    if (item->text(0) != layer->objectName()) {
        layer->setObjectName(item->text(0));
        layer->updateControlPath();
    }
}

void LayerWidget::syncLayerTree(QSharedPointer<Layer> root)
{
    // A null root does nothing. Otherwise the tree's invisible root stands for root.
    if (root)
        syncChildren(mUi->mTreeLayer->invisibleRootItem(), root);
}

void LayerWidget::syncChildren(QTreeWidgetItem *parentItem, const QSharedPointer<Layer> &parentLayer)
{
    // Depth first, each item's layer becomes a child of its parent item's layer, at the item's
    // row. An item without a layer is skipped together with its whole subtree.
    for (int row = 0; row < parentItem->childCount(); ++row) {
        QTreeWidgetItem *item = parentItem->child(row);
        const QSharedPointer<Layer> layer = itemLayer(item);
        if (!layer)
            continue;
        // A partially checked box counts as checked here.
        const bool checked = item->checkState(0) != Qt::Unchecked;
        const QSharedPointer<InterfaceLayer> oldParent = layer->parentLayer();
        // Compared through InterfaceLayer because parentLayer() returns that type. On a move, both
        // the old parent and the new parent are marked for update.
        if (oldParent.data() != static_cast<InterfaceLayer *>(parentLayer.data())) {
            if (Layer *old = dynamic_cast<Layer *>(oldParent.data()))
                old->setUpdate(true);
            parentLayer->setUpdate(true);
            layer->setParentLayer(parentLayer);
            App::instance()->requestRedraw();
        }
        // Row order in the tree becomes the layer index; for example, a row dragged from 3 to 0
        // gets index 0 on the next tick, and its siblings are renumbered as they are visited.
        if (layer->layerIndex() != row) {
            layer->setLayerIndex(row);
            parentLayer->setUpdate(true);
        }
        // Changes made elsewhere (control paths) reach the check box.
        if (layer->isEnabled() != checked) {
            item->setCheckState(0, layer->isEnabled() ? Qt::Checked : Qt::Unchecked);
            parentLayer->setUpdate(true);
        }
        syncChildren(item, layer);
    }
}

void LayerWidget::updateThumbnail(QSharedPointer<LayerBase> layer)
{
    if (!layer)
        return;
    // The uuid stays in mThumbnailsAsked until layerThumbnail receives it, so updateThumbnails
    // does not ask again in the meantime. The layer is handed this panel and the name of the slot
    // to answer to.
    mThumbnailsAsked.insert(layer->uuid());
    layer->requestImage(QSize(ThumbnailSize, ThumbnailSize), this, "layerThumbnail");
}

void LayerWidget::updateThumbnails()
{
    // Runs on each timer tick.
    for (const Entry &entry : qAsConst(mLayers)) {
        const QUuid uuid = entry.mLayer->uuid();
        const LayerBuffer *image = entry.mLayer->buffer();
        // A layer is passed over when it has no image yet, when a request is pending, or when its
        // thumbnail already shows this image version; for example, a stored version 7 against a
        // buffer at version 7 means no request.
        if (!image || mThumbnailsAsked.contains(uuid) || mThumbnailVersions.value(uuid) == image->version())
            continue;
        // This layer's image changed since its thumbnail: the layer hands out
        // the new one at its next update, without drawing it again.
        updateThumbnail(entry.mLayer);
    }
}

void LayerWidget::layerThumbnail(QUuid uuid, QImage image)
{
    // The answer ends the pending request, and the buffer's version at this moment is recorded as
    // the version shown.
    mThumbnailsAsked.remove(uuid);
    for (const Entry &entry : qAsConst(mLayers)) {
        const LayerBuffer *shown = entry.mLayer->uuid() == uuid ? entry.mLayer->buffer() : nullptr;
        if (shown)
            mThumbnailVersions.insert(uuid, shown->version());
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    // A mask's image arrives under the mask's own uuid and becomes the icon of the layer that owns
    // the mask.
    for (const Entry &entry : qAsConst(mLayers)) {
        const QSharedPointer<InterfaceLayer> mask = entry.mLayer->mask();
        if (entry.mLayer->uuid() == uuid || (mask && mask->uuid() == uuid))
            entry.mItem->setIcon(0, QIcon(pixmap));
    }
    // Column 0 widens to fit the icon.
    mUi->mTreeLayer->resizeColumnToContents(0);
}

QSharedPointer<InterfaceLayer> LayerWidget::findLayer(const QUuid &uuid) const
{
    // The map is searched in ascending id order, so a uuid held by more than one layer or mask
    // matches the lowest id first.
    for (const Entry &entry : mLayers) {
        if (entry.mLayer->uuid() == uuid)
            return entry.mLayer;
        const QSharedPointer<InterfaceLayer> mask = entry.mLayer->mask();
        if (mask && mask->uuid() == uuid)
            return mask;
    }
    return QSharedPointer<InterfaceLayer>();
}

void LayerWidget::selectId(int id)
{
    const auto it = mLayers.constFind(id);
    // An unknown id, such as 0, clears the selection; layerChanged then runs with no item and no
    // layer is current.
    mUi->mTreeLayer->setCurrentItem(it != mLayers.constEnd() ? it->mItem : nullptr);
}

bool LayerWidget::isNewId(int id) const
{
    // Ids must be positive, since 0 is the top-level parent id. For example, a file that repeats
    // id 4 keeps the first layer 4 and drops the second one with its children.
    if (id > 0 && !mLayers.contains(id))
        return true;
    qWarning() << "Layer tree: a layer without a new id is skipped with its children";
    return false;
}

void LayerWidget::raiseNextId()
{
    // Ids are never handed out twice, whatever the file says.
    if (!mLayers.isEmpty())
        mNextId = qMax(mNextId, mLayers.lastKey());
}

void LayerWidget::placeReadLayer(const QSharedPointer<Layer> &layer, const QString &name, int id, int parentId,
                                 int index, bool checked, int mode)
{
    // Name, index and mode are set before addLayer, so the selection and the thumbnail it triggers
    // already see them.
    mode = modeInRange(mode);
    layer->setObjectName(name);
    layer->setLayerIndex(index);
    layer->setLayerMode(LayerMode(mode));
    layer->setUpdate(true);
    // Selecting each layer as it comes must not round its stored opacity.
    const QSignalBlocker opacityBlocker(mUi->mOpacity);
    addLayer(layer, id, parentId, index);
    // The id is in the map now, because addLayer inserted it. The new item started checked with
    // the layer's mode text, so the values read from the file are applied here.
    QTreeWidgetItem *item = mLayers.value(id).mItem;
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    item->setText(1, mUi->mLayerBlendMode->itemText(mode));
}

// The INI form: group "layer-tree" with the nested "child" arrays, then the
// layers' own keys in the array "layers".
void LayerWidget::pictureSave(QSettings *settings)
{
    settings->beginGroup(QStringLiteral("layer-tree"));
    settings->setValue(QStringLiteral("id"), mNextId);
    settings->setValue(QStringLiteral("selected"), itemId(mUi->mTreeLayer->currentItem()));
    // Rows whose item the map does not hold are left out, along with everything under them.
    saveChildren(settings, mUi->mTreeLayer->invisibleRootItem());
    settings->endGroup();

    // The layers' own keys go in a flat array in id order. Each element leads with its id, so
    // readLayerKeys can find the layer whatever its nesting.
    settings->beginWriteArray(QStringLiteral("layers"));
    int element = 0;
    for (auto it = mLayers.constBegin(); it != mLayers.constEnd(); ++it) {
        settings->setArrayIndex(element++);
        settings->setValue(QStringLiteral("id"), it.key());
        it->mLayer->saveSettings(settings);
    }
    settings->endArray();
}

void LayerWidget::saveChildren(QSettings *settings, QTreeWidgetItem *parentItem) const
{
    // Each element carries its own nested "child" array, so nesting in the INI follows the tree.
    // The element numbers have no gaps, even when an item is skipped.
    settings->beginWriteArray(QStringLiteral("child"));
    int element = 0;
    for (int row = 0; row < parentItem->childCount(); ++row) {
        QTreeWidgetItem *item = parentItem->child(row);
        const QSharedPointer<Layer> layer = itemLayer(item);
        if (!layer)
            continue;
        settings->setArrayIndex(element++);
        settings->setValue(QStringLiteral("name"), item->text(0));
        settings->setValue(QStringLiteral("id"), itemId(item));
        settings->setValue(QStringLiteral("parent"), itemId(item->parent()));
        settings->setValue(QStringLiteral("index"), layer->layerIndex());
        // The check state is stored as the integer value of Qt::CheckState.
        settings->setValue(QStringLiteral("check"), int(item->checkState(0)));
        settings->setValue(QStringLiteral("mode"), int(layer->layerMode()));
        saveChildren(settings, item);
    }
    settings->endArray();
}

void LayerWidget::pictureLoad(QSettings *settings, int phase)
{
    if (phase == 0) {
        emit layerEvents()->layerAboutToChange();
        // The old layers leave the picture before the file's layers are placed.
        clearLayers();
        settings->beginGroup(QStringLiteral("layer-tree"));
        // mNextId is read before the layers, and a negative value becomes 0. raiseNextId can then
        // only raise it past the ids the file holds.
        mNextId = qMax(0, settings->value(QStringLiteral("id")).toInt());
        readChildren(settings, 0);
        settings->endGroup();
        raiseNextId();
        // Pass 0 of the layers' keys runs only once the whole tree is built, so every id in the
        // flat array can be found.
        readLayerKeys(settings, 0);
    } else if (phase == 2) {
        settings->beginGroup(QStringLiteral("layer-tree"));
        selectId(settings->value(QStringLiteral("selected")).toInt());
        settings->endGroup();
        readLayerKeys(settings, 1);
    }
}

void LayerWidget::readChildren(QSettings *settings, int depth)
{
    // SettingsArray::read calls this lambda for the elements of the "child" array. The nested
    // readChildren call opens the current element's own "child" array.
    SettingsArray::read(*settings, QStringLiteral("child"), [&]() {
        bool ok = false;
        const int id = settings->value(QStringLiteral("id")).toInt(&ok);
        // An element without a numeric id, or whose id is not new, is skipped together with its
        // children, because the recursion below is never reached.
        if (!ok || !isNewId(id))
            return true;
        // A missing index gives -1, which addLayer turns into the end of the parent's rows. A
        // missing check value counts as checked.
        placeReadLayer(QSharedPointer<Layer>(new Layer()), settings->value(QStringLiteral("name")).toString(), id,
                       settings->value(QStringLiteral("parent")).toInt(),
                       settings->value(QStringLiteral("index"), -1).toInt(),
                       settings->value(QStringLiteral("check"), int(Qt::Checked)).toInt() != Qt::Unchecked,
                       settings->value(QStringLiteral("mode")).toInt());
        // For example, with MaximumDepth 32, a layer at depth 31 is placed but its children are
        // not read.
        if (depth + 1 < MaximumDepth)
            readChildren(settings, depth + 1);
        else
            qWarning() << "Layer tree: layers nested deeper than" << MaximumDepth << "levels are not read";
        return true;
    });
}

void LayerWidget::readLayerKeys(QSettings *settings, int pass)
{
    SettingsArray::read(*settings, QStringLiteral("layers"), [&]() {
        // An id that names no layer held, such as one skipped by readChildren, is passed over.
        if (const QSharedPointer<Layer> found = layer(settings->value(QStringLiteral("id")).toInt()))
            found->loadSettings(settings, pass);
        return true;
    });
}

// The stream form "LYRS", version 100: the next id, the selected id, then the
// nested node lists, each layer with its "LAYR" record.
void LayerWidget::pictureSave(QDataStream *stream)
{
    *stream << RecordId << StreamVersion << qint32(mNextId) << quint32(itemId(mUi->mTreeLayer->currentItem()));
    // The nodes follow depth first, each node's own children list coming straight after its layer
    // record.
    saveNodes(*stream, mUi->mTreeLayer->invisibleRootItem());
}

void LayerWidget::saveNodes(QDataStream &stream, QTreeWidgetItem *parentItem) const
{
    // The count written must equal the number of nodes that follow, so rows with a layer are
    // collected and counted before any is written.
    QList<QTreeWidgetItem *> items;
    for (int row = 0; row < parentItem->childCount(); ++row) {
        if (itemLayer(parentItem->child(row)))
            items.append(parentItem->child(row));
    }
    stream << quint32(items.size());
    for (QTreeWidgetItem *item : qAsConst(items)) {
        const QSharedPointer<Layer> layer = itemLayer(item);
        stream << item->text(0) << quint32(itemId(item)) << quint32(itemId(item->parent()))
               << quint32(layer->layerIndex()) << quint32(item->checkState(0)) << quint32(layer->layerMode());
        // The layer writes its own record here; readNodes expects that record to begin with
        // LayerRecordMagic.
        layer->save(&stream);
        saveNodes(stream, item);
    }
}

void LayerWidget::pictureLoad(QDataStream *stream)
{
    emit layerEvents()->layerAboutToChange();
    QDataStream &in = *stream;
    quint32 version = 0;
    qint32 nextId = 0;
    quint32 selected = 0;
    in >> version;
    if (version != StreamVersion) {
        qWarning() << "Layer tree record of unknown version" << version << "ignored";
        return;
    }
    in >> nextId >> selected;
    // Every node is built into nodes before the panel changes anything, so the old layers stay
    // whenever reading fails part way.
    std::vector<Node> nodes;
    if (in.status() != QDataStream::Ok || !readNodes(in, nodes, 0)) {
        qWarning() << "Layer tree record damaged: the layers stay as they were";
        // A failure found by readNodes itself leaves the stream status Ok, so the stream is marked
        // corrupt for the caller to see.
        if (in.status() == QDataStream::Ok)
            in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    clearLayers();
    // A negative next id becomes 0.
    mNextId = qMax(0, int(nextId));
    addNodes(nodes);
    raiseNextId();
    selectId(int(selected));
    // A selected id the panel does not hold makes layer() return null, so no layer is current.
    App::instance()->setCurrentLayer(layer(int(selected)));
}

bool LayerWidget::readNodes(QDataStream &stream, std::vector<Node> &nodes, int depth)
{
    quint32 count = 0;
    // The count is read through BoundedReader, taking MinimumNodeSize as the least size of each
    // node. Anything past MaximumDepth fails the whole read.
    if (depth >= MaximumDepth || !BoundedReader::readCount(stream, MinimumNodeSize, "layer tree node", count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        Node node;
        stream >> node.mName >> node.mId >> node.mParent >> node.mIndex >> node.mCheck >> node.mMode;
        // The magic is peeked from the device without being consumed, so Layer::load reads its
        // record from its first byte.
        QDataStream peek(stream.device()->peek(4));
        quint32 magic = 0;
        peek >> magic;
        if (stream.status() != QDataStream::Ok || magic != LayerRecordMagic)
            return false;
        // Each node gets a layer of its own here; nothing reaches the panel until addNodes runs.
        node.mLayer.reset(new Layer());
        node.mLayer->load(&stream);
        if (stream.status() != QDataStream::Ok || !readNodes(stream, node.mChildren, depth + 1))
            return false;
        nodes.push_back(std::move(node));
    }
    return true;
}

void LayerWidget::addNodes(const std::vector<Node> &nodes)
{
    for (const Node &node : nodes) {
        const int id = int(node.mId);
        // Same rule as readChildren: a node whose id is not positive or is already taken is
        // dropped together with its children.
        if (!isNewId(id))
            continue;
        // The parent id is used as read, so a node lands under whatever layer its mParent names,
        // or at the top level when it names no layer held.
        placeReadLayer(node.mLayer, node.mName, id, int(node.mParent), int(node.mIndex), node.mCheck != Qt::Unchecked,
                       int(node.mMode));
        addNodes(node.mChildren);
    }
}
