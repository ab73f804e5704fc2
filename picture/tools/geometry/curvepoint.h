#ifndef CURVEPOINT_H
#define CURVEPOINT_H

#include <QPointF>
#include <QTypeInfo>

// One control point of a closed Bezier outline: the point on the curve, its
// incoming handle c1 (second inner control point of the segment ending at p)
// and outgoing handle c2 (first inner control point of the segment starting
// at p), whether the handles move freely (l) or stay opposite (smooth), and
// the length ratio |c1 - p| / |c2 - p| that smooth edits keep.
struct CurvePoint
{
    QPointF p;
    QPointF c1;
    QPointF c2;
    bool l = false;
    double r = 1.0;
};
Q_DECLARE_TYPEINFO(CurvePoint, Q_MOVABLE_TYPE);

#endif // CURVEPOINT_H
