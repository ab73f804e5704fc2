#ifndef LAYERPANELTESTAPP_H
#define LAYERPANELTESTAPP_H

#include "app/app.h"

#include <QStringList>

class LayerWidget;

// The application object of tests with a layer panel: the panel answers the
// look-up of layers, as it does through the main window.
class LayerPanelTestApp : public App
{
public:
    using App::App;

    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) override;

    LayerWidget *mPanel = nullptr;
};

// The panel's tree as lines "depth name id check mode", row by row, depth first.
QStringList layerTreeLines(const LayerWidget &panel);

#endif // LAYERPANELTESTAPP_H
