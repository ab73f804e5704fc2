/*
 * Cancel is a delete of the layer's current shape under its own name. undo reuses the delete's
 * restore and resumes editing only when the shape was actually put back.
 */
#include "commandtoolcancel.h"

#include "picture/layers/layerbase.h"
#include "picture/tools/tool.h"
#include "picture/tools/tooleditor.h"

CommandToolCancel::CommandToolCancel(ToolEditor *editor, QSharedPointer<LayerBase> layer)
    : CommandToolDelete(layer, layer ? qSharedPointerDynamicCast<Tool>(layer->currentTool()) : QSharedPointer<Tool>())
    , mEditor(editor)
{
    // Replaces the base's "Tool Delete" text.
    setText(QObject::tr("Tool Cancel"));
}

void CommandToolCancel::undo()
{
    if (CommandToolDelete::restore())
        mEditor->resumeCancelledEditing();
}
