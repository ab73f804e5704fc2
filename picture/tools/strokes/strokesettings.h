#ifndef STROKESETTINGS_H
#define STROKESETTINGS_H

#include "picture/tools/strokes/controltype.h"

#include <QSharedData>
#include <QtGlobal>

class QDataStream;

// How successive input samples of a stroke are joined; also the index in the
// stroke panel's "Interpolation:" list.
enum class StrokeInterpolation : quint32
{
    None = 0,
    EndPoints = 1,
    Linear = 2,
    Bezier = 3
};

// What the base angle of a dab or cross-section follows; also the index in
// the stroke panel's "Rotation Type:" list.
enum class StrokeRotation : qint32
{
    Angle = 0,
    Initial = 1,
    Normal = 2,
    Tangent = 3
};

// How a free-hand stroke becomes geometry: interpolation and spacing of the
// samples, size, rotation and scatter of the dabs or cross-sections, and how
// each of these follows the input. Held through QSharedDataPointer: a stroke
// keeps the values that held when it began. Lengths are in pixels, angles in
// degrees.
class StrokeSettings : public QSharedData
{
public:
    StrokeInterpolation interpolation() const { return mInterpolation; }
    StrokeRotation rotationType() const { return mRotationType; }
    double spacing() const { return mSpacing; }
    double smoothing() const { return mSmoothing; }
    double size() const { return mSize; }
    double sizeRandom() const { return mSizeRandom; }
    double rotation() const { return mRotation; }
    double rotationRandom() const { return mRotationRandom; }
    double positionRandomX() const { return mPositionRandomX; }
    double positionRandomY() const { return mPositionRandomY; }
    ControlType sizeControl() const { return mSizeControl; }
    ControlType sizeRandomControl() const { return mSizeRandomControl; }
    // Kept for the stroke panel; the stroke shapes do not read it.
    ControlType spacingControl() const { return mSpacingControl; }
    ControlType rotationControl() const { return mRotationControl; }
    ControlType rotationRandomControl() const { return mRotationRandomControl; }
    ControlType positionRandomXControl() const { return mPositionRandomXControl; }
    ControlType positionRandomYControl() const { return mPositionRandomYControl; }

    void setInterpolation(StrokeInterpolation interpolation) { mInterpolation = interpolation; }
    void setRotationType(StrokeRotation rotationType) { mRotationType = rotationType; }
    void setSpacing(double spacing) { mSpacing = spacing; }
    void setSmoothing(double smoothing) { mSmoothing = smoothing; }
    void setSize(double size) { mSize = size; }
    void setSizeRandom(double sizeRandom) { mSizeRandom = sizeRandom; }
    void setRotation(double rotation) { mRotation = rotation; }
    void setRotationRandom(double rotationRandom) { mRotationRandom = rotationRandom; }
    void setPositionRandomX(double positionRandomX) { mPositionRandomX = positionRandomX; }
    void setPositionRandomY(double positionRandomY) { mPositionRandomY = positionRandomY; }
    void setSizeControl(ControlType control) { mSizeControl = control; }
    void setSizeRandomControl(ControlType control) { mSizeRandomControl = control; }
    void setSpacingControl(ControlType control) { mSpacingControl = control; }
    void setRotationControl(ControlType control) { mRotationControl = control; }
    void setRotationRandomControl(ControlType control) { mRotationRandomControl = control; }
    void setPositionRandomXControl(ControlType control) { mPositionRandomXControl = control; }
    void setPositionRandomYControl(ControlType control) { mPositionRandomYControl = control; }

    // Whether any value the stroke shapes read follows the stroke's progress:
    // then every point's geometry changes as the stroke grows.
    bool followsProgress() const;

private:
    friend QDataStream &operator>>(QDataStream &stream, StrokeSettings &settings);

    StrokeInterpolation mInterpolation = StrokeInterpolation::Bezier;
    StrokeRotation mRotationType = StrokeRotation::Normal;
    double mSpacing = 0;
    double mSmoothing = 20;
    double mSize = 20;
    double mSizeRandom = 0;
    double mRotation = 0;
    double mRotationRandom = 0;
    double mPositionRandomX = 0;
    double mPositionRandomY = 0;
    ControlType mSizeControl = ControlType::Off;
    ControlType mSizeRandomControl = ControlType::Off;
    ControlType mSpacingControl = ControlType::Off;
    ControlType mRotationControl = ControlType::Off;
    ControlType mRotationRandomControl = ControlType::Off;
    ControlType mPositionRandomXControl = ControlType::Off;
    ControlType mPositionRandomYControl = ControlType::Off;
};

// The 68-byte stream form: interpolation (unsigned 32-bit), then spacing,
// position scatter x and y, rotation, rotation scatter, smoothing, size and
// size scatter as doubles. Rotation type and controls are not part of it.
// A record cut short or holding a value that is not finite leaves the
// settings as they were and marks the stream as corrupt.
QDataStream &operator<<(QDataStream &stream, const StrokeSettings &settings);
QDataStream &operator>>(QDataStream &stream, StrokeSettings &settings);

#endif // STROKESETTINGS_H
