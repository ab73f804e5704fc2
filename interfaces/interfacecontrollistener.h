#ifndef INTERFACECONTROLLISTENER_H
#define INTERFACECONTROLLISTENER_H

#include <QString>
#include <QVariantList>
#include <QtPlugin>

// Receives the control values that the application sends out by path.
class InterfaceControlListener
{
public:
    virtual ~InterfaceControlListener() {}

    virtual void controlOutput(const QString &path, const QVariantList &values) = 0;
};

#define InterfaceControlListener_iid "com.dorvex.Quenwick.InterfaceControlListener/1.0"
Q_DECLARE_INTERFACE(InterfaceControlListener, InterfaceControlListener_iid)

#endif // INTERFACECONTROLLISTENER_H
