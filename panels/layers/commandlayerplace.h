#ifndef COMMANDLAYERPLACE_H
#define COMMANDLAYERPLACE_H

#include <QSharedPointer>
#include <QUndoCommand>

class Layer;
class LayerWidget;

// A layer and its place in the layer panel (parent id, row, id): the base of
// the commands that put a layer into the panel and take it out again.
class CommandLayerPlace : public QUndoCommand
{
public:
    CommandLayerPlace(const QString &text, LayerWidget *panel, const QSharedPointer<Layer> &layer, int parentId,
                      int index, int id);

protected:
    // Puts the layer into the panel at its place.
    void place();
    // Takes it out of the panel and out of the picture.
    void takeOut();

private:
    LayerWidget *mPanel;
    QSharedPointer<Layer> mLayer;
    int mParentId;
    int mIndex;
    int mId;
};

#endif // COMMANDLAYERPLACE_H
