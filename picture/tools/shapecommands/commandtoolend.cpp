/*
 * Undo command for finishing the layer's current shape. The shape is captured at construction;
 * redo asks the editor to end editing, and undo hands the layer and shape to the app to edit
 * again.
 */
#include "commandtoolend.h"

#include "app/app.h"
#include "picture/layers/layerbase.h"
#include "picture/tools/tool.h"
#include "picture/tools/tooleditor.h"

CommandToolEnd::CommandToolEnd(ToolEditor *editor, QSharedPointer<LayerBase> layer)
    : QUndoCommand(QObject::tr("Tool End"))
    , mEditor(editor)
    , mLayer(layer)
    , mShape(layer ? qSharedPointerDynamicCast<Tool>(layer->currentTool()) : QSharedPointer<Tool>())
{
}

void CommandToolEnd::undo()
{
    // If the layer had no current shape at construction, undo does nothing.
    if (mLayer && mShape)
        App::instance()->editTool(mLayer, mShape);
}

void CommandToolEnd::redo()
{
    mEditor->escapeEvent2();
}
