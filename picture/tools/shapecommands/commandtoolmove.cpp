/*
 * Moves a shared shape by an offset as an undoable command: redo translates by mOffset and undo by
 * its negation. mergeWith folds a later move into this one only when both have the same id and the
 * same press sequence, read from the app at construction, and sums their offsets.
 */
#include "commandtoolmove.h"

#include "app/app.h"
#include "picture/tools/tool.h"

CommandToolMove::CommandToolMove(QSharedPointer<Tool> shape, const QPointF &offset)
    : QUndoCommand(QObject::tr("Tool Move"))
    , mShape(shape)
    , mOffset(offset)
    , mPressSequence(App::instance()->pressSequence())
{
}

void CommandToolMove::undo()
{
    mShape->translate(-mOffset);
}

void CommandToolMove::redo()
{
    mShape->translate(mOffset);
}

bool CommandToolMove::mergeWith(const QUndoCommand *other)
{
    if (other->id() != id())
        return false;
    const auto *move = static_cast<const CommandToolMove *>(other);
    if (move->mPressSequence != mPressSequence)
        return false;
    mOffset += move->mOffset;
    return true;
}
