#include "pointarraysettings.h"

#include "app/files/boundedreader.h"
#include "app/files/variantreader.h"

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

bool PointArraySettings::read(QSettings &settings, const QString &array, QVector<QPointF> &points)
{
    const int size = beginReadArray(settings, array);
    QVector<QPointF> values;
    values.reserve(size);
    bool ok = true;
    for (int i = 0; ok && i < size; ++i) {
        settings.setArrayIndex(i);
        QPointF point;
        ok = readPoint(settings, QStringLiteral("p"), point);
        values.append(point);
    }
    settings.endArray();
    if (!ok || !BoundedReader::finite(values, qPrintable(array)))
        return false;
    points = values;
    return true;
}

int PointArraySettings::beginReadArray(QSettings &settings, const QString &array)
{
    int size = settings.beginReadArray(array);
    const int held = settings.childGroups().size();
    if (size > held) {
        qWarning().noquote() << QStringLiteral("Damaged record: array \"%1\" claims %2 entries, holds %3")
                                    .arg(array)
                                    .arg(size)
                                    .arg(held);
        size = held;
    }
    return size;
}

bool PointArraySettings::readPoint(const QSettings &settings, const QString &key, QPointF &point)
{
    QVariant value = QPointF();
    const bool read = VariantReader::read(settings, key, {QMetaType::QPointF, QMetaType::QPoint}, value);
    point = value.toPointF();
    return read;
}
