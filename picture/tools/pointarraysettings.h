#ifndef POINTARRAYSETTINGS_H
#define POINTARRAYSETTINGS_H

#include <QPointF>
#include <QString>
#include <QVector>

#include <functional>

class QSettings;

// A list of points as an INI array of the current group: one element per
// point, key "p" holding the QPointF.
class PointArraySettings
{
public:
    static void write(QSettings &settings, const QString &array, const QVector<QPointF> &points);
    // An element without "p" reads as (0,0). Only the elements the file
    // holds are read, in their order (SettingsArray), so a hostile size or
    // element number cannot make the reader allocate or run for minutes.
    // With missing, the array is positional: every point keeps its index and
    // a point the file lacks takes missing(index). False, with points
    // unchanged and a warning, when a "p" holds another type than a point or
    // a coordinate that is not a finite number.
    static bool read(QSettings &settings, const QString &array, QVector<QPointF> &points,
                     const std::function<QPointF(int index)> &missing = nullptr);
    // One point under the key, (0,0) when it is missing: our writer stores
    // QPointF, and "@Point(x y)" written by hand reads as a QPoint. False (logged)
    // for a value of another type.
    static bool readPoint(const QSettings &settings, const QString &key, QPointF &point);
};

#endif // POINTARRAYSETTINGS_H
