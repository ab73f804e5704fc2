/*
 * Writes and reads the stream form of the stroke settings and tells whether any value the stroke
 * shapes read follows the stroke's progress. The writer and reader share one field order:
 * interpolation first, then eight doubles. The reader fills locals and copies them into the
 * settings only after the whole record was read and found finite, so a bad record changes nothing.
 */
#include "picture/tools/strokes/strokesettings.h"

#include "app/files/boundedreader.h"

#include <QDataStream>
#include <QDebug>

#include <array>

bool StrokeSettings::followsProgress() const
{
    // The spacing control is left out, since the stroke shapes do not read it.
    const ControlType controls[] = {mSizeControl,           mSizeRandomControl,      mRotationControl,
                                    mRotationRandomControl, mPositionRandomXControl, mPositionRandomYControl};
    for (ControlType control : controls) {
        if (control == ControlType::Fade)
            return true;
    }
    return false;
}

QDataStream &operator<<(QDataStream &stream, const StrokeSettings &settings)
{
    stream << quint32(settings.interpolation()) << settings.spacing() << settings.positionRandomX()
           << settings.positionRandomY() << settings.rotation() << settings.rotationRandom() << settings.smoothing()
           << settings.size() << settings.sizeRandom();
    return stream;
}

QDataStream &operator>>(QDataStream &stream, StrokeSettings &settings)
{
    quint32 interpolation = 0;
    std::array<double, 8> values{};
    stream >> interpolation;
    for (double &value : values)
        stream >> value;
    // A short record only warns; the stream keeps the status it failed with.
    if (stream.status() != QDataStream::Ok) {
        qWarning() << "Stroke settings record is cut short; the settings are kept";
        return stream;
    }
    if (!BoundedReader::finite(values, "stroke settings")) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    settings.mSpacing = values[0];
    settings.mPositionRandomX = values[1];
    settings.mPositionRandomY = values[2];
    settings.mRotation = values[3];
    settings.mRotationRandom = values[4];
    settings.mSmoothing = values[5];
    settings.mSize = values[6];
    settings.mSizeRandom = values[7];
    settings.mInterpolation = StrokeInterpolation(interpolation);
    return stream;
}
