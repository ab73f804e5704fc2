#ifndef COMMANDDUPLICATE_H
#define COMMANDDUPLICATE_H

#include <QList>
#include <QSharedPointer>
#include <QUndoCommand>

class InterfaceLayer;
class InterfaceTool;

// Adds copies of shapes to a layer. The copies are made once, at the first
// redo; later redos add the very same copies again.
class CommandDuplicate : public QUndoCommand
{
public:
    CommandDuplicate(QSharedPointer<InterfaceLayer> layer, const QList<QSharedPointer<InterfaceTool>> &sources);

    void undo() override;
    void redo() override;

    const QList<QSharedPointer<InterfaceTool>> &copies() const { return mCopies; }

private:
    QSharedPointer<InterfaceLayer> mLayer;
    QList<QSharedPointer<InterfaceTool>> mSources;
    QList<QSharedPointer<InterfaceTool>> mCopies;
};

#endif // COMMANDDUPLICATE_H
