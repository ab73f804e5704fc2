/*
 * Makes its layer once, in the constructor, and keeps it, so each redo adds the same layer object
 * under the stored id, parent id and index.
 */
#include "commandlayeradd.h"

#include "layerwidget.h"
#include "picture/layers/layer.h"

#include <QCoreApplication>

CommandLayerAdd::CommandLayerAdd(LayerWidget *panel, int parentId, int index, int id)
    : QUndoCommand(QCoreApplication::translate("LayerWidget", "Add Layer"))
    , mPanel(panel)
    , mLayer(new Layer())
    , mParentId(parentId)
    , mIndex(index)
    , mId(id)
{
    mLayer->setObjectName(QCoreApplication::translate("LayerWidget", "Layer %1").arg(id));
}

// Clearing the parent leaves the layer detached until redo adds it again.
void CommandLayerAdd::undo()
{
    mPanel->removeLayer(mLayer, mId);
    mLayer->setParentLayer(QSharedPointer<Layer>());
}

void CommandLayerAdd::redo()
{
    mPanel->addLayer(mLayer, mId, mParentId, mIndex);
}
