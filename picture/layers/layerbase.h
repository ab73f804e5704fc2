#ifndef LAYERBASE_H
#define LAYERBASE_H

#include "interfaces/interfacelayer.h"

#include <QObject>

// The plain layer of shapes; on its own it serves as a layer's mask.
class LayerBase : public QObject, public InterfaceLayer
{
};

#endif // LAYERBASE_H
