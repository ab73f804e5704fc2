#ifndef COMMANDTOOLCREATE_H
#define COMMANDTOOLCREATE_H

#include <QSharedPointer>
#include <QUndoCommand>

#include <utility>

class LayerBase;
class Tool;

// Creates a shape and adds it to a layer, where an unfinished shape becomes
// the current one. The shape counts as undoable (kept out of the layer's
// settled image) for as long as the command can still take it away.
class CommandToolCreate : public QUndoCommand
{
public:
    // The command's text follows from the shape's class.
    CommandToolCreate(QSharedPointer<LayerBase> layer, QSharedPointer<Tool> shape);
    ~CommandToolCreate() override;

    // Removes this very shape, wherever it stands in the layer by now.
    void undo() override;
    void redo() override;

    QSharedPointer<Tool> shape() const { return mShape; }

private:
    QSharedPointer<LayerBase> mLayer;
    QSharedPointer<Tool> mShape;
};

// The creation command of one shape class, built from the class's own
// constructor arguments (the main brush, and for some classes more).
template<typename Shape>
class CommandToolCreateShape : public CommandToolCreate
{
public:
    template<typename... Args>
    explicit CommandToolCreateShape(QSharedPointer<LayerBase> layer, Args &&...args)
        : CommandToolCreate(layer, QSharedPointer<Shape>::create(std::forward<Args>(args)...))
    {
    }

    QSharedPointer<Shape> createdShape() const { return shape().template staticCast<Shape>(); }
};

class ToolBezier;
class ToolBrush;
class ToolFSQ;
class ToolLine;
class ToolMesh;
class ToolPolygon;
class ToolQuad;
class ToolTriStrip;

using CommandToolBrushDraw = CommandToolCreateShape<ToolBrush>;
using CommandToolTriStripDraw = CommandToolCreateShape<ToolTriStrip>;
using CommandToolQuadDraw = CommandToolCreateShape<ToolQuad>;
using CommandToolPolygonStart = CommandToolCreateShape<ToolPolygon>;
using CommandToolLineStart = CommandToolCreateShape<ToolLine>;
using CommandToolBezierStart = CommandToolCreateShape<ToolBezier>;
using CommandToolMeshStart = CommandToolCreateShape<ToolMesh>;
using CommandToolFSQ = CommandToolCreateShape<ToolFSQ>;

#endif // COMMANDTOOLCREATE_H
