#ifndef INPUTPOINT_H
#define INPUTPOINT_H

#include <QMetaType>
#include <QPointF>
#include <QVector2D>
#include <QWeakPointer>

#include "picture/tools/strokes/controltype.h"

class GraphicsViewport;
class InterfaceLayer;
class QTransform;

// One input sample of the pointer, pen or remote input, and, once a stroke is
// laid out, a point along it. A plain value type, copied freely.
class InputPoint
{
public:
    // A sample with no source, no buttons, null position and vectors, and
    // every other numeric field 0; the random value is seeded.
    InputPoint();
    InputPoint(GraphicsViewport *source, float x, float y, bool button1, bool button2, qint64 time);
    InputPoint(GraphicsViewport *source, const QPointF &position, bool button1, bool button2, qint64 time);

    bool button1() const { return mButtons & 1u; }
    bool button2() const { return mButtons & 2u; }

    // Interpolates length, seconds, press seconds, pressure, the random value
    // and the two vectors (renormalised) between a and b, and takes b's
    // source; position, buttons, time, distance and fraction are kept.
    void lerp(const InputPoint &a, const InputPoint &b, double t);
    double controlValue(double value, ControlType type) const;
    // Maps the position in place.
    void map(const QTransform &transform);

    QVector2D mDirection;
    QVector2D mNormal;
    double mLength = 0.0;
    double mDistance = 0.0;
    double mFraction = 0.0;
    double mSeconds = 0.0;
    double mPressSeconds = 0.0;
    qint64 mTime = 0;
    // The layer receiving the sample; set by the main window on its copy.
    QWeakPointer<InterfaceLayer> mLayer;
    // The output viewport the position refers to; not owned.
    GraphicsViewport *mSource = nullptr;
    QPointF mPosition;
    quint32 mButtons = 0;
    double mPressure = 0.0;
    // State of the point's generator x -> x * 214013 + 2531011 (32 bits).
    qint32 mRandom = 0;

private:
    void seedRandom();
};

Q_DECLARE_METATYPE(InputPoint)

#endif // INPUTPOINT_H
