#include "commandlayerdelete.h"

#include <QCoreApplication>

// Builds the delete-layer command, keeping the layer with its parent id, row and id so undo can
// restore it.
CommandLayerDelete::CommandLayerDelete(LayerWidget *panel, const QSharedPointer<Layer> &layer, int parentId, int index,
                                       int id)
    : CommandLayerPlace(QCoreApplication::translate("LayerWidget", "Delete Layer"), panel, layer, parentId, index, id)
{
}
