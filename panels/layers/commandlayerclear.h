#ifndef COMMANDLAYERCLEAR_H
#define COMMANDLAYERCLEAR_H

#include <QList>
#include <QSharedPointer>
#include <QUndoCommand>

class Layer;
class Tool;

// Takes every shape off one layer, leaving its child layers alone; undo
// gives the shapes back.
class CommandLayerClear : public QUndoCommand
{
public:
    explicit CommandLayerClear(const QSharedPointer<Layer> &layer);

    void undo() override;
    void redo() override;

private:
    QSharedPointer<Layer> mLayer;
    QList<QSharedPointer<Tool>> mTools;
};

#endif // COMMANDLAYERCLEAR_H
