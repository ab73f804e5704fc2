/*
 * Turns pointer samples into the geometry shared by the free-hand shapes. inputEvent maps each
 * sample into shape space and hands it to the interpolator. rebuild then asks the subclass's
 * addStrokePoint for each committed and pending point in order, and reuses the geometry of earlier
 * committed points while nothing it depends on has changed. Subclasses call variation, baseAngle
 * and the two texture-coordinate helpers while building a point, and paint draws the same points
 * as a polyline preview.
 */
#include "picture/tools/shapes/toolstroke.h"

#include "picture/tools/inputpoint.h"
#include "picture/tools/strokes/strokerandom.h"
#include "textures/texture.h"

#include <QPainter>

#include <cmath>

namespace {

// (s, t, 0, 1) through a texture matrix; most brushes leave it the identity.
QVector4D transformed(const QMatrix4x4 &matrix, const QPointF &coordinate)
{
    const QVector4D c(float(coordinate.x()), float(coordinate.y()), 0.0f, 1.0f);
    return matrix.isIdentity() ? c : matrix * c;
}

QSize storageSize(const QSharedPointer<Texture> &texture)
{
    // A missing texture counts as an empty size, so adding or dropping one changes the build
    // inputs.
    return texture ? texture->textureSize() : QSize();
}

} // namespace

ToolStroke::ToolStroke() = default;

ToolStroke::ToolStroke(const Brush &brush, const QSharedDataPointer<StrokeSettings> &settings)
    : Tool(brush)
    , mInterpolator(settings)
{
}

ToolStroke::ToolStroke(const ToolStroke &other)
    : Tool(other)
    , mInterpolator(other.mInterpolator)
    , mInitialAngle(other.mInitialAngle)
{
}

void ToolStroke::paint(ToolView *view, QPainter *painter)
{
    const QList<InputPoint> &committed = mInterpolator.committedPoints();
    const QList<InputPoint> &pending = mInterpolator.pendingPoints();
    QPolygonF polyline;
    // Consecutive points at the same position are drawn once; a repeat would only add a
    // zero-length edge.
    auto collect = [&polyline](const InputPoint &point) {
        if (polyline.isEmpty() || !StrokeInterpolator::samePosition(polyline.last(), point.mPosition))
            polyline << point.mPosition;
    };
    for (const InputPoint &point : committed)
        collect(point);
    // When committed points exist, the first pending point stands where they end, so the loop
    // starts at 1.
    for (int i = committed.isEmpty() ? 0 : 1; i < pending.size(); ++i)
        collect(pending.at(i));
    painter->drawPolyline(polyline);
    Tool::paint(view, painter);
}

bool ToolStroke::inputEvent(const InputPoint &current, const InputPoint &previous)
{
    const QSize size = outputSize(&current);
    // Positions are measured in pixels of the sample's viewport: one of no
    // size gives nothing to measure.
    if ((current.button1() || previous.button1()) && size.width() > 0 && size.height() > 0) {
        InputPoint sample = current;
        // The interpolator works in the shape's own coordinates, so the sample is first mapped
        // through the inverse transform.
        sample.map(transformInverse());
        // The sample is final when the button was held at the previous sample and is up now, which
        // is the release.
        mInterpolator.addPoint(sample, previous.button1() && !current.button1());
        rebuild(size);
        markToolDecoration(&current);
    }
    // This runs after the release sample has been added, so the stroke is complete when editing
    // ends.
    if (!current.button1())
        finishEditing();
    return current.button1();
}

// Without bounds the shape is never found under the pointer.
void ToolStroke::updateBounds()
{
}

void ToolStroke::rewindGeometry(int vertexCount, int triangleCount)
{
    // The array holds VertexFloats floats per vertex; shrinking it drops the trailing vertices and
    // leaves the earlier ones in place.
    vertexArray().resize(vertexCount * VertexFloats);
    setVertexCount(vertexCount);
    mTriangleCount = triangleCount;
}

// The committed points before the last one never change but for their
// fractions; unless the geometry follows the fraction, their geometry is
// kept and only the rest is built again.
void ToolStroke::rebuild(const QSize &outputSize)
{
    const QList<InputPoint> &committed = mInterpolator.committedPoints();
    const QList<InputPoint> &pending = mInterpolator.pendingPoints();
    const BuildInputs inputs = buildInputs(outputSize);
    const bool reusable = !followsProgress();
    // keep is the number of committed points whose geometry may be saved: all but the last, and 0
    // for an empty list.
    const int keep = qMax(committed.size() - 1, 0);

    int first = 0;
    // Reuse needs the saved range to fit within the current one. For example, with 5 committed
    // points (keep 4) and 3 saved, the geometry is rewound to those 3 and only point 3 is built
    // before the new snapshot.
    if (reusable && mKeepValid && mKeptPoints <= keep && inputs == mKeptInputs) {
        rewindGeometry(mKeptVertexCount, mKeptTriangleCount);
        first = mKeptPoints;
    } else {
        rewindGeometry(0, 0);
    }
    for (int i = first; i < keep; ++i)
        addStrokePoint(outputSize, committed.at(i));
    // The snapshot is taken after exactly keep points, and the last committed and pending points
    // are rebuilt on every call. When reuse is off, mKeepValid stays false, so the snapshot is
    // never used.
    mKeepValid = reusable;
    mKeptPoints = keep;
    mKeptVertexCount = vertexCount();
    mKeptTriangleCount = mTriangleCount;
    mKeptInputs = inputs;
    for (int i = keep; i < committed.size(); ++i)
        addStrokePoint(outputSize, committed.at(i));
    // Pending points lie past the snapshot, so the next rebuild drops them and adds them again.
    for (int i = committed.isEmpty() ? 0 : 1; i < pending.size(); ++i)
        addStrokePoint(outputSize, pending.at(i));
}

bool ToolStroke::followsProgress() const
{
    // Either setting ties a point's geometry to the stroke's progress, so no geometry is reused.
    return mInterpolator.settings().followsProgress() || mBrush.texMapMode1() == TexMapMode::Length;
}

ToolStroke::BuildInputs ToolStroke::buildInputs(const QSize &outputSize) const
{
    BuildInputs inputs;
    inputs.outputSize = outputSize;
    inputs.texMat0 = mBrush.texMat0();
    inputs.texMat1 = mBrush.texMat1();
    inputs.texMapMode1 = mBrush.texMapMode1();
    inputs.periodX = mBrush.periodX();
    const QSharedPointer<Texture> &texture1 = mBrush.texture1();
    // The texture is compared by address, so a different texture object counts as a change even at
    // the same sizes.
    inputs.texture1 = texture1.data();
    inputs.storage0 = storageSize(mBrush.texture0());
    inputs.storage1 = storageSize(texture1);
    // With no texture 1, image1 stays an empty size.
    if (texture1)
        inputs.image1 = texture1->imageSize();
    return inputs;
}

bool ToolStroke::BuildInputs::operator==(const BuildInputs &other) const
{
    return outputSize == other.outputSize && texMat0 == other.texMat0 && texMat1 == other.texMat1
        && texMapMode1 == other.texMapMode1 && periodX == other.periodX && texture1 == other.texture1
        && storage0 == other.storage0 && storage1 == other.storage1 && image1 == other.image1;
}

ToolStroke::Variation ToolStroke::variation(const QSize &outputSize, const InputPoint &point) const
{
    const StrokeSettings &s = mInterpolator.settings();
    // The generator is seeded from the point's own value and drawn in a fixed order, so a point
    // rebuilt later gets the same size, rotation and scatter as before.
    StrokeRandom random(point.mRandom);
    const double r1 = random.next();
    const double r2 = random.next();
    const double r3 = random.next();
    const double r4 = random.next();
    Variation v;
    v.size =
        point.controlValue(s.size(), s.sizeControl()) + point.controlValue(s.sizeRandom(), s.sizeRandomControl()) * r1;
    v.rotation = point.controlValue(s.rotation(), s.rotationControl())
        + point.controlValue(s.rotationRandom(), s.rotationRandomControl()) * r2;
    // Scatter is given in pixels and divided by the output size. For example, 10 with r3 of 0.5 on
    // a 200-pixel-wide output gives 10 * 0.5 / 200 = 0.025. inputEvent only rebuilds for a
    // non-empty size, so the divisors are not zero there.
    v.scatter = QPointF(point.controlValue(s.positionRandomX(), s.positionRandomXControl()) * r3 / outputSize.width(),
                        point.controlValue(s.positionRandomY(), s.positionRandomYControl()) * r4 / outputSize.height());
    return v;
}

double ToolStroke::baseAngle(const InputPoint &point, const QVector2D &normal, const QVector2D &tangent)
{
    switch (mInterpolator.settings().rotationType()) {
    case StrokeRotation::Initial:
        // The angle is taken only while no vertex exists, at the stroke's first point, and kept
        // for the rest. A rebuild that rewinds to saved geometry keeps the stored value.
        if (vertexCount() == 0)
            mInitialAngle = float(std::atan2(point.mDirection.y(), point.mDirection.x()));
        return mInitialAngle;
    case StrokeRotation::Normal:
        return float(std::atan2(normal.y(), normal.x()));
    case StrokeRotation::Tangent:
        return float(std::atan2(tangent.y(), tangent.x()));
    default:
        return 0;
    }
}

QVector4D ToolStroke::texCoord0(const QPointF &coordinate) const
{
    return transformed(mBrush.texMat0(), coordinate);
}

QVector4D ToolStroke::texCoord1(const InputPoint &point, const QPointF &position, const QPointF &coordinate,
                                const QSize &outputSize) const
{
    // The brush first maps the coordinate for texture unit 1 from the point and its position, and
    // then the unit's matrix applies.
    return transformed(mBrush.texMat1(), mBrush.mapTexCoord(point, position, coordinate, outputSize));
}
