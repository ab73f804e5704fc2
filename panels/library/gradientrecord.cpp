/*
 * Reads and writes a gradient entry in its stream form and its settings form. Both readers build
 * the stops in a local list and assign them only once the whole entry has passed its checks, so a
 * failed read leaves the earlier stops in place. In the stream form, the stop count is bounded by
 * the bytes each stop needs, and in both forms a position that is not finite rejects the entry.
 */
#include "gradientrecord.h"

#include "app/files/boundedreader.h"
#include "app/files/settingsarray.h"

#include <QColor>
#include <QDataStream>
#include <QSettings>

namespace {

// A QColor in a stream: its colour model, alpha, red, green, blue, pad.
constexpr qint64 ColourSize = 1 + 5 * 2;

// Gathers the stop positions so that BoundedReader::finite checks them all under one label.
bool finitePositions(const QGradientStops &stops)
{
    QVector<double> positions;
    for (const QGradientStop &stop : stops)
        positions.append(stop.first);
    return BoundedReader::finite(positions, "gradient stops");
}

} // namespace

void GradientRecord::write(QDataStream &stream) const
{
    // The count is written as quint32 because readStops reads it back through readCount.
    stream << uuid << quint32(stops.size());
    for (const QGradientStop &stop : stops)
        stream << double(stop.first) << stop.second;
}

bool GradientRecord::read(QDataStream &stream)
{
    // The uuid is stored in the record before the stops are read.
    stream >> uuid;
    return readStops(stream);
}

bool GradientRecord::readStops(QDataStream &stream)
{
    quint32 count = 0;
    // Each stop takes at least the stream's size of a double plus ColourSize bytes, and readCount
    // bounds the count by that size per stop.
    if (!BoundedReader::readCount(stream, BoundedReader::elementSize<double>(stream) + ColourSize, "gradient stops",
                                  count))
        return false;
    QGradientStops read;
    // The reserve uses the count that was just bounded.
    read.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        double position = 0;
        QColor colour;
        stream >> position;
        // A colour that readColour rejects, for example one of an unknown model, ends the read.
        if (!BoundedReader::readColour(stream, "gradient stop colour", colour))
            return false;
        read.append({position, colour});
    }
    // This catches a position that was cut short, which the colour check does not see.
    if (stream.status() != QDataStream::Ok)
        return false;
    if (!finitePositions(read)) {
        // The stream is marked corrupt so that a caller that checks its status sees the failure.
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    stops = read;
    return true;
}

void GradientRecord::write(QSettings &settings) const
{
    settings.setValue(QStringLiteral("uuid"), uuid);
    settings.beginWriteArray(QStringLiteral("stops"));
    for (int i = 0; i < stops.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("p"), double(stops[i].first));
        settings.setValue(QStringLiteral("c"), stops[i].second);
    }
    settings.endArray();
}

bool GradientRecord::readUuid(const QSettings &settings)
{
    // A missing or unreadable "uuid" gives a null QUuid, and the entry then counts as not read.
    uuid = settings.value(QStringLiteral("uuid")).toUuid();
    return !uuid.isNull();
}

bool GradientRecord::readStops(QSettings &settings)
{
    QGradientStops read;
    SettingsArray::read(settings, QStringLiteral("stops"), [&]() {
        const double position = settings.value(QStringLiteral("p")).toDouble();
        const QVariant colour = settings.value(QStringLiteral("c"));
        // A missing "p" gives position 0, and a "c" that cannot become a QColor gives an invalid
        // colour.
        read.append({position, colour.canConvert<QColor>() ? colour.value<QColor>() : QColor()});
        return true;
    });
    // The settings form has no status to set, so the caller only gets false.
    if (!finitePositions(read))
        return false;
    stops = read;
    return true;
}
