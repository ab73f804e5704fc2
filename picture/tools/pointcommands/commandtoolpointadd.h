#ifndef COMMANDTOOLPOINTADD_H
#define COMMANDTOOLPOINTADD_H

#include <QPointF>
#include <QSharedPointer>
#include <QUndoCommand>

class Tool;

// Inserts one point into a shape's outline at an index.
class CommandToolPointAdd : public QUndoCommand
{
public:
    CommandToolPointAdd(QSharedPointer<Tool> shape, const QPointF &point, int index);

    // Undo reads the point back before removing it, so a point dragged after
    // it was added returns where the drag ended on redo.
    void undo() override;
    void redo() override;

private:
    QSharedPointer<Tool> mShape;
    QPointF mPoint;
    int mIndex;
};

#endif // COMMANDTOOLPOINTADD_H
