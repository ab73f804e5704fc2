/*
 * Undo command that clones shapes onto a layer. The copies are made on the first redo and kept, so
 * undo removes them and later redos re-add the same objects. copies() lets callers reach them
 * after the push.
 */
#include "commandduplicate.h"

#include "interfaces/interfacelayer.h"
#include "interfaces/interfacetool.h"

#include <QObject>

CommandDuplicate::CommandDuplicate(QSharedPointer<InterfaceLayer> layer,
                                   const QList<QSharedPointer<InterfaceTool>> &sources)
    : QUndoCommand(QObject::tr("Duplicate"))
    , mLayer(layer)
    , mSources(sources)
{
}

void CommandDuplicate::undo()
{
    for (const QSharedPointer<InterfaceTool> &copy : qAsConst(mCopies))
        mLayer->removeTool(copy);
}

void CommandDuplicate::redo()
{
    // Clones only while no copy exists yet. If every clone failed, the list stays empty and the
    // next redo tries again.
    if (mCopies.isEmpty()) {
        for (const QSharedPointer<InterfaceTool> &source : qAsConst(mSources)) {
            // Null sources and null clones are skipped, so there can be fewer copies than sources.
            if (InterfaceTool *copy = source ? source->clone() : nullptr)
                mCopies.append(QSharedPointer<InterfaceTool>(copy));
        }
    }
    for (const QSharedPointer<InterfaceTool> &copy : qAsConst(mCopies))
        mLayer->addTool(copy);
}
