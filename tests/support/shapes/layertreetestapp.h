#ifndef LAYERTREETESTAPP_H
#define LAYERTREETESTAPP_H

#include "app/app.h"

#include <QList>
#include <QSharedPointer>

class Layer;

// The application object of layer tests: finds the layers a test holds, and
// their masks, by QUuid as the layer panel would.
class LayerTreeTestApp : public App
{
public:
    using App::App;

    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) override;

    QList<QSharedPointer<Layer>> mLayers;
};

#endif // LAYERTREETESTAPP_H
