#ifndef COMMANDLAYERADD_H
#define COMMANDLAYERADD_H

#include <QSharedPointer>
#include <QUndoCommand>

class Layer;
class LayerWidget;

// Adds a new layer named "Layer <id>" to the layer panel; undo takes it out
// of the panel and the picture. Redo after undo brings back the same layer.
class CommandLayerAdd : public QUndoCommand
{
public:
    CommandLayerAdd(LayerWidget *panel, int parentId, int index, int id);

    void undo() override;
    void redo() override;

    QSharedPointer<Layer> layer() const { return mLayer; }

private:
    LayerWidget *mPanel;
    QSharedPointer<Layer> mLayer;
    int mParentId;
    int mIndex;
    int mId;
};

#endif // COMMANDLAYERADD_H
