#ifndef POINTLISTS_H
#define POINTLISTS_H

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// Whether the points differ by at most the tolerance in each coordinate.
inline bool nearPoint(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
{
    return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
}

// Whether the lists pair up point by point within the tolerance. Exact by
// default: undo and redo must give back the very same coordinates.
inline bool samePoints(const QVector<QPointF> &a, const QVector<QPointF> &b, double tolerance = 0.0)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!nearPoint(a.at(i), b.at(i), tolerance))
            return false;
    }
    return true;
}

// The points with every digit, for failure messages.
inline QString pointsText(const QVector<QPointF> &list)
{
    QStringList parts;
    for (const QPointF &p : list)
        parts << QStringLiteral("(%1, %2)").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
    return parts.join(QLatin1Char(' '));
}

#endif // POINTLISTS_H
