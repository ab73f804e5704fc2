/*
 * Fixes the texture unit at 0 and its own undo text; redo, undo and keeping the previous texture
 * come from CommandToolSetTexture.
 */
#include "commandtoolsetbrush.h"

#include <QCoreApplication>

CommandToolSetBrush::CommandToolSetBrush(QSharedPointer<InterfaceTool> shape, QSharedPointer<Texture> texture,
                                         QUndoCommand *parent)
    : CommandToolSetTexture(shape, texture, 0, QCoreApplication::translate("CommandToolSetBrush", "Tool Set Brush"),
                            parent)
{
}
