#include "picture/tools/strokes/strokeinterpolator.h"

#include "picture/render/graphicsviewport.h"
#include "picture/tools/geometry/curveflattener.h"

#include <QDateTime>
#include <QVector2D>

#include <cmath>

namespace {

QVector2D unit(const QPointF &v)
{
    return QVector2D(v).normalized();
}

// The direction as a unit vector (zero stays zero) and the normal turned
// from it to (y, -x).
void setDirection(InputPoint &point, const QVector2D &direction)
{
    point.mDirection = direction.normalized();
    point.mNormal = QVector2D(point.mDirection.y(), -point.mDirection.x());
}

// Without resampling for a spacing that is not a positive number.
double usableSpacing(double spacing)
{
    return std::isfinite(spacing) && spacing > 0 ? spacing : 0;
}

// At least a pixel, so that fixing control points always comes to an end.
double usableSmoothing(double smoothing)
{
    return smoothing >= 1 ? smoothing : 1;
}

} // namespace

StrokeInterpolator::StrokeInterpolator()
    : mSettings(new StrokeSettings)
{
}

StrokeInterpolator::StrokeInterpolator(const QSharedDataPointer<StrokeSettings> &settings)
    : mSettings(settings)
{
}

bool StrokeInterpolator::samePosition(const QPointF &a, const QPointF &b)
{
    return std::fabs(a.x() - b.x()) <= 1e-12 && std::fabs(a.y() - b.y()) <= 1e-12;
}

void StrokeInterpolator::addPoint(const InputPoint &sample, bool final)
{
    const QSize size = sample.mSource ? sample.mSource->rect().size() : QSize();
    if (size.width() <= 0 || size.height() <= 0 || !std::isfinite(sample.mPosition.x())
        || !std::isfinite(sample.mPosition.y()))
        return;
    mSettings.detach();
    mSource = sample.mSource;
    mWidth = size.width();
    mHeight = size.height();
    mSpacing = usableSpacing(mSettings->spacing());
    mSmoothing = usableSmoothing(mSettings->smoothing());
    mNow = QDateTime::currentMSecsSinceEpoch();
    mPlaced = 0;

    if (mSettings->interpolation() == StrokeInterpolation::None)
        addUninterpolated(sample);
    else if (final)
        finish(sample);
    else
        follow(sample);
}

// Every sample that moves is a stroke point; lengths in normalised units.
void StrokeInterpolator::addUninterpolated(const InputPoint &sample)
{
    mControlPoints.append(sample);
    QList<InputPoint> &points = mCommitted.points;
    if (points.isEmpty()) {
        mCommitted.length = 0;
    } else {
        const QPointF last = points.last().mPosition;
        if (samePosition(last, sample.mPosition))
            return;
        mCommitted.length += QLineF(last, sample.mPosition).length();
    }
    points.append(sample);
    if (points.size() > 1) {
        InputPoint &previous = points[points.size() - 2];
        const QPointF step = sample.mPosition - previous.mPosition;
        setDirection(previous, QVector2D(float(step.x() * mWidth), float(step.y() * mHeight)));
    }
    points.last().mDistance = mCommitted.length;
    updateFractions(mCommitted, mCommitted.length);
}

// The release commits what is still pending; the release sample itself is
// used only when the pointer never moved.
void StrokeInterpolator::finish(const InputPoint &sample)
{
    const int n = mControlPoints.size();
    if (n == 0)
        return;
    if (n == 1) {
        current().points = {sample};
        current().length = 0;
        commitSegment(current());
    } else if (n == 2) {
        buildSegment(0, 0, 1, 1, mCommitted.length, current());
        if (mSpacing > 0) {
            resample(current().points, mCommitted, mPending, true);
            commitTrack();
        } else {
            commitSegment(current());
        }
    } else {
        buildLastSpans();
        if (mSpacing > 0) {
            resample(current().points, mCommitted, mPending, true);
            resample(next().points, mPending, mPending, false);
            commitTrack();
        } else {
            commitSegment(current());
            commitSegment(next());
        }
    }
    mPending.points.clear();
    mPending.length = 0;
}

// A sample while the button is held: the last control point follows the
// pointer, and a new one is fixed each time the span from the last fixed
// one reaches the smoothing distance.
void StrokeInterpolator::follow(const InputPoint &sample)
{
    int n = mControlPoints.size();
    if (n == 0) {
        mControlPoints.append(sample);
        mCommitted.lastSource = sample;
        mCommitted.lastEmitted = sample;
        mCommitted.lastEmitted.mDistance = 0;
        mCommitted.carry = 0;
        mCommitted.length = 0;
        return;
    }
    if (n == 1) {
        mControlPoints.resize(2);
        n = 2;
    }
    if (n == 2) {
        mControlPoints[1] = sample;
        buildSegment(0, 0, 1, 1, mCommitted.length, current());
        fillPending();
        if (mSettings->interpolation() == StrokeInterpolation::EndPoints) {
            // One straight line from the press to the pointer until release.
            InputPoint &first = mPending.points.first();
            InputPoint &last = mPending.points.last();
            const QPointF d = last.mPosition - first.mPosition;
            const QVector2D direction(float(d.x() * mWidth), float(d.y() * mHeight));
            first.mLength = std::hypot(d.x(), d.y());
            setDirection(first, direction);
            setDirection(last, direction);
            updateFractions(mPending, mPending.length);
            return;
        }
        if (!(current().length >= mSmoothing)) {
            updateFractions(mPending, mPending.length);
            return;
        }
        mControlPoints.resize(3);
        n = 3;
    }
    if (n == 3) {
        mControlPoints[2] = sample;
        buildLastSpans();
        fillPending();
        if (!(next().length >= mSmoothing)) {
            extendPending();
            updateFractions(mPending, mCommitted.length + mPending.length);
            return;
        }
        commitCurrent();
        mControlPoints.resize(4);
    }
    mControlPoints.last() = sample;
    // Ends: after a commit the new last span runs from the sample to itself.
    for (;;) {
        buildLastSpans();
        fillPending();
        if (!(next().length >= mSmoothing))
            break;
        commitCurrent();
        mControlPoints.append(sample);
    }
    extendPending();
    const double total = mCommitted.length + mPending.length;
    updateFractions(mPending, total);
    updateFractions(mCommitted, total);
}

void StrokeInterpolator::buildLastSpans()
{
    const int n = mControlPoints.size();
    buildSegment(qMax(n - 4, 0), n - 3, n - 2, n - 1, mCommitted.length, current());
    buildSegment(n - 3, n - 2, n - 1, n - 1, mCommitted.length + current().length, next());
}

void StrokeInterpolator::buildSegment(int i0, int i1, int i2, int i3, double startDistance, StrokeSegment &segment)
{
    segment.points.clear();
    segment.length = 0;
    if (mControlPoints.size() <= 1)
        return;
    const float w = float(mWidth);
    const float h = float(mHeight);
    QPointF pixels[4];
    const int indexes[4] = {i0, i1, i2, i3};
    for (int k = 0; k < 4; ++k) {
        const QPointF &p = mControlPoints.at(indexes[k]).mPosition;
        pixels[k] = QPointF(float(p.x()) * w, float(p.y()) * h);
    }
    const InputPoint &from = mControlPoints.at(i1);
    const InputPoint &to = mControlPoints.at(i2);
    if (mSettings->interpolation() == StrokeInterpolation::Bezier)
        buildCurve(pixels, from, to, startDistance, segment);
    else
        buildLine(pixels, from, to, startDistance, segment);
}

// The Catmull-Rom span from P1 to P2 as a cubic Bézier curve, flattened.
void StrokeInterpolator::buildCurve(const QPointF pixels[4], const InputPoint &from, const InputPoint &to,
                                    double startDistance, StrokeSegment &segment)
{
    const QPointF &p0 = pixels[0], &p1 = pixels[1], &p2 = pixels[2], &p3 = pixels[3];
    // A span from a control point to another at the same place stays there;
    // its neighbours' tangents would draw a small hook.
    const bool still = samePosition(p1, p2);
    const CurveFlattener flattener(p1, still ? p1 : (6 * p1 - p0 + p2) / 6, still ? p2 : (6 * p2 + p1 - p3) / 6, p2);
    segment.line = QLineF(p1, p1);
    for (const CurveSample &f : flattener.samples()) {
        segment.line = QLineF(segment.line.p2(), QPointF(f.x, f.y));
        segment.length += segment.line.length();
        InputPoint q = makePoint(QPointF(float(f.x / mWidth), float(f.y / mHeight)));
        q.lerp(from, to, f.t);
        const QVector2D derivative(float(f.dx), float(f.dy));
        q.mLength = derivative.length();
        setDirection(q, derivative);
        q.mDistance = startDistance + segment.length;
        segment.points.append(q);
    }
}

// A straight span: its two control points, each turned halfway between the
// span and its neighbour.
void StrokeInterpolator::buildLine(const QPointF pixels[4], const InputPoint &from, const InputPoint &to,
                                   double startDistance, StrokeSegment &segment)
{
    const QPointF &p0 = pixels[0], &p1 = pixels[1], &p2 = pixels[2], &p3 = pixels[3];
    const QPointF span = p2 - p1;
    const QPointF in = samePosition(p0, p1) ? span : p1 - p0;
    const QPointF out = samePosition(p2, p3) ? span : p3 - p2;
    segment.line = QLineF(p1, p2);
    segment.length = segment.line.length();

    InputPoint start = from;
    setDirection(start, unit(in) + unit(span));
    start.mLength = start.mDirection.length();
    start.mDistance = startDistance;
    InputPoint end = to;
    setDirection(end, unit(span) + unit(out));
    end.mLength = end.mDirection.length();
    end.mDistance = startDistance + segment.length;
    segment.points = {start, end};
}

// Places points every `spacing` pixels along the polyline of the input,
// going on from the state of `from`; the result is left in `to`.
void StrokeInterpolator::resample(const QList<InputPoint> &input, const StrokeTrack &from, StrokeTrack &to,
                                  bool restart)
{
    if (&from != &to) {
        to.lastSource = from.lastSource;
        to.carry = from.carry;
        to.lastEmitted = from.lastEmitted;
    }
    if (restart) {
        to.points.clear();
        to.length = 0;
        to.points.append(!input.isEmpty() && to.carry == 0 ? input.first() : to.lastEmitted);
    }
    for (const InputPoint &r : input) {
        QPointF start = toPixels(to.lastSource.mPosition);
        const QPointF end = toPixels(r.mPosition);
        double length = QLineF(start, end).length();
        if (!(length > 0))
            continue;
        for (;;) {
            const double reach = to.carry + length;
            if (mSpacing > reach) {
                to.carry = reach;
                to.lastSource = r;
                break;
            }
            // A spacing far below the pixel would place points without end.
            if (mPlaced >= MaxPointsPerSample) {
                to.carry = 0;
                to.lastSource = r;
                break;
            }
            const double along = mSpacing - to.carry;
            const QPointF p = start + (end - start) * (along / length);
            InputPoint q = makePoint(QPointF(float(p.x() / mWidth), float(p.y() / mHeight)));
            q.lerp(to.lastSource, r, along / mSpacing);
            q.mDistance = to.lastEmitted.mDistance + mSpacing;
            to.points.append(q);
            to.lastEmitted = q;
            to.carry = 0;
            to.length += mSpacing;
            ++mPlaced;
            start = p;
            length = QLineF(start, end).length();
            if (!(length > 0)) {
                to.lastSource = r;
                break;
            }
        }
    }
}

void StrokeInterpolator::fillPending()
{
    if (mSpacing > 0) {
        resample(current().points, mCommitted, mPending, true);
    } else {
        mPending.points = current().points;
        mPending.length = current().length;
    }
}

void StrokeInterpolator::extendPending()
{
    if (mSpacing > 0) {
        resample(next().points, mPending, mPending, false);
        return;
    }
    // The next span starts where the current one ends: that point once, and
    // a span of no length adds nothing.
    if (!mPending.points.isEmpty() && next().length == 0)
        return;
    const QList<InputPoint> &points = next().points;
    for (int i = mPending.points.isEmpty() ? 0 : 1; i < points.size(); ++i)
        mPending.points.append(points.at(i));
    mPending.length += next().length;
}

void StrokeInterpolator::commitCurrent()
{
    if (mSpacing > 0)
        commitTrack();
    else
        commitSegment(current());
    mCurrent = 1 - mCurrent;
}

void StrokeInterpolator::commitTrack()
{
    // The leading pending point stands where the committed points end;
    // committing it again would stamp that point twice.
    const QList<InputPoint> &points = mPending.points;
    for (int i = mCommitted.points.isEmpty() ? 0 : 1; i < points.size(); ++i)
        mCommitted.points.append(points.at(i));
    mCommitted.lastSource = mPending.lastSource;
    mCommitted.carry = mPending.carry;
    mCommitted.lastEmitted = mPending.lastEmitted;
    mCommitted.length += mPending.length;
    updateFractions(mCommitted, mCommitted.length);
}

void StrokeInterpolator::commitSegment(const StrokeSegment &segment)
{
    // The segment starts at the control point where the committed points end;
    // one of no length adds nothing.
    if (!mCommitted.points.isEmpty()) {
        if (segment.length == 0)
            return;
        mCommitted.points.removeLast();
    }
    mCommitted.points.append(segment.points);
    mCommitted.length += segment.length;
    updateFractions(mCommitted, mCommitted.length);
}

void StrokeInterpolator::updateFractions(StrokeTrack &track, double total)
{
    QList<InputPoint> &points = track.points;
    const int k = points.size();
    if (track.length != 0) {
        for (InputPoint &p : points)
            p.mFraction = p.mDistance / total;
    } else if (k == 1) {
        points.first().mFraction = 1;
    } else {
        for (int i = 0; i < k; ++i)
            points[i].mFraction = double(i) / (k - 1);
    }
}

QPointF StrokeInterpolator::toPixels(const QPointF &position) const
{
    return QPointF(position.x() * mWidth, position.y() * mHeight);
}

InputPoint StrokeInterpolator::makePoint(const QPointF &position) const
{
    return InputPoint(mSource, position, true, false, mNow);
}
