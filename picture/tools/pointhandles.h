#ifndef POINTHANDLES_H
#define POINTHANDLES_H

#include "picture/tools/handlepoint.h"

#include <QList>
#include <QPointF>
#include <QVector>

// Editing help for shapes whose handles are their points, one each: the
// handle list, which point a press hits, and how far a held button drags.
class PointHandles
{
public:
    // The insertion point while no point is hovered, then every point.
    static QList<HandlePoint> list(const QVector<QPointF> &points, const QPointF &insertPoint, int hoverIndex);
    // The first point under the position, -1 for none.
    static int hitIndex(const QVector<QPointF> &points, const QPointF &position);
    // The pointer's move, a tenth of it while Control is held.
    static QPointF dragStep(const QPointF &move);
};

#endif // POINTHANDLES_H
