#ifndef GRADIENTRECORD_H
#define GRADIENTRECORD_H

#include <QGradientStops>
#include <QUuid>

class QDataStream;
class QSettings;

// One gradient entry as every stored form holds it: its uuid and its colour
// stops. In a stream: QUuid, quint32 stop count, then per stop a double
// position and a QColor. In an INI group: "uuid" and the array "stops" of
// "p" and "c". Readers bound the stop count by what the record holds and
// take finite positions and colours of a known model only.
class GradientRecord
{
public:
    QUuid uuid;
    QGradientStops stops;

    void write(QDataStream &stream) const;
    bool read(QDataStream &stream);
    // The stream entry after its uuid.
    bool readStops(QDataStream &stream);
    void write(QSettings &settings) const;
    // Reads "uuid" only; readStops() reads the rest.
    bool readUuid(const QSettings &settings);
    bool readStops(QSettings &settings);

    // Bytes a stream entry takes at least: its uuid and its stop count.
    static constexpr qint64 MinimumSize = 16 + 4;
};

#endif // GRADIENTRECORD_H
