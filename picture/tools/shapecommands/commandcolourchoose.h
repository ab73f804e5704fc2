#ifndef COMMANDCOLOURCHOOSE_H
#define COMMANDCOLOURCHOOSE_H

#include <QColor>
#include <QUndoCommand>

class ToolEditor;

// Sets the main brush's first colour and shows it wherever the brush colour
// is shown, with the colour panel's harmony base the colour was chosen
// under. A run of choices merges into one entry, which undoes to the colour
// and base before the first.
class CommandColourChoose : public QUndoCommand
{
public:
    CommandColourChoose(ToolEditor *editor, const QColor &colour, const QColor &base);

    void undo() override;
    void redo() override;
    int id() const override { return 8001; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    void apply(const QColor &colour, const QColor &base);
    static QString textFor(const QColor &colour);

    ToolEditor *mEditor;
    QColor mOldColour;
    QColor mNewColour;
    QColor mOldBase;
    QColor mNewBase;
};

#endif // COMMANDCOLOURCHOOSE_H
