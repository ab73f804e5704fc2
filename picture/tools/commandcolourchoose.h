#ifndef COMMANDCOLOURCHOOSE_H
#define COMMANDCOLOURCHOOSE_H

#include <QColor>
#include <QUndoCommand>

class ToolEditor;

// Sets the main brush's first colour and the colour panel's colour. A run of
// choices merges into one entry, which undoes to the colour before the first.
class CommandColourChoose : public QUndoCommand
{
public:
    CommandColourChoose(ToolEditor *editor, const QColor &colour);

    void undo() override;
    void redo() override;
    int id() const override { return 8001; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    void apply(const QColor &colour);
    static QString textFor(const QColor &colour);

    ToolEditor *mEditor;
    QColor mOldColour;
    QColor mNewColour;
};

#endif // COMMANDCOLOURCHOOSE_H
