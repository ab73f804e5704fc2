/*
 * Undo command that moves one part of a Bezier control point by a delta; undo applies the negated
 * delta. It records the app's press sequence at construction. mergeWith folds later moves from the
 * same press into this command by summing their deltas, so one drag is one undo step.
 */
#include "commandtoolcurvepointmove.h"

#include "app/app.h"
#include "picture/tools/shapes/toolbezier.h"

CommandToolCurvePointMove::CommandToolCurvePointMove(QSharedPointer<ToolBezier> shape, const QPointF &delta, int index,
                                                     int part)
    : QUndoCommand(QObject::tr("Point Move"))
    , mShape(shape)
    , mDelta(delta)
    , mIndex(index)
    , mPart(part)
    , mPressSequence(App::instance()->pressSequence())
{
}

void CommandToolCurvePointMove::undo()
{
    mShape->moveControlPoint(mIndex, mPart, -mDelta);
}

void CommandToolCurvePointMove::redo()
{
    mShape->moveControlPoint(mIndex, mPart, mDelta);
}

bool CommandToolCurvePointMove::mergeWith(const QUndoCommand *other)
{
    if (other->id() != id())
        return false;
    const auto *move = static_cast<const CommandToolCurvePointMove *>(other);
    // A different press sequence means a new drag, which stays its own entry.
    if (move->mPressSequence != mPressSequence)
        return false;
    // Moves of (2,0) then (3,1) in one press leave (5,1), undone in one step.
    mDelta += move->mDelta;
    return true;
}
