/*
 * Undo command that removes a point from a Tool's outline. The point is copied at construction;
 * redo removes that index and undo inserts the copy back at it.
 */
#include "commandtoolpointremove.h"

#include "picture/tools/tool.h"

CommandToolPointRemove::CommandToolPointRemove(QSharedPointer<Tool> shape, int index)
    : QUndoCommand(QObject::tr("Point Remove"))
    , mShape(shape)
    , mPoint(shape->point(index))
    , mIndex(index)
{
}

void CommandToolPointRemove::undo()
{
    mShape->insertPoint(mIndex, mPoint);
}

void CommandToolPointRemove::redo()
{
    mShape->removePointAt(mIndex);
}
