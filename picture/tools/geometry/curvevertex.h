#ifndef CURVEVERTEX_H
#define CURVEVERTEX_H

#include <QPointF>
#include <QTypeInfo>

// One vertex of a flattened Bezier outline: its position, its curve parameter
// within its segment, and the control points where that segment starts (i1)
// and ends (i2). i is 0 for flattened vertices; a value read from a record is
// kept and written back.
struct CurveVertex
{
    QPointF p;
    double t = 0;
    int i = 0;
    int i1 = 0;
    int i2 = 0;
};
Q_DECLARE_TYPEINFO(CurveVertex, Q_MOVABLE_TYPE);

#endif // CURVEVERTEX_H
