#ifndef CURVEFLATTENER_H
#define CURVEFLATTENER_H

#include "picture/tools/geometry/curvesample.h"

#include <QPointF>
#include <QVector>

// Turns one cubic Bézier curve into a polyline by adaptive subdivision at
// t = 1/2, stopping where the control polygon is flat within half a unit.
// Every polyline point carries its curve parameter and the curve's derivative
// there. The list starts with the first control point (t 0) and ends with the
// last (t 1); successive points may coincide.
class CurveFlattener
{
public:
    CurveFlattener() = default;
    CurveFlattener(const QPointF &p1, const QPointF &p2, const QPointF &p3, const QPointF &p4);

    // Flattens the curve with control points (x1, y1) … (x4, y4) and puts the
    // read cursor on the first point. A curve with a non-finite coordinate
    // gives its two end points only.
    void init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

    // Copies the point at the cursor to sample and advances: returns 0 at the
    // end, 1 for the first point of the list and 2 for any other.
    int nextSample(CurveSample &sample);

    const QVector<CurveSample> &samples() const { return mSamples; }

private:
    void subdivide(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, int level,
                   double ta, double tb);
    void add(double x, double y, double t);

    QVector<CurveSample> mSamples;
    int mCursor = 0;
    // Polynomial coefficients: B(t) = a·t³ + b·t² + c·t + d.
    double mAx = 0, mBx = 0, mCx = 0, mDx = 0;
    double mAy = 0, mBy = 0, mCy = 0, mDy = 0;
};

#endif // CURVEFLATTENER_H
