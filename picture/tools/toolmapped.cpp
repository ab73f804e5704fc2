/*
 * Passes a mapped shape's mapping calls on to its mapping points, and paints their outline before
 * the base shape's own mapping drawing.
 */
#include "toolmapped.h"

bool ToolMapped::hasMapping() const
{
    return true;
}

void ToolMapped::paintMapping(ToolView *view, QPainter *painter)
{
    mMapping.paint(painter);
    Tool::paintMapping(view, painter);
}

QList<QPointF> ToolMapped::mapping()
{
    return mMapping.points();
}

void ToolMapped::translateMapping(const QPointF &delta)
{
    mMapping.translate(delta);
}

void ToolMapped::setMapping(int index, const QPointF &point)
{
    mMapping.set(index, point);
}
