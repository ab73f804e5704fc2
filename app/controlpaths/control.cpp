/*
 * Forwards values that reach a control-path node to the slots registered on it. The slot is named
 * by a string and called through QMetaObject::invokeMethod with AutoConnection, so a target on
 * another thread gets a queued call. Input slots get the full path and the values, and handler
 * slots also get the unmatched rest of the path. Registering again replaces the earlier target and
 * method.
 */
#include "control.h"

Control::Control(QObject *parent)
    : QObject(parent)
{
}

QStringList Control::childNames() const
{
    QStringList names;
    for (const QObject *child : children())
        names.append(child->objectName());
    return names;
}

void Control::input(const QString &path, const QVariantList &values)
{
    if (!mInputTarget)
        return;
    // invokeMethod looks the slot up by bare name and argument types and returns false, doing
    // nothing, when none matches.
    QMetaObject::invokeMethod(mInputTarget, mInputMethod.toLatin1().constData(), Qt::AutoConnection,
                              Q_ARG(QString, path), Q_ARG(QVariantList, values));
}

void Control::input(const QString &path, const QVariant &value)
{
    // Wraps the single value so the slot always takes a QVariantList.
    input(path, QVariantList{value});
}

void Control::setHandler(QObject *target, const QString &method)
{
    mHandlerTarget = target;
    mHandlerMethod = method;
}

void Control::handle(const QString &path, const QString &rest, const QVariantList &values)
{
    if (!mHandlerTarget)
        return;
    QMetaObject::invokeMethod(mHandlerTarget, mHandlerMethod.toLatin1().constData(), Qt::AutoConnection,
                              Q_ARG(QString, path), Q_ARG(QString, rest), Q_ARG(QVariantList, values));
}

void Control::setInput(QObject *target, const QString &method)
{
    mInputTarget = target;
    mInputMethod = method;
}

bool Control::isRegistered() const
{
    return mInputTarget || mHandlerTarget;
}

void Control::clearRegistration()
{
    // Null targets make both input and handle return at once, and make isRegistered false.
    setInput(nullptr, QString());
    setHandler(nullptr, QString());
}
