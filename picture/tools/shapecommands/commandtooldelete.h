#ifndef COMMANDTOOLDELETE_H
#define COMMANDTOOLDELETE_H

#include <QSharedPointer>
#include <QUndoCommand>

class LayerBase;
class Tool;

// Takes a shape off its layer. Undo puts it back at its former place in the
// drawing order.
class CommandToolDelete : public QUndoCommand
{
public:
    CommandToolDelete(QSharedPointer<LayerBase> layer, QSharedPointer<Tool> shape);

    void undo() override;
    void redo() override;

protected:
    // Puts the shape back; false when it was not off the layer.
    bool restore();

private:
    QSharedPointer<LayerBase> mLayer;
    QSharedPointer<Tool> mShape;
    // Where the shape stood; -1 while it is not off the layer.
    int mIndex = -1;
};

#endif // COMMANDTOOLDELETE_H
