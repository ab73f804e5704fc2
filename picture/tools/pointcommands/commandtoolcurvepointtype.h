#ifndef COMMANDTOOLCURVEPOINTTYPE_H
#define COMMANDTOOLCURVEPOINTTYPE_H

#include <QSharedPointer>
#include <QUndoCommand>

class ToolBezier;

// Switches a control point of a Bezier shape between smooth and free; undo
// switches it back.
class CommandToolCurvePointType : public QUndoCommand
{
public:
    CommandToolCurvePointType(QSharedPointer<ToolBezier> shape, int index);

    void undo() override;
    void redo() override;

private:
    QSharedPointer<ToolBezier> mShape;
    int mIndex;
};

#endif // COMMANDTOOLCURVEPOINTTYPE_H
