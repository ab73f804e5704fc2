#ifndef EVENTTOOL_H
#define EVENTTOOL_H

#include <QObject>
#include <QSharedPointer>

class InterfaceLayer;
class InterfaceTool;

// Carries shapes joining and leaving a layer.
class EventTool : public QObject
{
    Q_OBJECT

signals:
    void toolAdded(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> tool);
    void toolRemoved(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> tool);
};

#endif // EVENTTOOL_H
