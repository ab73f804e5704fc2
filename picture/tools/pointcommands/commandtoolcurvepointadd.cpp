/*
 * Undo command that adds a control point to a Bezier shape, either alone at an index or between
 * two neighbours whose handles change with it. The second constructor snapshots both neighbours as
 * they are now. redo writes the new neighbours and then inserts the point; undo removes it and
 * then writes the old neighbours back. Both finish with a single rebuild().
 */
#include "commandtoolcurvepointadd.h"

#include "picture/tools/shapes/toolbezier.h"

CommandToolCurvePointAdd::CommandToolCurvePointAdd(QSharedPointer<ToolBezier> shape, const CurvePoint &point, int index)
    : QUndoCommand(QObject::tr("Point Add"))
    , mShape(shape)
    , mPoint(point)
    , mIndex(index)
{
}

CommandToolCurvePointAdd::CommandToolCurvePointAdd(QSharedPointer<ToolBezier> shape, const CurvePoint &point,
                                                   int previousIndex, int nextIndex, const CurvePoint &newPrevious,
                                                   const CurvePoint &newNext)
    : QUndoCommand(QObject::tr("Point Add"))
    , mShape(shape)
    , mPoint(point)
    , mOldPrevious(shape->controlPoint(previousIndex))
    , mOldNext(shape->controlPoint(nextIndex))
    , mNewPrevious(newPrevious)
    , mNewNext(newNext)
    , mIndex(nextIndex)
    , mPreviousIndex(previousIndex)
    , mNextIndex(nextIndex)
{
}

// The removal comes first, so the neighbours are back at the indexes they were read from before
// their old values are written.
void CommandToolCurvePointAdd::undo()
{
    mShape->removeControlPoint(mIndex);
    // An index of -1 marks the append form, which leaves every neighbour unchanged.
    if (mPreviousIndex >= 0)
        mShape->setControlPoint(mPreviousIndex, mOldPrevious);
    if (mNextIndex >= 0)
        mShape->setControlPoint(mNextIndex, mOldNext);
    // rebuild runs once, after all the point edits are done.
    mShape->rebuild();
}

void CommandToolCurvePointAdd::redo()
{
    // The neighbours are written at their indexes before the insertion.
    if (mPreviousIndex >= 0)
        mShape->setControlPoint(mPreviousIndex, mNewPrevious);
    if (mNextIndex >= 0)
        mShape->setControlPoint(mNextIndex, mNewNext);
    // Inserting after writing the neighbours means mNextIndex still names the old next neighbour,
    // not the new point.
    mShape->insertControlPoint(mIndex, mPoint);
    mShape->rebuild();
}
