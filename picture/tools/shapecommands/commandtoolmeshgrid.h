#ifndef COMMANDTOOLMESHGRID_H
#define COMMANDTOOLMESHGRID_H

#include "picture/tools/shapes/toolmesh.h"

#include <QSharedPointer>
#include <QUndoCommand>

// Refines or coarsens a mesh along one axis. Undo restores the grid, its
// levels and its history exactly as they were, points moved by hand
// included; at a level limit, where nothing changes, undo changes nothing.
class CommandToolMeshGrid : public QUndoCommand
{
public:
    enum Change
    {
        SubdivideX,
        SubdivideY,
        UnSubDivideX,
        UnSubDivideY
    };

    CommandToolMeshGrid(Change change, QSharedPointer<ToolMesh> mesh, ToolMesh::SubDiv mode);
    // The mode is the mesh's newest subdivision mode (Linear for none).
    CommandToolMeshGrid(Change change, QSharedPointer<ToolMesh> mesh);

    void undo() override;
    void redo() override;

    ToolMesh::SubDiv mode() const { return mMode; }

private:
    Change mChange;
    QSharedPointer<ToolMesh> mMesh;
    ToolMesh::SubDiv mMode;
    ToolMesh::GridState mBefore;
};

// The command of one change, built from the mesh (and the mode, when refining).
template<CommandToolMeshGrid::Change C>
class CommandToolMeshGridChange : public CommandToolMeshGrid
{
public:
    template<typename... Args>
    explicit CommandToolMeshGridChange(QSharedPointer<ToolMesh> mesh, Args... mode)
        : CommandToolMeshGrid(C, mesh, mode...)
    {
    }
};

using CommandToolMeshSubdivideX = CommandToolMeshGridChange<CommandToolMeshGrid::SubdivideX>;
using CommandToolMeshSubdivideY = CommandToolMeshGridChange<CommandToolMeshGrid::SubdivideY>;
using CommandToolMeshUnSubDivideX = CommandToolMeshGridChange<CommandToolMeshGrid::UnSubDivideX>;
using CommandToolMeshUnSubDivideY = CommandToolMeshGridChange<CommandToolMeshGrid::UnSubDivideY>;

#endif // COMMANDTOOLMESHGRID_H
