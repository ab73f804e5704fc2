#ifndef STANDINPOLYGON_H
#define STANDINPOLYGON_H

#include "picture/tools/tool.h"

#include <QPolygonF>

// Stands in for the polygon shape while the program has no polygon class:
// keeps the corners it is given and counts its triangles when rebuilt.
class StandInPolygon : public Tool
{
    Q_OBJECT

public:
    void addPoint(const QPointF &point) override { mCorners.append(point); }
    QPointF point(int index) const override { return mCorners.value(index); }

    // Registers the stand-in as "ToolPolygon" unless the program has that class.
    static void registerWhenMissing();

public slots:
    void rebuild() { mTriangleCount = qMax(0, mCorners.size() - 2); }

private:
    QPolygonF mCorners;
};

#endif // STANDINPOLYGON_H
