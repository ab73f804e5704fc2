#ifndef COMMANDTOOLPOINTMOVE_H
#define COMMANDTOOLPOINTMOVE_H

#include <QList>
#include <QPointF>
#include <QSharedPointer>
#include <QUndoCommand>

class Tool;

// Moves listed points of a shape by a delta. All moves of one button press
// merge into one undo entry, whose undo moves the points back by the sum.
class CommandToolPointMove : public QUndoCommand
{
public:
    CommandToolPointMove(QSharedPointer<Tool> shape, const QPointF &delta, const QList<int> &indexes);
    CommandToolPointMove(QSharedPointer<Tool> shape, const QPointF &delta, int index);

    void undo() override;
    void redo() override;
    int id() const override { return 349058; }
    // Takes the delta of a later move of the same press. Shape and indexes are
    // not compared: one press drags one handle of one shape.
    bool mergeWith(const QUndoCommand *other) override;

private:
    QSharedPointer<Tool> mShape;
    QPointF mDelta;
    QList<int> mIndexes;
    int mPressSequence;
};

#endif // COMMANDTOOLPOINTMOVE_H
