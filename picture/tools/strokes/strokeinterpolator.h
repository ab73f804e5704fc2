#ifndef STROKEINTERPOLATOR_H
#define STROKEINTERPOLATOR_H

#include "picture/tools/strokes/strokesegment.h"
#include "picture/tools/strokes/strokesettings.h"
#include "picture/tools/strokes/stroketrack.h"

#include <QSharedDataPointer>
#include <QSize>
#include <QVector>

// Turns the raw samples of one free-hand stroke into stroke points: control
// points at least `smoothing` pixels apart, joined by straight lines or
// Catmull-Rom curves, optionally placed every `spacing` pixels. Committed
// points no longer change (but for their fractions); the pending points are
// the provisional tail up to the pointer, recomputed on every sample. Each
// point carries its direction, normal, distance along the stroke and
// fraction of the stroke so far.
//
// Lengths are measured in pixels of the sample's viewport while positions
// stay normalised; without interpolation they are in normalised units.
class StrokeInterpolator
{
public:
    // With fresh default settings.
    StrokeInterpolator();
    // Shares the settings until the first sample, which takes a private copy.
    explicit StrokeInterpolator(const QSharedDataPointer<StrokeSettings> &settings);

    // Feeds one sample; final is true for the release that ends the stroke.
    // A sample from a viewport of no size, or at a place that is not a
    // finite number, is ignored.
    void addPoint(const InputPoint &sample, bool final);

    const StrokeSettings &settings() const { return *mSettings; }
    const QVector<InputPoint> &controlPoints() const { return mControlPoints; }
    const QList<InputPoint> &committedPoints() const { return mCommitted.points; }
    // The first pending point stands where the committed points end; it is
    // drawn only while nothing is committed.
    const QList<InputPoint> &pendingPoints() const { return mPending.points; }

    // Bounds the points that one sample may place, whatever the spacing.
    static constexpr int MaxPointsPerSample = 2000;
    // Two positions closer than 1e-12 in each coordinate are the same.
    static bool samePosition(const QPointF &a, const QPointF &b);

private:
    void addUninterpolated(const InputPoint &sample);
    void finish(const InputPoint &sample);
    void follow(const InputPoint &sample);
    // Builds the span ending at the last-but-one control point (current) and
    // the one ending at the last (next).
    void buildLastSpans();
    void buildSegment(int i0, int i1, int i2, int i3, double startDistance, StrokeSegment &segment);
    void buildCurve(const QPointF pixels[4], const InputPoint &from, const InputPoint &to, double startDistance,
                    StrokeSegment &segment);
    void buildLine(const QPointF pixels[4], const InputPoint &from, const InputPoint &to, double startDistance,
                   StrokeSegment &segment);
    void resample(const QList<InputPoint> &input, const StrokeTrack &from, StrokeTrack &to, bool restart);
    // The pending points from the current span, then from the next one.
    void fillPending();
    void extendPending();
    // Commits the current span and makes the next one current.
    void commitCurrent();
    void commitTrack();
    void commitSegment(const StrokeSegment &segment);
    static void updateFractions(StrokeTrack &track, double total);
    StrokeSegment &current() { return mSegments[mCurrent]; }
    StrokeSegment &next() { return mSegments[1 - mCurrent]; }
    QPointF toPixels(const QPointF &position) const;
    InputPoint makePoint(const QPointF &position) const;

    QSharedDataPointer<StrokeSettings> mSettings;
    QVector<InputPoint> mControlPoints;
    // Committing swaps which of the two is current; a copy keeps the order.
    StrokeSegment mSegments[2];
    int mCurrent = 0;
    StrokeTrack mCommitted;
    StrokeTrack mPending;

    // Working state of one sample.
    GraphicsViewport *mSource = nullptr;
    double mWidth = 0;
    double mHeight = 0;
    double mSpacing = 0;
    double mSmoothing = 0;
    qint64 mNow = 0;
    int mPlaced = 0;
};

#endif // STROKEINTERPOLATOR_H
