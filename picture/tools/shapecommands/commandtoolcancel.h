#ifndef COMMANDTOOLCANCEL_H
#define COMMANDTOOLCANCEL_H

#include "picture/tools/shapecommands/commandtooldelete.h"

class ToolEditor;

// Takes the shape being edited off its layer (Cancel). Undo puts the very
// shape back where it stood, as it was when Cancel was pressed, and resumes
// its editing.
class CommandToolCancel : public CommandToolDelete
{
public:
    // The shape is the layer's current shape.
    CommandToolCancel(ToolEditor *editor, QSharedPointer<LayerBase> layer);

    void undo() override;

private:
    ToolEditor *mEditor;
};

#endif // COMMANDTOOLCANCEL_H
