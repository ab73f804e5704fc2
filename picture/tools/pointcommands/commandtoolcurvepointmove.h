#ifndef COMMANDTOOLCURVEPOINTMOVE_H
#define COMMANDTOOLCURVEPOINTMOVE_H

#include <QPointF>
#include <QSharedPointer>
#include <QUndoCommand>

class ToolBezier;

// Moves a control point of a Bezier shape, or one of its handles. All moves of
// one button press merge into one undo entry, whose undo moves back by the sum.
class CommandToolCurvePointMove : public QUndoCommand
{
public:
    CommandToolCurvePointMove(QSharedPointer<ToolBezier> shape, const QPointF &delta, int index, int part);

    void undo() override;
    void redo() override;
    int id() const override { return 334958; }
    // Takes the delta of a later move of the same press. Index and part are
    // not compared: one press drags one part of one point.
    bool mergeWith(const QUndoCommand *other) override;

private:
    QSharedPointer<ToolBezier> mShape;
    QPointF mDelta;
    int mIndex;
    int mPart;
    int mPressSequence;
};

#endif // COMMANDTOOLCURVEPOINTMOVE_H
