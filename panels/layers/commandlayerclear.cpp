/*
 * Redo copies the layer's shapes into mTools and then clears the layer; undo adds them back and
 * empties the list, so the next redo collects them again.
 */
#include "commandlayerclear.h"

#include "picture/layers/layer.h"
#include "picture/tools/tool.h"

#include <QCoreApplication>

CommandLayerClear::CommandLayerClear(const QSharedPointer<Layer> &layer)
    : QUndoCommand(QCoreApplication::translate("LayerWidget", "Clear Layer"))
    , mLayer(layer)
{
}

void CommandLayerClear::undo()
{
    mLayer->addTools(mTools);
    mTools.clear();
}

void CommandLayerClear::redo()
{
    mLayer->tools(mTools);
    mLayer->clear(false);
}
