#ifndef COMMANDTOOLSETTEXTURE_H
#define COMMANDTOOLSETTEXTURE_H

#include <QSharedPointer>
#include <QUndoCommand>

class InterfaceTool;
class Texture;

// Puts a texture (null allowed) on one texture unit of a shape's brush; undo
// puts back the texture the brush had there. This class sets the image or
// video texture (unit 1); CommandToolSetBrush sets the brush image (unit 0).
class CommandToolSetTexture : public QUndoCommand
{
public:
    CommandToolSetTexture(QSharedPointer<InterfaceTool> shape, QSharedPointer<Texture> texture,
                          QUndoCommand *parent = nullptr);

    void undo() override;
    void redo() override;

protected:
    CommandToolSetTexture(QSharedPointer<InterfaceTool> shape, QSharedPointer<Texture> texture, int unit,
                          const QString &text, QUndoCommand *parent);

private:
    void setUnitTexture(const QSharedPointer<Texture> &texture);

    QSharedPointer<InterfaceTool> mShape;
    // What the brush had before the last redo; null until then.
    QSharedPointer<Texture> mPrevious;
    QSharedPointer<Texture> mTexture;
    int mUnit = 1;
};

#endif // COMMANDTOOLSETTEXTURE_H
