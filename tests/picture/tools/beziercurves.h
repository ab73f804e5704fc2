#ifndef BEZIERCURVES_H
#define BEZIERCURVES_H

#include "picture/tools/geometry/curvepoint.h"

#include <QMetaType>
#include <QPointF>
#include <QVector>

// Bezier control points as the tests write them, and the curve between them
// in the Bernstein form, computed apart from the shapes' own construction.

using Controls = QVector<CurvePoint>;
Q_DECLARE_METATYPE(Controls)

inline CurvePoint point(const QPointF &p, const QPointF &c1, const QPointF &c2, bool l = false, double r = 1.0)
{
    CurvePoint c;
    c.p = p;
    c.c1 = c1;
    c.c2 = c2;
    c.l = l;
    c.r = r;
    return c;
}

inline QPointF cubic(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3, double t)
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// The segment from control point a to b.
inline QPointF onSegment(const CurvePoint &a, const CurvePoint &b, double t)
{
    return cubic(a.p, a.c2, b.c1, b.p, t);
}

#endif // BEZIERCURVES_H
