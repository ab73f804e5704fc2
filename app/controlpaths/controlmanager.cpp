/*
 * Keeps control nodes as a QObject tree under mRoot, one node per path segment, and routes values
 * along it. makeNode creates missing segments when registering, while findNode only walks segments
 * that exist. input walks the path and calls the input slot of the final node, or the handler of
 * the deepest node reached once a segment has no node. removeControl prunes emptied nodes upward.
 */
#include "controlmanager.h"

#include "control.h"
#include "interfaces/interfacecontrollistener.h"

namespace {

QStringList segmentsOf(const QString &path)
{
    // Empty segments are dropped, so "/a//b/" and "a/b" name the same node, and a path of only
    // slashes has no segments.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Looks at the node's direct children first, then at each child's subtree in
// turn, so a segment may match a node more than one level down.
Control *findSegment(const QObject *node, const QString &segment)
{
    return node->findChild<Control *>(segment, Qt::FindChildrenRecursively);
}

} // namespace

InterfaceControl *ControlManager::registerInput(const QString &path, QObject *target, const char *method)
{
    Control *node = makeNode(path);
    // Skipped for an empty path, since makeNode then returns null.
    if (node)
        node->setInput(target, QString::fromLatin1(method));
    return node;
}

InterfaceControl *ControlManager::registerHandler(const QString &path, QObject *target, const char *method)
{
    Control *node = makeNode(path);
    if (node)
        node->setHandler(target, QString::fromLatin1(method));
    return node;
}

void ControlManager::removeControl(const QString &path)
{
    Control *node = findNode(path);
    if (!node)
        return;
    node->clearRegistration();
    // A node above that still has its own registration stays, childless or not.
    while (node && node->children().isEmpty() && !node->isRegistered()) {
        // Read before the delete; at the top level the parent is mRoot, which is no Control, so
        // the cast gives null and the loop stops without deleting the root.
        Control *parent = qobject_cast<Control *>(node->parent());
        delete node;
        node = parent;
    }
}

InterfaceControl *ControlManager::findPath(const QString &path) const
{
    return findNode(path);
}

void ControlManager::input(const QString &path, const QVariantList &values)
{
    const QStringList segments = segmentsOf(path);
    QObject *current = &mRoot;
    for (int i = 0; i < segments.size(); ++i) {
        Control *found = findSegment(current, segments.at(i));
        if (!found) {
            // Unregistered segments go to the handler of the last node found;
            // at the root level nothing takes them.
            if (Control *control = qobject_cast<Control *>(current))
                control->handle(path, segments.mid(i).join(QLatin1Char('/')), values);
            return;
        }
        current = found;
        // Only the node of the last segment gets the input, not the nodes passed on the way.
        if (i == segments.size() - 1)
            found->input(path, values);
    }
}

void ControlManager::input(const QString &path, const QVariant &value)
{
    input(path, QVariantList{value});
}

void ControlManager::controlOutput(const QString &path, const QVariantList &values)
{
    // Iterates a copy, so a listener added during the loop does not disturb it.
    const QList<InterfaceControlListener *> listeners = mListeners;
    for (InterfaceControlListener *listener : listeners)
        listener->controlOutput(path, values);
}

void ControlManager::addListener(InterfaceControlListener *listener)
{
    mListeners.append(listener);
}

Control *ControlManager::findNode(const QString &path) const
{
    Control *node = nullptr;
    const QObject *current = &mRoot;
    // Every segment must exist; an empty path gives null.
    for (const QString &segment : segmentsOf(path)) {
        node = findSegment(current, segment);
        if (!node)
            return nullptr;
        current = node;
    }
    return node;
}

Control *ControlManager::makeNode(const QString &path)
{
    Control *node = nullptr;
    QObject *current = &mRoot;
    for (const QString &segment : segmentsOf(path)) {
        node = findSegment(current, segment);
        if (!node) {
            // Parented to the node above, so deleting mRoot frees it, and its object name lets
            // findSegment find it.
            node = new Control(current);
            node->setName(segment);
        }
        current = node;
    }
    return node;
}
