/*
 * Undo command that inserts one point into a Tool's outline at a fixed index. redo inserts the
 * stored point, and undo removes whatever now stands at that index.
 */
#include "commandtoolpointadd.h"

#include "picture/tools/tool.h"

CommandToolPointAdd::CommandToolPointAdd(QSharedPointer<Tool> shape, const QPointF &point, int index)
    : QUndoCommand(QObject::tr("Point Add"))
    , mShape(shape)
    , mPoint(point)
    , mIndex(index)
{
}

void CommandToolPointAdd::undo()
{
    // mPoint is refreshed here, so the next redo inserts the point's latest position.
    mPoint = mShape->point(mIndex);
    mShape->removePointAt(mIndex);
}

void CommandToolPointAdd::redo()
{
    mShape->insertPoint(mIndex, mPoint);
}
