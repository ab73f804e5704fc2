/*
 * Puts a layer into the layer panel, or takes it out, using the parent id, row and id stored with
 * the command.
 */
#include "commandlayerplace.h"

#include "layerwidget.h"
#include "picture/layers/layer.h"

CommandLayerPlace::CommandLayerPlace(const QString &text, LayerWidget *panel, const QSharedPointer<Layer> &layer,
                                     int parentId, int index, int id)
    : QUndoCommand(text)
    , mPanel(panel)
    , mLayer(layer)
    , mParentId(parentId)
    , mIndex(index)
    , mId(id)
{
}

void CommandLayerPlace::place()
{
    mPanel->addLayer(mLayer, mId, mParentId, mIndex);
}

void CommandLayerPlace::takeOut()
{
    mPanel->removeLayer(mLayer, mId);
    // removeLayer only drops the row, so the parent layer is cleared here to take the layer out of
    // the picture as well.
    mLayer->setParentLayer(QSharedPointer<Layer>());
}
