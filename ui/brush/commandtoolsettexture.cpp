/*
 * Both constructors lead to one that stores the shape, texture, unit and undo text. Redo records
 * what the unit holds, then puts the new texture on. Undo puts the recorded texture back. Both go
 * through setUnitTexture.
 */
#include "commandtoolsettexture.h"

#include "interfaces/interfacetool.h"
#include "picture/tools/brush/brush.h"
#include "textures/texture.h"

#include <QCoreApplication>

CommandToolSetTexture::CommandToolSetTexture(QSharedPointer<InterfaceTool> shape, QSharedPointer<Texture> texture,
                                             QUndoCommand *parent)
    : CommandToolSetTexture(shape, texture, 1, QCoreApplication::translate("CommandToolSetTexture", "Tool Set Texture"),
                            parent)
{
}

CommandToolSetTexture::CommandToolSetTexture(QSharedPointer<InterfaceTool> shape, QSharedPointer<Texture> texture,
                                             int unit, const QString &text, QUndoCommand *parent)
    : QUndoCommand(text, parent)
    , mShape(shape)
    , mTexture(texture)
    , mUnit(unit)
{
}

void CommandToolSetTexture::redo()
{
    Brush &brush = mShape->brush();
    // This is read at every redo, not in the constructor, so a redo after an undo records what the
    // brush holds at that moment.
    mPrevious = mUnit == 0 ? brush.texture0() : brush.texture1();
    setUnitTexture(mTexture);
}

void CommandToolSetTexture::undo()
{
    setUnitTexture(mPrevious);
    // Releases this command's hold on the old texture until the next redo.
    mPrevious.clear();
}

void CommandToolSetTexture::setUnitTexture(const QSharedPointer<Texture> &texture)
{
    Brush &brush = mShape->brush();
    // Unit 0 picks texture0; any other value, such as the default 1, picks texture1.
    if (mUnit == 0)
        brush.setTexture0(texture);
    else
        brush.setTexture1(texture);
}
