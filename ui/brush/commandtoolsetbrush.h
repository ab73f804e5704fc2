#ifndef COMMANDTOOLSETBRUSH_H
#define COMMANDTOOLSETBRUSH_H

#include "ui/brush/commandtoolsettexture.h"

// Puts a brush image on a shape's brush (texture unit 0); undo puts back the
// one it had.
class CommandToolSetBrush : public CommandToolSetTexture
{
public:
    CommandToolSetBrush(QSharedPointer<InterfaceTool> shape, QSharedPointer<Texture> texture,
                        QUndoCommand *parent = nullptr);
};

#endif // COMMANDTOOLSETBRUSH_H
