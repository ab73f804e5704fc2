/*
 * Builds the add-layer command around one layer made here, so every redo places that same layer
 * object and every undo takes it out.
 */
#include "commandlayeradd.h"

#include "picture/layers/layer.h"

#include <QCoreApplication>

namespace {

QSharedPointer<Layer> newLayer(int id)
{
    QSharedPointer<Layer> layer(new Layer());
    layer->setObjectName(QCoreApplication::translate("LayerWidget", "Layer %1").arg(id));
    return layer;
}

} // namespace

CommandLayerAdd::CommandLayerAdd(LayerWidget *panel, int parentId, int index, int id)
    : CommandLayerPlace(QCoreApplication::translate("LayerWidget", "Add Layer"), panel, newLayer(id), parentId, index,
                        id)
{
}
