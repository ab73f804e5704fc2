#ifndef COMMANDLAYERADD_H
#define COMMANDLAYERADD_H

#include "commandlayerplace.h"

// Adds a new layer named "Layer <id>" to the layer panel; undo takes it out
// of the panel and the picture. Redo after undo brings back the same layer.
class CommandLayerAdd : public CommandLayerPlace
{
public:
    CommandLayerAdd(LayerWidget *panel, int parentId, int index, int id);

    void undo() override { takeOut(); }
    void redo() override { place(); }
};

#endif // COMMANDLAYERADD_H
