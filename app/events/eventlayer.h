#ifndef EVENTLAYER_H
#define EVENTLAYER_H

#include <QObject>
#include <QSharedPointer>

class InterfaceLayer;

// Carries the changes of the layer set and of the current layer.
class EventLayer : public QObject
{
    Q_OBJECT

signals:
    void layerAdded(QSharedPointer<InterfaceLayer> layer);
    void layerRemoved(QSharedPointer<InterfaceLayer> layer);
    void layerChanged(QSharedPointer<InterfaceLayer> old, QSharedPointer<InterfaceLayer> current);
    void layerSelected(QSharedPointer<InterfaceLayer> layer);
    // Before any change of the current layer or of the layer set.
    void layerAboutToChange();
};

#endif // EVENTLAYER_H
