/*
 * Keeps a quad whose corners stay on the unit square, so it covers the whole picture, and whose
 * texture coordinates come from the brush and the four mapping points. reset builds four vertices
 * drawn as GL_QUADS with default texture coordinates. The first release of button 1 maps the
 * texture, and after that input only rewrites the corner positions. Loading reads the shared
 * record and the mapping points, then takeCorners takes the corners from the record's vertices, or
 * maps the texture anew when there are too few. The bounds are always left empty.
 */
#include "toolfsq.h"

#include "picture/tools/inputpoint.h"
#include "picture/tools/shapes/toolquad.h"
#include "picture/tools/toolfactory.h"

#include <QPainter>

QUENWICK_REGISTER_TOOL(ToolFSQ)

ToolFSQ::ToolFSQ()
{
    reset();
}

ToolFSQ::ToolFSQ(const Brush &brush)
    : ToolMapped(brush)
{
    reset();
}

// A copy counts as already textured and takes the other quad's corners as they are.
ToolFSQ::ToolFSQ(const ToolFSQ &other)
    : ToolMapped(other)
    , mTexCoordsDone(true)
{
    std::copy(std::begin(other.mPoints), std::end(other.mPoints), std::begin(mPoints));
}

QString ToolFSQ::name() const
{
    return tr("FSQ");
}

InterfaceTool *ToolFSQ::clone() const
{
    return new ToolFSQ(*this);
}

void ToolFSQ::paint(ToolView *view, QPainter *painter)
{
    // The order c2, c3, c1, c0 gives (0,1), (1,1), (1,0), (0,0), which runs round the edge instead
    // of crossing the quad.
    painter->drawPolygon(QPolygonF({mPoints[2], mPoints[3], mPoints[1], mPoints[0]}), Qt::OddEvenFill);
    Tool::paint(view, painter);
}

bool ToolFSQ::inputEvent(const InputPoint &current, const InputPoint &previous)
{
    // The texture is mapped only on a release, where button 1 was down in the previous sample and
    // is up now, and only once per shape.
    if (!current.button1() && previous.button1() && !mTexCoordsDone) {
        mTexCoordsDone = true;
        redraw(outputSize(&current));
    }
    markToolDecoration(&current);
    // The bounds stay empty, so the work area never selects the shape by a click.
    ToolQuad::writeCornerPositions(mPoints, vertexArray());
    return true;
}

void ToolFSQ::redraw(const QSize &outputSize)
{
    ToolQuad::mapTexCoords(mBrush, mPoints, mMapping.points(), outputSize, vertexArray());
}

void ToolFSQ::loadSettings(QSettings &settings)
{
    if (!loadMappedSettings(settings))
        return;
    takeCorners();
}

unsigned ToolFSQ::load(QDataStream &stream)
{
    Record record;
    const unsigned version = readRecord(stream, record);
    // A version below 100 is returned before any mapping points are read.
    if (version < 100)
        return version;
    MappingPoints mapping;
    // The mapping is read into a local, so a damaged stream leaves mMapping as it was and the
    // record is not committed.
    if (!mapping.load(stream))
        return rejectRecord();
    commitRecord(record);
    mMapping = mapping;
    takeCorners();
    return version;
}

void ToolFSQ::saveSettings(QSettings &settings)
{
    Tool::saveSettings(settings);
    mMapping.saveSettings(settings);
}

void ToolFSQ::save(QDataStream &stream)
{
    Tool::save(stream);
    mMapping.save(stream);
}

void ToolFSQ::reset()
{
    mUuid = QUuid::createUuid();
    mFinished = false;
    mCanUndo = false;
    mTriangleCount = 0;
    setVisible(true);
    mTexCoordsDone = false;
    setPrimitive(GL_QUADS);
    setVertexCount(4);
    mMapping.reset();
    // The order matches mPoints c0 to c3; each vertex holds VertexFloats floats.
    const QPointF corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::copy(std::begin(corners), std::end(corners), std::begin(mPoints));
    vertexArray().resize(4 * VertexFloats);
    ToolQuad::resetTexCoords(vertexArray());
    mBounds = QRectF();
}

void ToolFSQ::takeCorners()
{
    // When the corners cannot be read, the quad gets four vertices again and redraw gives it fresh
    // texture coordinates.
    if (!ToolQuad::readCornerPositions(vertexArray(), mPoints)) {
        setVertexCount(4);
        redraw(outputSize());
    }
    mTexCoordsDone = true;
    mBounds = QRectF();
}
