#ifndef COMMANDTOOLMOVE_H
#define COMMANDTOOLMOVE_H

#include <QPointF>
#include <QSharedPointer>
#include <QUndoCommand>

class Tool;

// Moves a whole shape by its transform. All moves of one button press merge
// into one entry, whose undo moves the shape back by their sum.
class CommandToolMove : public QUndoCommand
{
public:
    CommandToolMove(QSharedPointer<Tool> shape, const QPointF &offset);

    void undo() override;
    void redo() override;
    int id() const override { return 334558; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    QSharedPointer<Tool> mShape;
    QPointF mOffset;
    int mPressSequence;
};

#endif // COMMANDTOOLMOVE_H
