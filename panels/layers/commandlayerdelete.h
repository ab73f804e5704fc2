#ifndef COMMANDLAYERDELETE_H
#define COMMANDLAYERDELETE_H

#include "commandlayerplace.h"

// Takes a layer out of the layer panel and the picture; the command keeps
// the layer, so undo puts it back in its place with its shapes.
class CommandLayerDelete : public CommandLayerPlace
{
public:
    CommandLayerDelete(LayerWidget *panel, const QSharedPointer<Layer> &layer, int parentId, int index, int id);

    void undo() override { place(); }
    void redo() override { takeOut(); }
};

#endif // COMMANDLAYERDELETE_H
