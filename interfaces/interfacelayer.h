#ifndef INTERFACELAYER_H
#define INTERFACELAYER_H

#include <QSharedPointer>
#include <QUuid>
#include <QtPlugin>

class InterfaceTool;
class QObject;

// A layer of shapes as the rest of the program and the plug-ins hold it.
// Operations that take a shape find it by its QUuid and act on the first
// entry with that QUuid.
class InterfaceLayer
{
public:
    virtual ~InterfaceLayer() {}

    virtual QUuid uuid() const = 0;
    virtual QObject *object() = 0;
    virtual QObject *layerObject() = 0;
    virtual QSharedPointer<InterfaceTool> currentTool() const = 0;
    virtual void addTool(QSharedPointer<InterfaceTool> tool) = 0;
    virtual void removeTool(QSharedPointer<InterfaceTool> tool) = 0;
    virtual void moveToolDown(QSharedPointer<InterfaceTool> tool) = 0;
    virtual void moveToolUp(QSharedPointer<InterfaceTool> tool) = 0;
    virtual void moveToolToBottom(QSharedPointer<InterfaceTool> tool) = 0;
    virtual void moveToolToTop(QSharedPointer<InterfaceTool> tool) = 0;
    virtual void setToolVisible(QSharedPointer<InterfaceTool> tool, bool visible) = 0;
    virtual QSharedPointer<InterfaceTool> findTool(const QUuid &uuid) const = 0;
};

#define InterfaceLayer_iid "com.dorvex.Quenwick.InterfaceLayer/1.0"
Q_DECLARE_INTERFACE(InterfaceLayer, InterfaceLayer_iid)

#endif // INTERFACELAYER_H
