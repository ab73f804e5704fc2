/*
 * Undo command that takes a shape off its layer. redo records the index that removeToolInstance
 * reports, and undo reinserts the shape there through restore, which subclasses reuse.
 */
#include "commandtooldelete.h"

#include "picture/layers/layerbase.h"
#include "picture/tools/tool.h"

CommandToolDelete::CommandToolDelete(QSharedPointer<LayerBase> layer, QSharedPointer<Tool> shape)
    : QUndoCommand(QObject::tr("Tool Delete"))
    , mLayer(layer)
    , mShape(shape)
{
}

void CommandToolDelete::undo()
{
    restore();
}

void CommandToolDelete::redo()
{
    // A null layer or shape makes redo do nothing and leaves mIndex at -1, so undo does nothing
    // too.
    if (mLayer && mShape)
        mIndex = mLayer->removeToolInstance(mShape);
}

bool CommandToolDelete::restore()
{
    if (mIndex < 0)
        return false;
    mLayer->insertTool(mIndex, mShape);
    // The reset makes a second restore return false instead of inserting the shape twice.
    mIndex = -1;
    return true;
}
