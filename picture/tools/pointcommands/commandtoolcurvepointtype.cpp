#include "commandtoolcurvepointtype.h"

#include "picture/tools/shapes/toolbezier.h"

// Undo command that flips a Bezier control point's type. redo and undo both call toggleType, so no
// old type needs storing.
CommandToolCurvePointType::CommandToolCurvePointType(QSharedPointer<ToolBezier> shape, int index)
    : QUndoCommand(QObject::tr("Point Type"))
    , mShape(shape)
    , mIndex(index)
{
}

void CommandToolCurvePointType::undo()
{
    mShape->toggleType(mIndex);
}

void CommandToolCurvePointType::redo()
{
    mShape->toggleType(mIndex);
}
