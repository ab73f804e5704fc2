/*
 * Mirrors the add command with undo and redo swapped: redo removes the layer and clears its
 * parent, undo adds it back under the stored id, parent id and index, and the shared pointer keeps
 * it alive in between.
 */
#include "commandlayerdelete.h"

#include "layerwidget.h"
#include "picture/layers/layer.h"

#include <QCoreApplication>

CommandLayerDelete::CommandLayerDelete(LayerWidget *panel, const QSharedPointer<Layer> &layer, int parentId, int index,
                                       int id)
    : QUndoCommand(QCoreApplication::translate("LayerWidget", "Delete Layer"))
    , mPanel(panel)
    , mLayer(layer)
    , mParentId(parentId)
    , mIndex(index)
    , mId(id)
{
}

void CommandLayerDelete::undo()
{
    mPanel->addLayer(mLayer, mId, mParentId, mIndex);
}

void CommandLayerDelete::redo()
{
    mPanel->removeLayer(mLayer, mId);
    mLayer->setParentLayer(QSharedPointer<Layer>());
}
