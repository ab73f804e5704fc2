#include "toolfactory.h"

#include <QDebug>
#include <QHash>

namespace {

// Filled by static initialisers, so it must exist before the first of them runs.
QHash<QString, ToolFactory::Creator> &creators()
{
    static QHash<QString, ToolFactory::Creator> table;
    return table;
}

} // namespace

bool ToolFactory::registerClass(const QString &className, Creator creator)
{
    if (creators().contains(className)) {
        qWarning().noquote() << QStringLiteral("Shape class \"%1\" is registered twice").arg(className);
        return false;
    }
    creators().insert(className, creator);
    return true;
}

QSharedPointer<Tool> ToolFactory::create(const QString &className)
{
    const Creator creator = creators().value(className);
    return creator ? creator() : QSharedPointer<Tool>();
}
