#include "picture/tools/geometry/curveflattener.h"

#include <cmath>

namespace {

// Deeper than this the sub-curves are far below any pixel.
constexpr int MaxLevel = 32;
// Cross products at or below this count as zero.
constexpr double Collinear = 1e-30;
// Squared distance tolerance: half a unit.
constexpr double DistanceTolerance = 0.5 * 0.5;

double squaredDistance(double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    return dx * dx + dy * dy;
}

// Squared distance from (x, y) to the chord from (x1, y1) to (x4, y4), given the
// point's projection s onto the chord as a fraction of its length.
double squaredDistanceToChord(double x, double y, double s, double x1, double y1, double x4, double y4)
{
    if (s <= 0)
        return squaredDistance(x, y, x1, y1);
    if (s >= 1)
        return squaredDistance(x, y, x4, y4);
    return squaredDistance(x, y, x1 + s * (x4 - x1), y1 + s * (y4 - y1));
}

} // namespace

CurveFlattener::CurveFlattener(const QPointF &p1, const QPointF &p2, const QPointF &p3, const QPointF &p4)
{
    init(p1.x(), p1.y(), p2.x(), p2.y(), p3.x(), p3.y(), p4.x(), p4.y());
}

void CurveFlattener::init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    mSamples.clear();
    mCursor = 0;

    mAx = x4 - 3 * x3 + 3 * x2 - x1;
    mBx = 3 * x3 - 6 * x2 + 3 * x1;
    mCx = 3 * x2 - 3 * x1;
    mDx = x1;
    mAy = y4 - 3 * y3 + 3 * y2 - y1;
    mBy = 3 * y3 - 6 * y2 + 3 * y1;
    mCy = 3 * y2 - 3 * y1;
    mDy = y1;

    add(x1, y1, 0);
    // With a non-finite coordinate no flatness test can pass: every branch
    // would run to the depth limit, so such a curve keeps its end points only.
    const bool finite = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)
        && std::isfinite(x3) && std::isfinite(y3) && std::isfinite(x4) && std::isfinite(y4);
    if (finite)
        subdivide(x1, y1, x2, y2, x3, y3, x4, y4, 0, 0, 1);
    add(x4, y4, 1);

    for (CurveSample &s : mSamples) {
        s.dx = 3 * mAx * s.t * s.t + 2 * mBx * s.t + mCx;
        s.dy = 3 * mAy * s.t * s.t + 2 * mBy * s.t + mCy;
    }
}

int CurveFlattener::nextSample(CurveSample &sample)
{
    if (mCursor >= mSamples.size())
        return 0;
    sample = mSamples.at(mCursor);
    return mCursor++ == 0 ? 1 : 2;
}

void CurveFlattener::add(double x, double y, double t)
{
    CurveSample s;
    s.x = x;
    s.y = y;
    s.t = t;
    mSamples.append(s);
}

void CurveFlattener::subdivide(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                               int level, double ta, double tb)
{
    if (level > MaxLevel)
        return;

    // de Casteljau midpoints: the two halves share (x1234, y1234).
    const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    const double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
    const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
    const double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
    const double x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;
    const double tm = ta + (tb - ta) * 0.5;

    // Twice the areas of the triangles p1 p4 p2 and p1 p4 p3.
    const double ux = x4 - x1;
    const double uy = y4 - y1;
    double d2 = std::fabs((x2 - x4) * uy - (y2 - y4) * ux);
    double d3 = std::fabs((x3 - x4) * uy - (y3 - y4) * ux);
    const bool significant2 = d2 > Collinear;
    const bool significant3 = d3 > Collinear;
    const double tol = DistanceTolerance;
    const double k = ux * ux + uy * uy;

    if (!significant2 && !significant3) {
        // All four points on one line (or p1 = p4).
        if (k == 0) {
            d2 = squaredDistance(x1, y1, x2, y2);
            d3 = squaredDistance(x4, y4, x3, y3);
        } else {
            const double s2 = ((x2 - x1) * ux + (y2 - y1) * uy) / k;
            const double s3 = ((x3 - x1) * ux + (y3 - y1) * uy) / k;
            if (s2 > 0 && s2 < 1 && s3 > 0 && s3 < 1)
                return; // the chord already covers the curve
            d2 = squaredDistanceToChord(x2, y2, s2, x1, y1, x4, y4);
            d3 = squaredDistanceToChord(x3, y3, s3, x1, y1, x4, y4);
        }
        if (d2 > d3) {
            if (d2 < tol) {
                add(x2, y2, tm);
                return;
            }
        } else if (d3 < tol) {
            add(x3, y3, tm);
            return;
        }
    } else {
        const double d = significant2 && significant3 ? d2 + d3 : significant2 ? d2 : d3;
        if (d * d <= tol * k) {
            add(x23, y23, tm);
            return;
        }
    }

    subdivide(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, ta, tm);
    subdivide(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, tm, tb);
}
