#ifndef LAYERSHAPES_H
#define LAYERSHAPES_H

#include "app/app.h"
#include "picture/layers/layerbase.h"
#include "picture/tools/tool.h"

#include <QList>
#include <QSharedPointer>
#include <QUndoStack>

// What tests of shapes look at: the application's undo stack and the shapes
// a layer holds.

inline QUndoStack &undoStack()
{
    return *App::instance()->undoStack();
}

inline QList<QSharedPointer<Tool>> toolsOf(const LayerBase &layer)
{
    QList<QSharedPointer<Tool>> list;
    layer.tools(list);
    return list;
}

#endif // LAYERSHAPES_H
