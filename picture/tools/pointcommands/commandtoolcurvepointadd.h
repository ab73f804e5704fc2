#ifndef COMMANDTOOLCURVEPOINTADD_H
#define COMMANDTOOLCURVEPOINTADD_H

#include "picture/tools/geometry/curvepoint.h"

#include <QSharedPointer>
#include <QUndoCommand>

class ToolBezier;

// Adds a control point to a Bezier shape: appended, or inserted on the curve
// together with the new handles of its two neighbours. The added point ends
// grabbed; undo removes it and gives the neighbours their old handles back.
class CommandToolCurvePointAdd : public QUndoCommand
{
public:
    CommandToolCurvePointAdd(QSharedPointer<ToolBezier> shape, const CurvePoint &point, int index);
    // Inserts at nextIndex; the neighbours before the edit are read now.
    // With one control point both indexes name it and newNext is written last.
    CommandToolCurvePointAdd(QSharedPointer<ToolBezier> shape, const CurvePoint &point, int previousIndex,
                             int nextIndex, const CurvePoint &newPrevious, const CurvePoint &newNext);

    void undo() override;
    void redo() override;

private:
    QSharedPointer<ToolBezier> mShape;
    CurvePoint mPoint;
    CurvePoint mOldPrevious;
    CurvePoint mOldNext;
    CurvePoint mNewPrevious;
    CurvePoint mNewNext;
    int mIndex;
    int mPreviousIndex = -1;
    int mNextIndex = -1;
};

#endif // COMMANDTOOLCURVEPOINTADD_H
