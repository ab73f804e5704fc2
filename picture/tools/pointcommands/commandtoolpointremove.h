#ifndef COMMANDTOOLPOINTREMOVE_H
#define COMMANDTOOLPOINTREMOVE_H

#include <QPointF>
#include <QSharedPointer>
#include <QUndoCommand>

class Tool;

// Removes one point of a shape's outline by index; undo puts it back.
class CommandToolPointRemove : public QUndoCommand
{
public:
    // Reads the point to remove from the shape now.
    CommandToolPointRemove(QSharedPointer<Tool> shape, int index);

    void undo() override;
    void redo() override;

private:
    QSharedPointer<Tool> mShape;
    QPointF mPoint;
    int mIndex;
};

#endif // COMMANDTOOLPOINTREMOVE_H
