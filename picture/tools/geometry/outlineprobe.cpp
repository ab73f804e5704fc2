#include "outlineprobe.h"

#include <QLineF>

int OutlineProbe::nearestEdge(const QPolygonF &outline, const QPointF &point, QPointF *foot)
{
    *foot = QPointF();
    int best = -1;
    double bestLength = 0.0;
    const int n = outline.size();
    // A perpendicular as long as the edge, from the point; it points one way,
    // so the second pass takes every edge reversed to look the other way.
    // Later candidates win ties.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < n; ++k) {
            const QPointF &a = outline.at(k);
            const QPointF &b = outline.at((k + 1) % n);
            const QLineF edge = pass == 0 ? QLineF(a, b) : QLineF(b, a);
            QLineF probe = edge.normalVector();
            probe.translate(point - probe.p1());
            QPointF meeting;
            if (probe.intersects(edge, &meeting) != QLineF::BoundedIntersection)
                continue;
            const double length = QLineF(point, meeting).length();
            if (best < 0 || (length <= bestLength && bestLength <= 10000.0)) {
                best = k;
                bestLength = length;
                *foot = meeting;
            }
        }
    }
    return best;
}
