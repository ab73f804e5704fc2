/*
 * Helpers for shapes whose every point is a handle: list builds the handles to draw, hitIndex
 * finds the pressed point, and dragStep scales pointer moves.
 */
#include "pointhandles.h"

#include "picture/tools/tool.h"

#include <QGuiApplication>

QList<HandlePoint> PointHandles::list(const QVector<QPointF> &points, const QPointF &insertPoint, int hoverIndex)
{
    QList<HandlePoint> handles;
    // isNull() is true only at (0,0), which is taken as no insertion point.
    if (hoverIndex == -1 && !insertPoint.isNull())
        handles.append(HandlePoint(insertPoint, false));
    for (const QPointF &p : points)
        handles.append(HandlePoint(p, false));
    return handles;
}

int PointHandles::hitIndex(const QVector<QPointF> &points, const QPointF &position)
{
    for (int i = 0; i < points.size(); ++i) {
        // Points are tried in order, so where handles overlap the lower index wins.
        if (Tool::hitHandle(position, points.at(i)))
            return i;
    }
    return -1;
}

QPointF PointHandles::dragStep(const QPointF &move)
{
    // A move of (10,-5) becomes (1,-0.5) with Control held.
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return move * 0.1;
    return move;
}
