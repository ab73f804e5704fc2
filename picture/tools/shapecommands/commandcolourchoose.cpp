/*
 * Undo command that sets the main brush's first colour and the colour panel's base together. The
 * old colour and base are read from the editor at construction. undo and redo both go through
 * apply, which shows the pair in the editor and then sets the brush. mergeWith takes the newer
 * pair but keeps the old one, so undo returns to the state before the run.
 */
#include "commandcolourchoose.h"

#include "picture/tools/brush/brush.h"
#include "picture/tools/tooleditor.h"

#include <QObject>

CommandColourChoose::CommandColourChoose(ToolEditor *editor, const QColor &colour, const QColor &base)
    : QUndoCommand(textFor(colour))
    , mEditor(editor)
    , mOldColour(editor->mainBrush().colour1())
    , mNewColour(colour)
    , mOldBase(editor->colourBase())
    , mNewBase(base)
{
}

void CommandColourChoose::undo()
{
    apply(mOldColour, mOldBase);
}

void CommandColourChoose::redo()
{
    apply(mNewColour, mNewBase);
}

bool CommandColourChoose::mergeWith(const QUndoCommand *other)
{
    // Every later colour choice merges, whatever its colour or base; only the id is checked.
    if (other->id() != id())
        return false;
    const auto *next = static_cast<const CommandColourChoose *>(other);
    mNewColour = next->mNewColour;
    mNewBase = next->mNewBase;
    // The entry's text follows the latest colour.
    setText(textFor(mNewColour));
    return true;
}

void CommandColourChoose::apply(const QColor &colour, const QColor &base)
{
    mEditor->showColour(colour, base);
    // Setting the colour stamps the brush's update time, so its shapes redraw.
    mEditor->mainBrush().setColor1(colour);
}

QString CommandColourChoose::textFor(const QColor &colour)
{
    // QColor::name() gives #rrggbb, so the text reads like "Colour: #ff8000".
    return QObject::tr("Colour: ") + colour.name();
}
