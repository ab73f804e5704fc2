#ifndef CONTROL_H
#define CONTROL_H

#include <QObject>
#include <QPointer>

#include "interfaces/interfacecontrol.h"

// A node of the control-path tree: its object name is its path segment, its
// QObject parent the node above. Targets are held weakly, so a target that
// is destroyed without removing its path is simply no longer invoked.
class Control : public QObject, public InterfaceControl
{
    Q_OBJECT
    Q_INTERFACES(InterfaceControl)

public:
    explicit Control(QObject *parent = nullptr);

    QString name() const override { return objectName(); }
    QStringList childNames() const override;
    void setName(const QString &name) override { setObjectName(name); }
    void input(const QString &path, const QVariantList &values) override;
    void input(const QString &path, const QVariant &value) override;
    void setHandler(QObject *target, const QString &method) override;
    void handle(const QString &path, const QString &rest, const QVariantList &values) override;

    void setInput(QObject *target, const QString &method);
    // Whether an input or a handler with a living target is registered here.
    bool isRegistered() const;
    void clearRegistration();

private:
    QPointer<QObject> mInputTarget;
    QString mInputMethod;
    QPointer<QObject> mHandlerTarget;
    QString mHandlerMethod;
};

#endif // CONTROL_H
