#include "pointarraysettings.h"

#include <QDebug>
#include <QSettings>

void PointArraySettings::write(QSettings &settings, const QString &array, const QVector<QPointF> &points)
{
    settings.beginWriteArray(array, points.size());
    for (int i = 0; i < points.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("p"), points.at(i));
    }
    settings.endArray();
}

QVector<QPointF> PointArraySettings::read(QSettings &settings, const QString &array)
{
    const int size = beginReadArray(settings, array);
    QVector<QPointF> points;
    points.reserve(size);
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        points.append(settings.value(QStringLiteral("p")).toPointF());
    }
    settings.endArray();
    return points;
}

int PointArraySettings::beginReadArray(QSettings &settings, const QString &array)
{
    int size = settings.beginReadArray(array);
    // Elements are numbered from 1 in the file.
    int last = 0;
    const QStringList elements = settings.childGroups();
    for (const QString &element : elements)
        last = qMax(last, element.toInt());
    if (size > last) {
        qWarning().noquote() << QStringLiteral("Damaged record: array \"%1\" claims %2 entries, holds %3")
                                    .arg(array)
                                    .arg(size)
                                    .arg(last);
        size = last;
    }
    return size;
}
