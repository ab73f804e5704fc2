/*
 * Builds and edits drawn lines as quads or points in normalised picture coordinates. Input edits
 * mPoints through undoable point commands, except for the very first point, and calls rebuild on
 * every event. rebuild turns the points into vertices: one per point for Pixels, one quad per pair
 * for Segments and Rays, and mitred quads along the chain for Path and Loop. It then sets the
 * texture coordinates, either running along the line or projected over the bounds through a
 * homography solved from the mapping points. The output size is remembered by pixelSize so that
 * edits made outside input keep the width in pixels.
 */
#include "toolline.h"

#include "app/app.h"
#include "app/files/boundedreader.h"
#include "picture/tools/brush/textureprojection.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/pointarraysettings.h"
#include "picture/tools/pointcommands/commandtoolpointadd.h"
#include "picture/tools/pointcommands/commandtoolpointmove.h"
#include "picture/tools/pointcommands/commandtoolpointremove.h"
#include "picture/tools/pointhandles.h"
#include "picture/tools/toolfactory.h"

#include <QDataStream>
#include <QLineF>
#include <QPainter>
#include <QSettings>

#include <cmath>

QUENWICK_REGISTER_TOOL(ToolLine)

namespace {

// The snap distance of the insertion probe, in pixels of the sample's viewport.
constexpr double SnapPixels = 20.0;

// The point where the line through a0, a1 meets the line through b0, b1; false
// when they are parallel. Directions that differ by rounding alone count as
// parallel, so collinear segments never throw a corner far off.
bool meet(const QPointF &a0, const QPointF &a1, const QPointF &b0, const QPointF &b1, QPointF &result)
{
    const QLineF a(a0, a1);
    const QLineF b(b0, b1);
    // This is the sine of the angle between the two directions. For example, (1,0) against (0,1)
    // gives 1. A line of zero length makes the quotient NaN, which also fails the test below, so
    // it counts as parallel.
    const double cross = (a.dx() * b.dy() - a.dy() * b.dx()) / (a.length() * b.length());
    if (!(std::abs(cross) > 1e-9))
        return false;
    // Both lines are taken as unbounded, so corners may meet beyond the ends of either segment.
    return a.intersects(b, &result) != QLineF::NoIntersection;
}

// x and y of the column vector c times the matrix, with no division.
QPointF transformed(const QMatrix4x4 &matrix, const QVector4D &c)
{
    const QVector4D v = matrix * c;
    return QPointF(v.x(), v.y());
}

QVector4D texCoordAt(const float *vertex, int offset)
{
    // Four floats from the given offset: offset 2 holds unit 0's coordinates and offset 6 holds
    // unit 1's.
    return QVector4D(vertex[offset], vertex[offset + 1], vertex[offset + 2], vertex[offset + 3]);
}

void setTexCoord(float *vertex, int offset, const QVector4D &c)
{
    vertex[offset] = c.x();
    vertex[offset + 1] = c.y();
    vertex[offset + 2] = c.z();
    vertex[offset + 3] = c.w();
}

} // namespace

// mType starts as Pixels, so the primitive is GL_POINTS.
ToolLine::ToolLine()
{
    updatePrimitive();
}

ToolLine::ToolLine(const Brush &brush, LineType type, double width)
    : ToolMapped(brush)
    , mWidth(width)
    , mType(type)
{
    updatePrimitive();
}

ToolLine::ToolLine(const ToolLine &other)
    : ToolMapped(other)
    , mWidth(other.mWidth)
    , mType(other.mType)
    , mPoints(other.mPoints)
    , mTextureMatrix(other.mTextureMatrix)
    , mOutputSize(other.mOutputSize)
    , mInset0(other.mInset0)
    , mInset1(other.mInset1)
{
    updateBounds();
}

QString ToolLine::name() const
{
    // Type values outside the enum get the generic name.
    switch (mType) {
    case Pixels:
        return tr("Pixels");
    case Segments:
        return tr("Segments");
    case Path:
        return tr("Path");
    case Loop:
        return tr("Loop");
    case Rays:
        return tr("Rays");
    default:
        return tr("Line");
    }
}

InterfaceTool *ToolLine::clone() const
{
    return new ToolLine(*this);
}

void ToolLine::paint(ToolView *view, QPainter *painter)
{
    QVector<QLineF> lines;
    switch (mType) {
    case Segments:
        // Points pair up by index as 0–1, 2–3 and so on. An odd last point draws nothing; five
        // points give two lines.
        for (int i = 0; i + 1 < mPoints.size(); i += 2)
            lines.append(QLineF(mPoints.at(i), mPoints.at(i + 1)));
        break;
    case Rays:
        // Every point after the first is joined to the first.
        for (int i = 1; i < mPoints.size(); ++i)
            lines.append(QLineF(mPoints.first(), mPoints.at(i)));
        break;
    case Path:
        painter->drawPolyline(QPolygonF(mPoints));
        break;
    case Loop:
        painter->drawPolygon(QPolygonF(mPoints), Qt::OddEvenFill);
        break;
    default:
        break;
    }
    if (!lines.isEmpty())
        painter->drawLines(lines);
    Tool::paint(view, painter);
}

QList<HandlePoint> ToolLine::handles()
{
    return PointHandles::list(mPoints, mInsertPoint, mHoverIndex);
}

bool ToolLine::inputEvent(const InputPoint &current, const InputPoint &previous)
{
    // The pointer is mapped into the shape's own coordinates, where the points live.
    const QPointF p = transformInverse().map(current.mPosition);
    // An empty output size falls back to the last one seen, so the width keeps its pixel measure.
    const QSize size = pixelSize(outputSize(&current));
    const QSharedPointer<Tool> shape = editedShape(current);
    QUndoStack &undoStack = *App::instance()->undoStack();

    int segment = -1;
    // The insertion probe runs only on a path of at least two points or a loop of at least three;
    // otherwise segment stays -1 and a press appends.
    if ((mType == Path && mPoints.size() >= 2) || (mType == Loop && mPoints.size() >= 3)) {
        // The snap distance is converted to normalised units. With a viewport 800 pixels wide the
        // reach is 20/800 = 0.025; a zero width gives a reach of 0.
        segment = probeSegment(p, size.width() > 0 ? SnapPixels / size.width() : 0.0);
        markToolDecoration(&current);
    }

    const bool down = current.button1();
    if (down && !previous.button1()) {
        // Button 1 grabs a point, inserts next to the nearest segment, or appends.
        mSelectedIndex = hitIndex(p);
        if (mSelectedIndex < 0) {
            // The new point goes after segment k, at index k+1, and is selected so that the same
            // drag moves it.
            if (segment >= 0) {
                if (shape) {
                    undoStack.push(new CommandToolPointAdd(shape, p, segment + 1));
                    mSelectedIndex = segment + 1;
                }
            } else if (mPoints.isEmpty()) {
                // The press that created the line places its first point.
                mPoints.append(p);
            } else if (shape) {
                // A point is appended at the end through an undo command.
                undoStack.push(new CommandToolPointAdd(shape, p, mPoints.size()));
            }
        }
        markToolDecoration(&current);
    } else if (down) {
        if (mSelectedIndex >= 0) {
            // The step comes from the difference of the raw input positions, passed through
            // PointHandles::dragStep.
            const QPointF d = PointHandles::dragStep(current.mPosition - previous.mPosition);
            if (shape)
                undoStack.push(new CommandToolPointMove(shape, d, mSelectedIndex));
            markToolDecoration(&current);
        } else if (!mPoints.isEmpty()) {
            // The point just placed follows the pointer while the button is held.
            mPoints.last() = p;
            markToolDecoration(&current);
        }
    }

    // Button 2 removes a point; the common origin of rays stays.
    if (current.button2() && !previous.button2() && (mType == Path || mType == Loop || mType == Rays)) {
        const int hit = hitIndex(p);
        // Index 0 of rays is the common origin and is never removed.
        if (hit >= 0 && !(mType == Rays && hit == 0) && shape)
            undoStack.push(new CommandToolPointRemove(shape, hit));
    }

    // The geometry is rebuilt on every event, so the vertices follow every change made above.
    rebuild(size);

    // The hover is tracked only when there are points to hover.
    if (!mPoints.isEmpty())
        trackHover(mHoverIndex, hitIndex(p), current);
    return true;
}

void ToolLine::addPoint(const QPointF &point)
{
    mPoints.append(point);
}

void ToolLine::removePoint(const QPointF &point)
{
    mPoints.removeAll(point);
}

QPointF ToolLine::point(int index) const
{
    return mPoints.value(index);
}

void ToolLine::insertPoint(int index, const QPointF &point)
{
    if (index < 0 || index > mPoints.size())
        return;
    mPoints.insert(index, point);
    rebuild(outputSize());
    markToolDecoration();
    // After an insertion nothing is selected, and the shown insertion point is cleared until the
    // next probe.
    mSelectedIndex = -1;
    mInsertPoint = QPointF();
}

void ToolLine::removePointAt(int index)
{
    if (index < 0 || index >= mPoints.size())
        return;
    mPoints.remove(index);
    rebuild(outputSize());
    markToolDecoration();
    mSelectedIndex = -1;
    mInsertPoint = QPointF();
}

QPolygonF ToolLine::polygon() const
{
    return QPolygonF(mPoints);
}

void ToolLine::movePoints(const QList<int> &indexes, const QPointF &delta)
{
    for (int i : indexes) {
        // Indexes outside the points are skipped; the others all move by the same delta.
        if (i >= 0 && i < mPoints.size())
            mPoints[i] += delta;
    }
    rebuild(outputSize());
    markToolDecoration();
}

void ToolLine::setLineWidth(double width)
{
    // An unchanged width returns without rebuilding.
    if (width == mWidth)
        return;
    mWidth = width;
    rebuild(outputSize());
    markToolDecoration();
}

void ToolLine::redraw(const QSize &outputSize)
{
    rebuild(outputSize);
}

void ToolLine::loadSettings(QSettings &settings)
{
    const double width = settings.value(QStringLiteral("width")).toDouble();
    // A width that is not finite rejects the whole record before any point is read.
    if (!BoundedReader::finite(QVector<double>{width}, "width")) {
        rejectRecord();
        return;
    }
    // "type" holds the line type here, not the primitive. Segments pair their
    // points by index and rays start at the first: there a missing point
    // reads as one without its key and the others keep their indexes.
    const int type = settings.value(QStringLiteral("type")).toInt();
    std::function<QPointF(int)> missing;
    if (type == Segments || type == Rays)
        missing = [](int) { return QPointF(); };
    // On failure the record has already been rejected, and none of this line's fields has changed.
    if (!loadMappedSettings(settings, QStringLiteral("points"), &mPoints, missing))
        return;
    // The fields change only after the record, the points and the mapping have all been taken.
    mType = type;
    mWidth = width;
    mSelectedIndex = -1;
    mHoverIndex = -1;
    mInsertPoint = QPointF();
    updatePrimitive();
    redrawForOutput();
}

unsigned ToolLine::load(QDataStream &stream)
{
    Record record;
    const unsigned version = readRecord(stream, record);
    if (version < 100)
        return version;
    quint32 type = 0;
    stream >> type;
    QVector<QPointF> points;
    // The points go into a local vector, so a broken stream leaves mPoints untouched.
    if (stream.status() != QDataStream::Ok || !BoundedReader::readFinite(stream, points, "line points"))
        return rejectRecord("Line");
    commitRecord(record);
    mType = int(type);
    mPoints = points;
    mSelectedIndex = -1;
    mHoverIndex = -1;
    mInsertPoint = QPointF();
    updatePrimitive();
    return version;
}

void ToolLine::saveSettings(QSettings &settings)
{
    Tool::saveSettings(settings);
    settings.setValue(QStringLiteral("type"), mType);
    settings.setValue(QStringLiteral("width"), mWidth);
    PointArraySettings::write(settings, QStringLiteral("points"), mPoints);
    mMapping.saveSettings(settings);
}

void ToolLine::save(QDataStream &stream)
{
    Tool::save(stream);
    stream << quint32(mType) << mPoints;
}

void ToolLine::updatePrimitive()
{
    // Types outside 0 to 4 leave the primitive as it was.
    if (mType == Pixels)
        setPrimitive(GL_POINTS);
    else if (mType >= Segments && mType <= Rays)
        setPrimitive(GL_QUADS);
}

void ToolLine::rebuild(const QSize &outputSize)
{
    const QSize size = pixelSize(outputSize);
    // The insets are taken from the brush on every rebuild, so a texture change is picked up.
    mInset0 = TextureProjection::texel(mBrush.texture0());
    mInset1 = TextureProjection::texel(mBrush.texture1());
    // Length mode lays unit 1 along the line; any other mode projects it over the bounds.
    const bool byLength = mBrush.texMapMode1() == TexMapMode::Length;
    // The array is emptied before appending; the vertex count is recomputed from the floats
    // afterwards.
    vertexArray().clear();
    setVertexCount(0);

    const int n = mPoints.size();
    QVector<QPair<int, int>> pairs;
    switch (mType) {
    case Pixels:
        // Each point is a single vertex that also serves as both of its texture coordinates.
        for (const QPointF &p : qAsConst(mPoints))
            appendVertex(p, p, p);
        break;
    case Segments:
        for (int i = 0; i + 1 < n; i += 2)
            pairs.append({i, i + 1});
        appendPairs(pairs, size);
        break;
    case Rays:
        for (int i = 1; i < n; ++i)
            pairs.append({0, i});
        appendPairs(pairs, size);
        break;
    case Path:
        // A path needs two points. A loop of one point yields a single quad of zero length,
        // closing on itself.
        if (n >= 2)
            appendChain(false, byLength, size);
        break;
    case Loop:
        if (n >= 1)
            appendChain(true, byLength, size);
        break;
    default:
        break;
    }

    setVertexCount(vertices().size() / VertexFloats);
    updateBounds();
    // The mapping reads mBounds, so it must follow updateBounds.
    if (!byLength)
        updateMapping(size);
    mapTexCoords(byLength);
}

QSize ToolLine::pixelSize(const QSize &outputSize)
{
    // A non-empty size replaces the remembered one; an empty size returns the last one remembered.
    if (!outputSize.isEmpty())
        mOutputSize = outputSize;
    return mOutputSize;
}

ToolLine::Quad ToolLine::segmentQuad(const QPointF &a, const QPointF &b, const QSize &size) const
{
    const QLineF line(a, b);
    const double length = line.length();
    QPointF d;
    // A segment of no length has no direction, and without an output size
    // the width has no measure: such quads lie on the centre line.
    if (length > 0.0 && !size.isEmpty()) {
        // The normal is the unit vector (dy, -dx)/length, scaled per axis so the offset is mWidth
        // output pixels. For a=(0,0), b=(1,0), width 2 and an 800×600 output, d = (0, -2/600).
        const QPointF normal(line.dy() / length, -line.dx() / length);
        d = QPointF(normal.x() * mWidth / size.width(), normal.y() * mWidth / size.height());
    }
    return {a + d, a - d, b - d, b + d};
}

ToolLine::Quad ToolLine::pathQuad(int prev, int a, int b, int next, const QSize &size) const
{
    const int n = mPoints.size();
    const Quad straight = segmentQuad(mPoints.at(a), mPoints.at(b), size);
    Quad quad = straight;
    if (prev >= 0 && prev < n) {
        const Quad before = segmentQuad(mPoints.at(prev), mPoints.at(a), size);
        // The start corners move to where this quad's long edges meet those of the segment before.
        // When meet reports the directions as parallel, the corner keeps its straight position.
        meet(before[0], before[3], straight[0], straight[3], quad[0]);
        meet(before[1], before[2], straight[1], straight[2], quad[1]);
    }
    if (next >= 0 && next < n) {
        const Quad after = segmentQuad(mPoints.at(b), mPoints.at(next), size);
        // The end corners 3 and 2 are mitred against the segment after.
        meet(after[0], after[3], straight[0], straight[3], quad[3]);
        meet(after[1], after[2], straight[1], straight[2], quad[2]);
    }
    return quad;
}

int ToolLine::wrapIndex(int index) const
{
    const int n = mPoints.size();
    // Needs at least one point. With n = 4, -1 becomes 3 and 5 becomes 1.
    if (index < 0)
        index += n;
    return index % n;
}

void ToolLine::appendQuad(const Quad &corners, const QPointF (&unit1)[4])
{
    const double e0 = mInset0.x();
    const double f0 = mInset0.y();
    // Unit 0 spans the whole quad, inset by one texel: u runs along the segment and v across it,
    // in the corner order a+d, a-d, b-d, b+d.
    const QPointF unit0[4] = {{e0, f0}, {e0, 1 - f0}, {1 - e0, 1 - f0}, {1 - e0, f0}};
    for (int i = 0; i < 4; ++i)
        appendVertex(corners[i], unit0[i], unit1[i]);
}

void ToolLine::appendPairs(const QVector<QPair<int, int>> &pairs, const QSize &size)
{
    const double e1 = mInset1.x();
    const double f1 = mInset1.y();
    // For segments and rays, each quad gets the whole of unit 1's texture.
    const QPointF unit1[4] = {{e1, f1}, {e1, 1 - f1}, {1 - e1, 1 - f1}, {1 - e1, f1}};
    for (const auto &pair : pairs)
        appendQuad(segmentQuad(mPoints.at(pair.first), mPoints.at(pair.second), size), unit1);
}

void ToolLine::appendChain(bool closed, bool byLength, const QSize &size)
{
    const int n = mPoints.size();
    // An open path has n-1 segments; a loop adds the closing segment from the last point to the
    // first.
    const int segments = closed ? n : n - 1;
    // Each segment's share of the run along the line: its length, or one.
    QVector<double> steps;
    double total = 0.0;
    for (int k = 0; k < segments; ++k) {
        // With Length mode and segment lengths 1, 2 and 1 the total is 4, so s runs 0, 0.25, 0.75,
        // 1. Otherwise each step is 1 and three segments take a third each.
        steps.append(byLength ? QLineF(mPoints.at(k), mPoints.at((k + 1) % n)).length() : 1.0);
        total += steps.last();
    }
    // When all points coincide the total is zero and every s stays 0.
    const double scale = total > 0.0 ? 1.0 / total : 0.0;
    const double e1 = mInset1.x();
    const double f1 = mInset1.y();
    double s = 0.0;
    for (int k = 0; k < segments; ++k) {
        // On an open path the first segment gets prev -1 and the last gets next n; both are out of
        // range, so those ends stay square.
        const int prev = closed ? wrapIndex(k - 1) : k - 1;
        const int next = closed ? (k + 2) % n : k + 2;
        const Quad quad = pathQuad(prev, k, (k + 1) % n, next, size);
        // Only each segment's start is offset by e1. With the lengths above and e1 = 0.01, segment
        // 0 runs u 0.01 to 0.25 and segment 1 runs 0.26 to 0.75.
        const double s0 = s * scale + e1;
        s += steps.at(k);
        const double s1 = s * scale;
        const QPointF unit1[4] = {{s0, f1}, {s0, 1 - f1}, {s1, 1 - f1}, {s1, f1}};
        appendQuad(quad, unit1);
    }
}

void ToolLine::updateMapping(const QSize &size)
{
    // The bounds' corners, bottom-left, bottom-right, top-right, top-left,
    // go to mapping points 2, 3, 1, 0 as the brush maps them.
    const QPointF corners[4] = {mBounds.bottomLeft(), mBounds.bottomRight(), mBounds.topRight(), mBounds.topLeft()};
    const int mappingIndex[4] = {2, 3, 1, 0};
    const QList<QPointF> mapping = mMapping.points();
    const InputPoint noSample;
    QList<QPointF> from;
    QList<QPointF> to;
    for (int i = 0; i < 4; ++i) {
        const QPointF c = mBrush.mapTexCoord(noSample, corners[i], mapping.at(mappingIndex[i]), size);
        from.append(corners[i]);
        // The target is the brush's texture coordinate for the corner, passed through texMat1.
        to.append(transformed(mBrush.texMat1(), QVector4D(float(c.x()), float(c.y()), 0.0f, 1.0f)));
    }
    // The solved matrix maps positions in the bounds to unit 1 coordinates. Below it is applied to
    // a row vector, so the vector comes first in the product.
    solveHomography(from, to, mTextureMatrix);
}

void ToolLine::mapTexCoords(bool byLength)
{
    float *data = vertexArray().data();
    if (mType == Pixels) {
        // A point is drawn with its own coordinates alone: each takes its
        // target as it is, where a solve over four points would be singular
        // for points in a row.
        for (int v = 0; v < vertexCount(); ++v) {
            float *vertex = data + v * VertexFloats;
            // Unit 0's coordinates go through texMat0 and are stored with z 0 and w 1.
            const QPointF t0 = transformed(mBrush.texMat0(), texCoordAt(vertex, 2));
            setTexCoord(vertex, 2, QVector4D(float(t0.x()), float(t0.y()), 0.0f, 1.0f));
            if (byLength) {
                const QPointF t1 = transformed(mBrush.texMat1(), texCoordAt(vertex, 6));
                setTexCoord(vertex, 6, QVector4D(float(t1.x()), float(t1.y()), 0.0f, 1.0f));
            } else {
                // In projected mode the vertex position is carried through the solved matrix.
                setTexCoord(vertex, 6, QVector4D(vertex[0], vertex[1], 0.0f, 1.0f) * mTextureMatrix);
            }
        }
        return;
    }

    // Each quad's corners carry its coordinates projectively over the quad.
    for (int q = 0; q + 4 <= vertexCount(); q += 4) {
        // The loop steps four vertices at a time; any leftover vertices beyond a full quad are
        // left as they are.
        float *quad = data + q * VertexFloats;
        float positions[8];
        float targets0[8];
        float targets1[8];
        for (int i = 0; i < 4; ++i) {
            const float *vertex = quad + i * VertexFloats;
            positions[2 * i] = vertex[0];
            positions[2 * i + 1] = vertex[1];
            const QPointF t0 = transformed(mBrush.texMat0(), texCoordAt(vertex, 2));
            const QPointF t1 = transformed(mBrush.texMat1(), texCoordAt(vertex, 6));
            targets0[2 * i] = float(t0.x());
            targets0[2 * i + 1] = float(t0.y());
            targets1[2 * i] = float(t1.x());
            targets1[2 * i + 1] = float(t1.y());
        }
        // The four positions and unit 0's targets are handed to mapQuadTexCoords, which writes at
        // offset 2.
        mapQuadTexCoords(2, positions, targets0, quad);
        if (byLength) {
            mapQuadTexCoords(6, positions, targets1, quad);
        } else {
            for (int i = 0; i < 4; ++i) {
                float *vertex = quad + i * VertexFloats;
                // In projected mode unit 1 comes from the position through the solved matrix, not
                // from the quad's own corners.
                setTexCoord(vertex, 6, QVector4D(vertex[0], vertex[1], 0.0f, 1.0f) * mTextureMatrix);
            }
        }
    }
}

int ToolLine::hitIndex(const QPointF &point) const
{
    return PointHandles::hitIndex(mPoints, point);
}

int ToolLine::probeSegment(const QPointF &point, double reach)
{
    // The insertion point is cleared first, so nothing is shown when no segment is in reach.
    mInsertPoint = QPointF();
    int best = -1;
    double bestLength = 0.0;
    const int n = mPoints.size();
    // A loop includes the closing segment from the last point back to the first.
    const int segments = mType == Loop ? n : n - 1;
    for (int k = 0; k < segments; ++k) {
        const QLineF segment(mPoints.at(k), mPoints.at((k + 1) % n));
        // A segment of zero length has no perpendicular and is skipped.
        if (segment.length() == 0.0)
            continue;
        // A perpendicular from the point, looking to one side of the segment
        // and then the other; later candidates win ties.
        for (const QLineF &direction : {segment, QLineF(segment.p2(), segment.p1())}) {
            QLineF probe = direction.normalVector();
            probe.setLength(reach);
            // The perpendicular, cut to the reach, is moved to start at the point. For segment
            // (0,0)–(1,0), point (0.5, 0.01) and reach 0.025, the downward probe meets the segment
            // at (0.5, 0), at distance 0.01.
            probe.translate(point - probe.p1());
            QPointF foot;
            if (probe.intersects(segment, &foot) != QLineF::BoundedIntersection)
                continue;
            const double length = QLineF(point, foot).length();
            // Using <= means that of two equal distances the later candidate wins.
            if (best < 0 || length <= bestLength) {
                best = k;
                bestLength = length;
                mInsertPoint = foot;
            }
        }
    }
    return best;
}
