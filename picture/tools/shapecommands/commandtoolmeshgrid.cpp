/*
 * Wraps one grid change of a shared mesh as an undoable command. Redo snapshots the mesh's grid
 * state into mBefore and then subdivides or unsubdivides along the chosen axis; undo hands that
 * snapshot back. mBefore is filled only in redo, so undo needs a redo to have run first.
 */
#include "commandtoolmeshgrid.h"

#include <QObject>

namespace {

// Indexed by the Change value, so the order must stay SubdivideX, SubdivideY, UnSubDivideX,
// UnSubDivideY.
const char *const Texts[] = {
    QT_TRANSLATE_NOOP("QObject", "Mesh Subdivide X"),
    QT_TRANSLATE_NOOP("QObject", "Mesh Subdivide Y"),
    QT_TRANSLATE_NOOP("QObject", "Mesh UnSubDivide X"),
    QT_TRANSLATE_NOOP("QObject", "Mesh UnSubDivide Y"),
};

} // namespace

CommandToolMeshGrid::CommandToolMeshGrid(Change change, QSharedPointer<ToolMesh> mesh, ToolMesh::SubDiv mode)
    : QUndoCommand(QObject::tr(Texts[change]))
    , mChange(change)
    , mMesh(mesh)
    , mMode(mode)
{
}

CommandToolMeshGrid::CommandToolMeshGrid(Change change, QSharedPointer<ToolMesh> mesh)
    : CommandToolMeshGrid(change, mesh, mesh->history().value(0, ToolMesh::Linear))
{
}

void CommandToolMeshGrid::undo()
{
    mMesh->restoreGridState(mBefore);
}

void CommandToolMeshGrid::redo()
{
    // The snapshot is taken again on every redo, so a redo after an undo captures the state it is
    // about to change.
    mBefore = mMesh->gridState();
    switch (mChange) {
    case SubdivideX:
        mMesh->subdivideX(mMode);
        break;
    case SubdivideY:
        mMesh->subdivideY(mMode);
        break;
    case UnSubDivideX:
        mMesh->unsubdivideX();
        break;
    case UnSubDivideY:
        mMesh->unsubdivideY();
        break;
    }
}
