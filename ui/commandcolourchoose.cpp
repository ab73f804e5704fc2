/*
 * Redo and undo both go through show, which sets the colour on the panel, if it still exists, and
 * on the brush. The previous colour comes from the brush when the command is made. A merge keeps
 * that colour and takes the newer one, so one undo returns to the colour from before the whole
 * drag.
 */
#include "commandcolourchoose.h"

#include "panels/colourcalculator.h"
#include "picture/tools/brush.h"

namespace {

// Shared by every colour choice, so any two merge.
const int colourChooseId = 0x434f4c52; // "COLR"

} // namespace

// The previous colour is read here, so the command must be made before the brush's colour changes.
CommandColourChoose::CommandColourChoose(ColourCalculator *panel, Brush *brush, const QColor &colour)
    : QUndoCommand(tr("Colour Choose"))
    , mPanel(panel)
    , mBrush(brush)
    , mPrevious(brush->colour1())
    , mColour(colour)
{
}

void CommandColourChoose::redo()
{
    show(mColour);
}

void CommandColourChoose::undo()
{
    show(mPrevious);
}

void CommandColourChoose::show(const QColor &colour)
{
    if (mPanel)
        mPanel->setColour(colour);
    mBrush->setColor1(colour);
}

int CommandColourChoose::id() const
{
    return colourChooseId;
}

bool CommandColourChoose::mergeWith(const QUndoCommand *other)
{
    // QUndoStack offers only commands with a matching id, so other is a colour choice; mPrevious
    // stays as it was.
    mColour = static_cast<const CommandColourChoose *>(other)->mColour;
    return true;
}
