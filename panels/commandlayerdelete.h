#ifndef COMMANDLAYERDELETE_H
#define COMMANDLAYERDELETE_H

#include <QSharedPointer>
#include <QUndoCommand>

class Layer;
class LayerWidget;

// Takes a layer out of the layer panel and the picture; the command keeps
// the layer, so undo puts it back in its place with its shapes.
class CommandLayerDelete : public QUndoCommand
{
public:
    CommandLayerDelete(LayerWidget *panel, const QSharedPointer<Layer> &layer, int parentId, int index, int id);

    void undo() override;
    void redo() override;

private:
    LayerWidget *mPanel;
    QSharedPointer<Layer> mLayer;
    int mParentId;
    int mIndex;
    int mId;
};

#endif // COMMANDLAYERDELETE_H
