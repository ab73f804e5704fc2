/*
 * Implements the quad tool, whose eight points hold corners 0 to 3 and edge midpoints 4 to 7. The
 * corners go into a four-vertex GL_QUADS array in the order VertexCorner gives. Before creation, a
 * button-1 drag spans an axis-aligned rectangle; after it, a press picks a corner or midpoint and
 * drags push undoable move commands with the indexes to shift. Texture coordinates come from a
 * TextureProjection over the corners and mMapping, and updateMidpoints must follow every corner
 * change so the midpoint handles stay on their edges.
 */
#include "toolquad.h"

#include "app/app.h"
#include "picture/tools/brush/textureprojection.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/pointcommands/commandtoolpointmove.h"
#include "picture/tools/pointhandles.h"
#include "picture/tools/toolfactory.h"

#include <QDebug>
#include <QPainter>

QUENWICK_REGISTER_TOOL(ToolQuad)

namespace {

// Vertex i holds corner VertexCorner[i].
const int VertexCorner[4] = {2, 3, 1, 0};

} // namespace

ToolQuad::ToolQuad()
{
    reset();
}

ToolQuad::ToolQuad(const Brush &brush)
    : ToolMapped(brush)
{
    reset();
}

ToolQuad::ToolQuad(const ToolQuad &other)
    : ToolMapped(other)
    , mCreated(true)
{
    // A copy counts as created whatever the source's state, so it is edited through handles, not
    // the rectangle drag.
    std::copy(std::begin(other.mPoints), std::end(other.mPoints), std::begin(mPoints));
    updateBounds();
}

QString ToolQuad::name() const
{
    return tr("Quad");
}

InterfaceTool *ToolQuad::clone() const
{
    return new ToolQuad(*this);
}

void ToolQuad::paint(ToolView *view, QPainter *painter)
{
    painter->drawPolygon(QPolygonF({mPoints[2], mPoints[3], mPoints[1], mPoints[0]}), Qt::OddEvenFill);
    Tool::paint(view, painter);
}

QList<HandlePoint> ToolQuad::handles()
{
    QList<HandlePoint> list;
    for (const QPointF &point : mPoints)
        list.append(HandlePoint(point, false));
    return list;
}

bool ToolQuad::inputEvent(const InputPoint &current, const InputPoint &previous)
{
    const bool down = current.button1();
    const bool press = down && !previous.button1();
    const bool release = !down && previous.button1();
    const QPointF p = transformInverse().map(current.mPosition);

    if (!mCreated && down) {
        // The rectangle drag: the first sample anchors c0, later ones move the far corner.
        if (mPoints[0].x() == 0.0 && mPoints[0].y() == 0.0) {
            for (int i = 0; i < 4; ++i)
                mPoints[i] = p;
            mTriangleCount = 2;
        } else {
            // c1 and c3 take the far x, c2 and c3 the far y, so c0 and c3 are opposite. Example:
            // anchor (1,1) and pointer (4,3) give c1 (4,1), c2 (1,3), c3 (4,3).
            mPoints[1].setX(p.x());
            mPoints[3].setX(p.x());
            mPoints[2].setY(p.y());
            mPoints[3].setY(p.y());
        }
        updateMidpoints();
        updateTexCoords(outputSize(&current));
        markToolDecoration(&current);
    } else if (press) {
        mSelectedIndex = hitIndex(p);
        if (mSelectedIndex >= 0) {
            // The press only records the start; the early return skips the vertex update since
            // nothing moved.
            mLastPoint = p;
            return true;
        }
    } else if (release) {
        // A click without movement still gives a small quad.
        if (!mCreated && (mPoints[0] - mPoints[3]).manhattanLength() < double(0.01f)) {
            const double grow = double(0.1f);
            mPoints[1].rx() += grow;
            mPoints[3].rx() += grow;
            mPoints[2].ry() += grow;
            mPoints[3].ry() += grow;
            updateMidpoints();
            updateTexCoords(outputSize(&current));
            markToolDecoration(&current);
        }
        mCreated = true;
        mSelectedIndex = -1;
    } else if (down) {
        // The motion is measured in shape coordinates from the last sample; zero motion pushes no
        // command.
        const QPointF move = p - mLastPoint;
        if (move.manhattanLength() == 0.0)
            return true;
        const QPointF d = PointHandles::dragStep(move);
        if (mSelectedIndex >= 0) {
            // A midpoint drags the two corners of its edge.
            QList<int> indexes;
            // 4 lies on edge 0-1, 5 on 2-3, 6 on 0-2 and 7 on 1-3, matching updateMidpoints.
            switch (mSelectedIndex) {
            case 4:
                indexes = {0, 1};
                break;
            case 5:
                indexes = {2, 3};
                break;
            case 6:
                indexes = {0, 2};
                break;
            case 7:
                indexes = {1, 3};
                break;
            default:
                indexes = {mSelectedIndex};
                break;
            }
            if (const QSharedPointer<Tool> shape = editedShape(current))
                App::instance()->undoStack()->push(new CommandToolPointMove(shape, d, indexes));
        }
        // The last point advances even with nothing selected, so a later step never spans the idle
        // motion.
        mLastPoint = p;
    }

    // Corner positions reach the vertex array only here and in movePoints; every path without an
    // early return passes through.
    updateVertices();
    if (mCreated)
        trackHover(mHoverIndex, hitIndex(p), current);
    return true;
}

void ToolQuad::movePoints(const QList<int> &indexes, const QPointF &delta)
{
    for (int i : indexes) {
        // Indexes 4 to 7 are accepted, but updateMidpoints then recomputes them from the corners,
        // so shifting a midpoint alone has no lasting effect.
        if (i >= 0 && i < 8)
            mPoints[i] += delta;
    }
    updateMidpoints();
    updateTexCoords(outputSize());
    markToolDecoration();
    updateVertices();
}

void ToolQuad::redraw(const QSize &outputSize)
{
    updateTexCoords(outputSize);
}

void ToolQuad::loadSettings(QSettings &settings)
{
    if (!loadMappedSettings(settings))
        return;
    // The corners are read back from the vertex array, then written again and the texture
    // coordinates recomputed for the output.
    takeCorners();
    updateVertices();
    redrawForOutput();
}

unsigned ToolQuad::load(QDataStream &stream)
{
    Record record;
    const unsigned version = readRecord(stream, record);
    if (version < 100)
        return version;
    // Records before 103 hold no mapping: the shape keeps its own.
    MappingPoints mapping = mMapping;
    if (version >= 103 && !mapping.load(stream))
        return rejectRecord();
    commitRecord(record);
    mMapping = mapping;
    // Texture coordinates come with the vertex array, unless it was incomplete.
    if (!takeCorners())
        updateTexCoords(outputSize());
    return version;
}

void ToolQuad::saveSettings(QSettings &settings)
{
    Tool::saveSettings(settings);
    mMapping.saveSettings(settings);
}

void ToolQuad::save(QDataStream &stream)
{
    Tool::save(stream);
    mMapping.save(stream);
}

void ToolQuad::resetTexCoords(QVector<float> &vertices)
{
    // Unit 0 and unit 1 alike: bottom-left, bottom-right, top-right, top-left of the texture.
    const float coordinates[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        for (int offset : {2, 6}) {
            float *c = vertices.data() + i * VertexFloats + offset;
            c[0] = coordinates[i][0];
            c[1] = coordinates[i][1];
            c[2] = 0.0f;
            c[3] = 1.0f;
        }
    }
}

void ToolQuad::writeCornerPositions(const QPointF *corners, QVector<float> &vertices)
{
    for (int i = 0; i < 4; ++i) {
        vertices[i * VertexFloats] = float(corners[VertexCorner[i]].x());
        vertices[i * VertexFloats + 1] = float(corners[VertexCorner[i]].y());
    }
}

bool ToolQuad::readCornerPositions(QVector<float> &vertices, QPointF *corners)
{
    const bool complete = vertices.size() >= 4 * VertexFloats;
    if (!complete) {
        qWarning() << "A quad record holds fewer than four vertices: the missing corners are placed at (0,0)";
        // QVector::resize value-initialises the added floats, so the missing corners read as
        // (0,0).
        vertices.resize(4 * VertexFloats);
    }
    for (int i = 0; i < 4; ++i)
        corners[VertexCorner[i]] = QPointF(vertices.at(i * VertexFloats), vertices.at(i * VertexFloats + 1));
    return complete;
}

void ToolQuad::mapTexCoords(const Brush &brush, const QPointF *corners, const QList<QPointF> &mapping,
                            const QSize &outputSize, QVector<float> &vertices)
{
    // The corners are reordered into the vertex walk, so that projection corner k lines up with
    // vertex k.
    const QPointF around[4] = {corners[2], corners[3], corners[1], corners[0]};
    TextureProjection(brush, around, mapping, outputSize).mapQuad(vertices.data());
}

void ToolQuad::reset()
{
    mSelectedIndex = -1;
    mCreated = false;
    // Only vertex count, texture coordinates, mapping and selection are reset; the corner points
    // keep their values.
    setPrimitive(GL_QUADS);
    setVertexCount(4);
    mMapping.reset();
    vertexArray().resize(4 * VertexFloats);
    resetTexCoords(vertexArray());
}

void ToolQuad::updateMidpoints()
{
    // Each midpoint is the average of its edge's two corners, e.g. c0 (0,0) and c1 (4,0) give 4 at
    // (2,0).
    mPoints[4] = mPoints[0] + 0.5 * (mPoints[1] - mPoints[0]);
    mPoints[6] = mPoints[0] + 0.5 * (mPoints[2] - mPoints[0]);
    mPoints[7] = mPoints[3] + 0.5 * (mPoints[1] - mPoints[3]);
    mPoints[5] = mPoints[2] + 0.5 * (mPoints[3] - mPoints[2]);
}

void ToolQuad::updateVertices()
{
    writeCornerPositions(mPoints, vertexArray());
    updateBounds();
}

void ToolQuad::updateTexCoords(const QSize &outputSize)
{
    mapTexCoords(mBrush, mPoints, mMapping.points(), outputSize, vertexArray());
}

bool ToolQuad::takeCorners()
{
    const bool complete = readCornerPositions(vertexArray(), mPoints);
    if (!complete)
        setVertexCount(4);
    mCreated = true;
    mSelectedIndex = -1;
    updateMidpoints();
    return complete;
}

int ToolQuad::hitIndex(const QPointF &point) const
{
    // Corners are tested before midpoints and the first hit wins, so a corner overlapping a
    // midpoint handle is picked.
    for (int i = 0; i < 8; ++i) {
        if (hitHandle(point, mPoints[i]))
            return i;
    }
    return -1;
}
