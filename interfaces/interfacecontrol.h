#ifndef INTERFACECONTROL_H
#define INTERFACECONTROL_H

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtPlugin>

class QObject;

// One node of the control-path tree: a path segment that may deliver values
// to an input slot, and values for unregistered paths below it to a handler.
class InterfaceControl
{
public:
    virtual ~InterfaceControl() {}

    virtual QString name() const = 0;
    virtual QStringList childNames() const = 0;
    virtual void setName(const QString &name) = 0;
    // Invokes the input method with (path, values).
    virtual void input(const QString &path, const QVariantList &values) = 0;
    virtual void input(const QString &path, const QVariant &value) = 0;
    virtual void setHandler(QObject *target, const QString &method) = 0;
    // Invokes the handler method with (path, rest of the path below this node, values).
    virtual void handle(const QString &path, const QString &rest, const QVariantList &values) = 0;
};

#define InterfaceControl_iid "com.dorvex.Quenwick.InterfaceControl/1.0"
Q_DECLARE_INTERFACE(InterfaceControl, InterfaceControl_iid)

#endif // INTERFACECONTROL_H
