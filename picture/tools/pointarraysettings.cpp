/*
 * Stores point lists as QSettings arrays and reads them back. write puts one element per point
 * under key "p". read collects elements through SettingsArray, in file order or by position with a
 * filler for the gaps, and parses each one with readPoint. It replaces the caller's list only
 * after all parsing succeeds and every coordinate is finite.
 */
#include "pointarraysettings.h"

#include "app/files/boundedreader.h"
#include "app/files/settingsarray.h"
#include "app/files/variantreader.h"

#include <QSettings>

void PointArraySettings::write(QSettings &settings, const QString &array, const QVector<QPointF> &points)
{
    // The declared size comes from the list, so an empty list writes an empty array.
    settings.beginWriteArray(array, points.size());
    for (int i = 0; i < points.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("p"), points.at(i));
    }
    settings.endArray();
}

bool PointArraySettings::read(QSettings &settings, const QString &array, QVector<QPointF> &points,
                              const std::function<QPointF(int index)> &missing)
{
    QVector<QPointF> values;
    bool ok = true;
    // Each call appends exactly one point, so values keeps element order. An element the file
    // lacks takes missing(index).
    const auto element = [&](int index, bool held) {
        QPointF point;
        if (held)
            ok = readPoint(settings, QStringLiteral("p"), point);
        else
            point = missing(index);
        values.append(point);
        return ok;
    };
    // Without missing, the index plays no part, so the order-only reader is used and every element
    // counts as held.
    if (missing)
        SettingsArray::readPositional(settings, array, element);
    else
        SettingsArray::read(settings, array, [&]() { return element(0, true); });
    // The checks run on the collected copy, so a failure leaves points as it was.
    if (!ok || !BoundedReader::finite(values, qPrintable(array)))
        return false;
    points = values;
    return true;
}

bool PointArraySettings::readPoint(const QSettings &settings, const QString &key, QPointF &point)
{
    QVariant value = QPointF();
    const bool read = VariantReader::read(settings, key, {QMetaType::QPointF, QMetaType::QPoint}, value);
    point = value.toPointF();
    return read;
}
