/*
 * Builds pointer samples, packs their two buttons into bits, seeds each sample's random value, and
 * blends two samples for points laid between them. Both full constructors store the buttons in
 * mButtons and seed mRandom. lerp mixes the numeric fields linearly and renormalises the direction
 * and normal. controlValue scales a stroke setting by fade or pressure, and map moves the position
 * into another space.
 */
#include "inputpoint.h"

#include <QTransform>

#include <cmath>
#include <cstdlib>

namespace {

// Queued connections and QVariant carry samples by this name.
[[maybe_unused]] const int inputPointTypeId = qRegisterMetaType<InputPoint>("InputPoint");

quint32 buttonBits(bool button1, bool button2)
{
    // Button 1 sets bit 0 and button 2 sets bit 1, matching button1() and button2(); with both
    // held the value is 3.
    return (button1 ? 1u : 0u) | (button2 ? 2u : 0u);
}

double mix(double a, double b, double t)
{
    // t = 0 gives a and t = 1 gives b; t = 0.25 between 2 and 6 gives 3. A t outside [0,1]
    // extrapolates.
    return a + (b - a) * t;
}

QVector2D mixNormalised(const QVector2D &a, const QVector2D &b, double t)
{
    // Mixing two unit vectors shortens the result, so it is renormalised. Opposite vectors mixed
    // at 0.5 give a null vector, which normalized() returns as null.
    return QVector2D(float(mix(a.x(), b.x(), t)), float(mix(a.y(), b.y(), t))).normalized();
}

} // namespace

InputPoint::InputPoint()
{
    seedRandom();
}

InputPoint::InputPoint(GraphicsViewport *source, float x, float y, bool button1, bool button2, qint64 time)
    : InputPoint(source, QPointF(x, y), button1, button2, time)
{
}

InputPoint::InputPoint(GraphicsViewport *source, const QPointF &position, bool button1, bool button2, qint64 time)
    : mTime(time)
    , mSource(source)
    , mPosition(position)
    , mButtons(buttonBits(button1, button2))
{
    seedRandom();
}

void InputPoint::seedRandom()
{
    // One step of the header's generator, applied to std::rand(). The arithmetic is unsigned
    // 32-bit, so the multiply wraps instead of overflowing a signed value.
    mRandom = qint32(quint32(std::rand()) * 214013u + 2531011u);
}

void InputPoint::lerp(const InputPoint &a, const InputPoint &b, double t)
{
    mSource = b.mSource;
    mLength = mix(a.mLength, b.mLength, t);
    mSeconds = mix(a.mSeconds, b.mSeconds, t);
    mPressSeconds = mix(a.mPressSeconds, b.mPressSeconds, t);
    mPressure = mix(a.mPressure, b.mPressure, t);
    mDirection = mixNormalised(a.mDirection, b.mDirection, t);
    mNormal = mixNormalised(a.mNormal, b.mNormal, t);
    // The difference wraps in 32 bits; the truncated sum wraps back into
    // 32 bits too, so seeds near the ends of the range stay defined.
    const qint32 difference = qint32(quint32(b.mRandom) - quint32(a.mRandom));
    // With seeds 10 and 20 at t = 0.5 this gives 15. With a = 2147483640 and b = -2147483640, the
    // wrapped difference is 16, so the blend takes the short way across the wrap.
    const double random = std::trunc(a.mRandom + double(difference) * t);
    // Going through qint64 and then quint32 keeps only the low 32 bits; in the wrap example,
    // 2147483648 becomes -2147483648.
    mRandom = qint32(quint32(qint64(random)));
}

double InputPoint::controlValue(double value, ControlType type) const
{
    switch (type) {
    case ControlType::Fade:
        // Fade weakens along the stroke: at fraction 0.25 the result is 75% of value.
        return (1.0 - mFraction) * value;
    case ControlType::Pressure:
        return mPressure * value;
    default:
        // Any other control type leaves the value as given.
        return value;
    }
}

void InputPoint::map(const QTransform &transform)
{
    mPosition = transform.map(mPosition);
}
