/*
 * Undo command that moves a set of a Tool's points by one shared delta: +delta on redo, -delta on
 * undo. The single-index constructor wraps its index in a one-item list. Construction records the
 * app's press sequence, and mergeWith sums the deltas of later moves from the same press.
 */
#include "commandtoolpointmove.h"

#include "app/app.h"
#include "picture/tools/tool.h"

CommandToolPointMove::CommandToolPointMove(QSharedPointer<Tool> shape, const QPointF &delta, const QList<int> &indexes)
    : QUndoCommand(QObject::tr("Point Move"))
    , mShape(shape)
    , mDelta(delta)
    , mIndexes(indexes)
    , mPressSequence(App::instance()->pressSequence())
{
}

CommandToolPointMove::CommandToolPointMove(QSharedPointer<Tool> shape, const QPointF &delta, int index)
    : CommandToolPointMove(shape, delta, QList<int>{index})
{
}

void CommandToolPointMove::undo()
{
    mShape->movePoints(mIndexes, -mDelta);
}

void CommandToolPointMove::redo()
{
    mShape->movePoints(mIndexes, mDelta);
}

bool CommandToolPointMove::mergeWith(const QUndoCommand *other)
{
    // Equal ids make the static_cast below valid.
    if (other->id() != id())
        return false;
    const auto *move = static_cast<const CommandToolPointMove *>(other);
    if (move->mPressSequence != mPressSequence)
        return false;
    // Moves of (1,1) then (-4,2) in one press become (-3,3); undo then moves the points by (3,-3).
    mDelta += move->mDelta;
    return true;
}
