#ifndef TOOLEDITOR_H
#define TOOLEDITOR_H

class Brush;
class QColor;

// The window in which shapes are drawn and edited, as the shape commands
// reach it. The main window implements it, so the commands never include it.
class ToolEditor
{
public:
    virtual ~ToolEditor() {}

    // The brush new shapes are drawn with.
    virtual Brush &mainBrush() = 0;
    // Every place that shows the brush colour shows this one, the colour panel
    // with the harmonies of the base colour it was chosen under; nothing is
    // emitted.
    virtual void showColour(const QColor &colour, const QColor &base) = 0;
    // The base colour of the colour shown last.
    virtual QColor colourBase() const = 0;
    // Finishes the current shape of the layer that the work area's mode names.
    virtual void escapeEvent2() = 0;
    // A cancelled shape is back on its layer: editing resumes with Done and
    // Cancel enabled, and the work area repaints.
    virtual void resumeCancelledEditing() = 0;
};

#endif // TOOLEDITOR_H
