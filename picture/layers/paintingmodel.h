#ifndef PAINTINGMODEL_H
#define PAINTINGMODEL_H

#include <QMap>
#include <QSharedPointer>
#include <QStandardItemModel>
#include <QUuid>

class InterfaceLayer;
class InterfaceTool;
class PaintingItem;

// A ready item model of the picture's layers, one top-level row per layer as
// the layer panel announces them on the application's event hubs. Its items
// are PaintingItems carrying the identities of what they stand for.
class PaintingModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit PaintingModel(QObject *parent = nullptr);

public slots:
    void onNewPainting();
    void layerAdded(QSharedPointer<InterfaceLayer> layer);
    void layerRemoved(QSharedPointer<InterfaceLayer> layer);
    void toolAdded(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> tool);
    void toolRemoved(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> tool);

private:
    PaintingItem *paintingItem(int row) const;
    // The top-level row standing for the layer or mask with that identity.
    PaintingItem *layerRow(const QUuid &uuid) const;

    QMap<QUuid, QSharedPointer<InterfaceLayer>> mLayers;
    QMap<QUuid, QSharedPointer<InterfaceLayer>> mMasks;
    QMap<QUuid, QSharedPointer<InterfaceTool>> mTools;
};

#endif // PAINTINGMODEL_H
