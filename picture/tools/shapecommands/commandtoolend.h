#ifndef COMMANDTOOLEND_H
#define COMMANDTOOLEND_H

#include <QSharedPointer>
#include <QUndoCommand>

class LayerBase;
class Tool;
class ToolEditor;

// Finishes the shape being edited (Done). Undo makes it the layer's shape
// being edited again.
class CommandToolEnd : public QUndoCommand
{
public:
    // The shape is the layer's current shape.
    CommandToolEnd(ToolEditor *editor, QSharedPointer<LayerBase> layer);

    void undo() override;
    // Finishes the current shape of the layer that the work area's mode
    // names at this moment.
    void redo() override;

private:
    ToolEditor *mEditor;
    QSharedPointer<LayerBase> mLayer;
    QSharedPointer<Tool> mShape;
};

#endif // COMMANDTOOLEND_H
