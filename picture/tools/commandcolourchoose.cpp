/*
 * An undo command that sets the main brush's first colour and the colour panel's display together.
 * The old colour is taken from the brush when the command is built, before redo first runs.
 */
#include "commandcolourchoose.h"

#include "picture/tools/brush.h"
#include "picture/tools/tooleditor.h"

#include <QObject>

CommandColourChoose::CommandColourChoose(ToolEditor *editor, const QColor &colour)
    : QUndoCommand(textFor(colour))
    , mEditor(editor)
    , mOldColour(editor->mainBrush().colour1())
    , mNewColour(colour)
{
}

void CommandColourChoose::undo()
{
    apply(mOldColour);
}

void CommandColourChoose::redo()
{
    apply(mNewColour);
}

bool CommandColourChoose::mergeWith(const QUndoCommand *other)
{
    if (other->id() != id())
        return false;
    // Only the newest colour is taken over. mOldColour stays the one from the first command, so
    // undoing the merged entry goes back to the colour before the whole run.
    mNewColour = static_cast<const CommandColourChoose *>(other)->mNewColour;
    setText(textFor(mNewColour));
    return true;
}

void CommandColourChoose::apply(const QColor &colour)
{
    mEditor->showColour(colour);
    // Setting the colour stamps the brush's update time, so its shapes redraw.
    mEditor->mainBrush().setColor1(colour);
}

QString CommandColourChoose::textFor(const QColor &colour)
{
    return QObject::tr("Colour: ") + colour.name();
}
