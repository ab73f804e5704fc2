#ifndef OUTLINEPROBE_H
#define OUTLINEPROBE_H

#include <QPointF>
#include <QPolygonF>

// Finds where a press near a closed outline would go into it: the edge met by
// the shortest perpendicular from the point, and the foot of that
// perpendicular. Shapes that insert corners or control points use it.
class OutlineProbe
{
public:
    // The index of the corner where the edge starts (the last edge runs back
    // to corner 0), -1 when no perpendicular from the point meets an edge
    // within its ends; foot is set to the meeting point, or null for none.
    static int nearestEdge(const QPolygonF &outline, const QPointF &point, QPointF *foot);
};

#endif // OUTLINEPROBE_H
