#ifndef COMMANDTOOLCURVEPOINTREMOVE_H
#define COMMANDTOOLCURVEPOINTREMOVE_H

#include "picture/tools/geometry/curvepoint.h"

#include <QSharedPointer>
#include <QUndoCommand>

class ToolBezier;

// Removes a control point of a Bezier shape; undo puts the very same point
// back at its index, grabbed.
class CommandToolCurvePointRemove : public QUndoCommand
{
public:
    CommandToolCurvePointRemove(QSharedPointer<ToolBezier> shape, int index);

    void undo() override;
    void redo() override;

private:
    QSharedPointer<ToolBezier> mShape;
    CurvePoint mPoint;
    int mIndex;
};

#endif // COMMANDTOOLCURVEPOINTREMOVE_H
