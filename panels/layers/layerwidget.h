#ifndef LAYERWIDGET_H
#define LAYERWIDGET_H

#include "interfaces/pictureinterface.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QScopedPointer>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>
#include <QWidget>

#include <vector>

class InterfaceLayer;
class Layer;
class LayerBase;
class LayerBlendModeDelegate;
class QModelIndex;
class QTreeWidgetItem;

namespace Ui {
class LayerWidget;
}

// The layer panel: the picture's layers as a tree whose rows are the layer
// order. Layers are added, deleted and cleared through undoable commands,
// renamed, shown and hidden, blended and faded; each row shows a thumbnail of
// the layer as it is, renewed a few times a second.
// The panel holds the only strong references to the picture's layers (beside
// undo commands); every tick it copies the tree's order and nesting into the
// layers and their enabled flags back into the tree. It writes and reads the
// layer tree of picture files.
class LayerWidget : public QWidget, public PictureInterface
{
    Q_OBJECT
    Q_INTERFACES(PictureInterface)

public:
    // The record id "LYRS".
    static constexpr quint32 RecordId = 0x4C595253;
    // The edge of a layer thumbnail in pixels.
    static constexpr int ThumbnailSize = 60;
    // The most often a thumbnail changes, in ms.
    static constexpr int ThumbnailInterval = 250;
    // Nesting deeper than this in a file is not read.
    static constexpr int MaximumDepth = 32;

    explicit LayerWidget(QWidget *parent = nullptr);
    ~LayerWidget() override;

    // Phase 0 reads the tree and the layers' values, phase 2 the selection and
    // the shapes; the other phases do nothing.
    void pictureLoad(QSettings *settings, int phase) override;
    void pictureLoad(QDataStream *stream) override;
    void pictureSave(QSettings *settings) override;
    void pictureSave(QDataStream *stream) override;
    quint32 id() const override { return RecordId; }

    // Puts a layer into the tree under the layer with parentId (0, or an id
    // the panel does not hold: the top level) at row index (one outside the
    // rows placed so far: after them) and selects it.
    void addLayer(QSharedPointer<Layer> layer, int id, int parentId, int index);
    void removeLayer(QSharedPointer<Layer> layer, int id);
    // One empty layer, "Layer 1", added through the undo stack and selected.
    void newPainting();
    // Each tick: the tree's parents and rows into the layers, the layers'
    // enabled flags into the check boxes.
    void syncLayerTree(QSharedPointer<Layer> root);
    // The layer, or the layer whose mask, has that QUuid; null when none.
    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) const;

    int nextId() const { return mNextId; }
    QSharedPointer<Layer> layer(int id) const;
    // Ids of the layers the panel holds, ascending.
    QList<int> layerIds() const { return mLayers.keys(); }

public slots:
    void layerAdded();
    void layerRemoved();
    void clear();
    void updateThumbnail(QSharedPointer<LayerBase> layer);
    void updateThumbnails();
    void layerChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void on_mLayerBlendMode_currentIndexChanged(int index);
    void on_mOpacity_valueChanged(int value);
    void on_mButtonClear_clicked();
    void on_mTreeLayer_itemChanged(QTreeWidgetItem *item, int column);
    void layerThumbnail(QUuid uuid, QImage image);
    // From the mode column's editor: the edited item and the chosen mode.
    void blendModeChange(const QModelIndex &index, int mode);

private:
    struct Entry
    {
        QTreeWidgetItem *mItem = nullptr;
        QSharedPointer<Layer> mLayer;
    };

    // One layer of the stream record, read whole before anything changes.
    struct Node
    {
        QString mName;
        quint32 mId = 0;
        quint32 mParent = 0;
        quint32 mIndex = 0;
        quint32 mCheck = 0;
        quint32 mMode = 0;
        QSharedPointer<Layer> mLayer;
        std::vector<Node> mChildren;
    };

    QTreeWidgetItem *createItem(Layer *layer, int id) const;
    static int itemId(const QTreeWidgetItem *item);
    QSharedPointer<Layer> itemLayer(const QTreeWidgetItem *item) const;
    QTreeWidgetItem *itemAt(const QModelIndex &index) const;
    // The item's parent, the tree's invisible root for a top-level item.
    QTreeWidgetItem *parentItem(QTreeWidgetItem *item) const;
    // Empties the map and the tree; the layers leave the picture.
    void clearLayers();
    void selectId(int id);
    // True when a layer read from a file may take the id; otherwise it is
    // skipped with its children, and that is logged.
    bool isNewId(int id) const;
    // After a file is read: no id the panel holds is handed out again.
    void raiseNextId();
    // A layer read from a file: its tree values, then its row.
    void placeReadLayer(const QSharedPointer<Layer> &layer, const QString &name, int id, int parentId, int index,
                        bool checked, int mode);
    void syncChildren(QTreeWidgetItem *parentItem, const QSharedPointer<Layer> &parentLayer);

    void saveChildren(QSettings *settings, QTreeWidgetItem *parentItem) const;
    void readChildren(QSettings *settings, int depth);
    void readLayerKeys(QSettings *settings, int pass);
    void saveNodes(QDataStream &stream, QTreeWidgetItem *parentItem) const;
    static bool readNodes(QDataStream &stream, std::vector<Node> &nodes, int depth);
    void addNodes(const std::vector<Node> &nodes);

    QScopedPointer<Ui::LayerWidget> mUi;
    LayerBlendModeDelegate *mDelegate = nullptr;
    QMap<int, Entry> mLayers;
    int mNextId = 0;
    // Layers asked for a thumbnail that have not redrawn since, and the
    // version of each layer's image that its thumbnail shows.
    QSet<QUuid> mThumbnailsAsked;
    QHash<QUuid, quint64> mThumbnailVersions;
};

#endif // LAYERWIDGET_H
