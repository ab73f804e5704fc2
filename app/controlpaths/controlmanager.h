#ifndef CONTROLMANAGER_H
#define CONTROLMANAGER_H

#include <QList>
#include <QObject>
#include <QVariant>

class Control;
class InterfaceControl;
class InterfaceControlListener;

// The control-path tree: maps "/"-separated paths to the slots that take
// their values, either exactly (inputs) or for a whole subtree (handlers).
class ControlManager : public QObject
{
    Q_OBJECT

public:
    // Null when the path has no segments.
    InterfaceControl *registerInput(const QString &path, QObject *target, const char *method);
    InterfaceControl *registerHandler(const QString &path, QObject *target, const char *method);
    // Clears the path's registration and deletes its node and the nodes above
    // it that are left childless and unregistered.
    void removeControl(const QString &path);
    // The node of a fully registered path, else null.
    InterfaceControl *findPath(const QString &path) const;

    void input(const QString &path, const QVariantList &values);
    void input(const QString &path, const QVariant &value);

    // Sends a value out to every listener, in the order they were added.
    void controlOutput(const QString &path, const QVariantList &values);
    void addListener(InterfaceControlListener *listener);

private:
    Control *findNode(const QString &path) const;
    Control *makeNode(const QString &path);

    // Holds the first-level nodes; deleting it deletes the whole tree.
    QObject mRoot;
    QList<InterfaceControlListener *> mListeners;
};

#endif // CONTROLMANAGER_H
