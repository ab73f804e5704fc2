/*
 * Looks up a layer among mLayers, then that layer's mask, by uuid in list order; gives a null
 * pointer when nothing matches.
 */
#include "layertreetestapp.h"

#include "picture/layers/layer.h"

QSharedPointer<InterfaceLayer> LayerTreeTestApp::findLayer(const QUuid &uuid)
{
    for (const QSharedPointer<Layer> &layer : qAsConst(mLayers)) {
        if (layer->uuid() == uuid)
            return layer;
        if (layer->mask() && layer->mask()->uuid() == uuid)
            return layer->mask();
    }
    return QSharedPointer<InterfaceLayer>();
}
