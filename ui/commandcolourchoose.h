#ifndef COMMANDCOLOURCHOOSE_H
#define COMMANDCOLOURCHOOSE_H

#include <QColor>
#include <QCoreApplication>
#include <QPointer>
#include <QUndoCommand>

class Brush;
class ColourCalculator;

// A colour choice for painting: the colour panel shows the colour and the
// main brush paints with it. Later choices merge into it, so a drag through
// colours is one step to undo.
class CommandColourChoose : public QUndoCommand
{
    Q_DECLARE_TR_FUNCTIONS(CommandColourChoose)

public:
    // The brush is the main window's and outlives the undo history.
    CommandColourChoose(ColourCalculator *panel, Brush *brush, const QColor &colour);

    void redo() override;
    void undo() override;
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

private:
    void show(const QColor &colour);

    QPointer<ColourCalculator> mPanel;
    Brush *mBrush;
    QColor mPrevious;
    QColor mColour;
};

#endif // COMMANDCOLOURCHOOSE_H
