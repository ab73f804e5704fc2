#ifndef LAYERSHAPES_H
#define LAYERSHAPES_H

#include "app/app.h"
#include "picture/layers/layerbase.h"
#include "picture/tools/tool.h"

#include <QList>
#include <QSettings>
#include <QSharedPointer>
#include <QTemporaryDir>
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

// The shapes written with a layer's settings and read back by another layer.
inline QList<QSharedPointer<Tool>> readBackThroughLayer(const QList<QSharedPointer<Tool>> &shapes)
{
    LayerBase layer;
    for (const QSharedPointer<Tool> &shape : shapes)
        layer.addTool(shape);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("layer.ini")), QSettings::IniFormat);
    layer.saveSettings(&settings);
    LayerBase read;
    read.loadSettings(&settings, 1);
    return toolsOf(read);
}

#endif // LAYERSHAPES_H
