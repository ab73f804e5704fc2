#ifndef POINTARRAYSETTINGS_H
#define POINTARRAYSETTINGS_H

#include <QPointF>
#include <QString>
#include <QVector>

class QSettings;

// A list of points as an INI array of the current group: one element per
// point, key "p" holding the QPointF.
class PointArraySettings
{
public:
    static void write(QSettings &settings, const QString &array, const QVector<QPointF> &points);
    // An element without "p" reads as (0,0). An array whose size claims more
    // elements than the file holds is damaged: it is read up to its last
    // element and a warning is logged, so a hostile size cannot make the
    // reader run for minutes.
    static QVector<QPointF> read(QSettings &settings, const QString &array);
    // QSettings::beginReadArray with the size capped in the same way, for
    // arrays whose elements hold other keys.
    static int beginReadArray(QSettings &settings, const QString &array);
};

#endif // POINTARRAYSETTINGS_H
