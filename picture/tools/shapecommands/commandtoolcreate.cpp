/*
 * Undo command that adds a newly made shape to a layer and takes this exact instance off again on
 * undo. Its text comes from a table keyed by the shape's class name. The shape is flagged as
 * undoable when the command is built and unflagged when it is destroyed.
 */
#include "commandtoolcreate.h"

#include "picture/layers/layerbase.h"
#include "picture/tools/tool.h"

#include <QHash>
#include <QObject>

namespace {

// The undo view's text for the creation of each shape class.
QString creationText(const char *className)
{
    // QT_TRANSLATE_NOOP under the "QObject" context lets the strings be extracted for translation,
    // and QObject::tr finds them at run time.
    static const QHash<QByteArray, const char *> texts{
        {"ToolBrush", QT_TRANSLATE_NOOP("QObject", "Brush Draw")},
        {"ToolTriStrip", QT_TRANSLATE_NOOP("QObject", "Roller Draw")},
        {"ToolQuad", QT_TRANSLATE_NOOP("QObject", "Quad Draw")},
        {"ToolPolygon", QT_TRANSLATE_NOOP("QObject", "Polygon Start")},
        {"ToolLine", QT_TRANSLATE_NOOP("QObject", "Line Start")},
        {"ToolBezier", QT_TRANSLATE_NOOP("QObject", "Bezier Start")},
        {"ToolMesh", QT_TRANSLATE_NOOP("QObject", "Mesh Start")},
        {"ToolFSQ", QT_TRANSLATE_NOOP("QObject", "FSQ Added")},
    };
    const char *text = texts.value(QByteArray(className));
    // A class missing from the table shows its class name, untranslated.
    return text ? QObject::tr(text) : QString::fromLatin1(className);
}

} // namespace

CommandToolCreate::CommandToolCreate(QSharedPointer<LayerBase> layer, QSharedPointer<Tool> shape)
    : QUndoCommand(creationText(shape->metaObject()->className()))
    , mLayer(layer)
    , mShape(shape)
{
    mShape->setCanUndo(true);
}

CommandToolCreate::~CommandToolCreate()
{
    // Once the stack drops the command, nothing can take the shape away any more, so it stops
    // counting as undoable.
    mShape->setCanUndo(false);
}

void CommandToolCreate::undo()
{
    mLayer->removeToolInstance(mShape);
}

void CommandToolCreate::redo()
{
    mLayer->addTool(mShape);
}
