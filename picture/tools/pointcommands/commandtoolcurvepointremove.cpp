/*
 * Undo command that removes a Bezier control point. The point is copied at construction; redo
 * removes that index and undo reinserts the copy there, each followed by rebuild().
 */
#include "commandtoolcurvepointremove.h"

#include "picture/tools/shapes/toolbezier.h"

CommandToolCurvePointRemove::CommandToolCurvePointRemove(QSharedPointer<ToolBezier> shape, int index)
    : QUndoCommand(QObject::tr("Point Remove"))
    , mShape(shape)
    , mPoint(shape->controlPoint(index))
    , mIndex(index)
{
}

void CommandToolCurvePointRemove::undo()
{
    // The undo stack has undone every later command first, so the index again names the slot the
    // point left.
    mShape->insertControlPoint(mIndex, mPoint);
    mShape->rebuild();
}

void CommandToolCurvePointRemove::redo()
{
    mShape->removeControlPoint(mIndex);
    mShape->rebuild();
}
