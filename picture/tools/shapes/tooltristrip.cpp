/*
 * Builds the Roller stroke as a triangle strip. Each stroke point adds a pair of vertices on
 * either side of its position, across the stroke at its width, with an s texture coordinate that
 * advances by one per pair. Both constructors set the strip primitive; input handling and
 * rebuilding come from ToolStroke.
 */
#include "picture/tools/shapes/tooltristrip.h"

#include "picture/tools/brush/textureprojection.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/toolfactory.h"

#include <QVector2D>

#include <cmath>

QUENWICK_REGISTER_TOOL(ToolTriStrip)

ToolTriStrip::ToolTriStrip()
{
    setPrimitive(GL_TRIANGLE_STRIP);
}

ToolTriStrip::ToolTriStrip(const Brush &brush, const QSharedDataPointer<StrokeSettings> &settings)
    : ToolStroke(brush, settings)
{
    setPrimitive(GL_TRIANGLE_STRIP);
}

QString ToolTriStrip::name() const
{
    return tr("TriStrip");
}

InterfaceTool *ToolTriStrip::clone() const
{
    return new ToolTriStrip(*this);
}

// The cross-section lies along (0, 1) turned by the angle: with the Normal
// rotation type the shape measures the stroke's direction, so that the
// cross-section stands across the stroke.
void ToolTriStrip::addStrokePoint(const QSize &outputSize, const InputPoint &point)
{
    const Variation v = variation(outputSize, point);
    const float halfWidth = float(v.size * 0.5);
    const double theta = v.rotation / 180 * M_PI + baseAngle(point, point.mDirection, point.mNormal);
    // The half-width is in pixels, so the offset is built in pixels and then divided by the output
    // size. For example, size 20 at angle 0 on a 400 by 200 output gives across (0, 10) and offset
    // (0, 0.05).
    const QVector2D across = QVector2D(float(-std::sin(theta)), float(std::cos(theta))).normalized() * halfWidth;
    const QPointF offset(across.x() / outputSize.width(), across.y() / outputSize.height());
    const QPointF centre = QPointF(float(point.mPosition.x()), float(point.mPosition.y())) + v.scatter;
    const QPointF side1 = centre + offset;
    const QPointF side2 = centre - offset;

    const double y0 = TextureProjection::texel(mBrush.texture0()).y();
    const double y1 = TextureProjection::texel(mBrush.texture1()).y();
    // This is the pair's index along the strip and serves as the s coordinate. vertexCount still
    // holds the count before this pair, so the first pair gets 0 and the next gets 1. side1 takes
    // 1 minus the texel's y and side2 takes the texel's y.
    const double k = vertexCount() / 2;
    appendVertex(side1, texCoord0(QPointF(k, 1 - y0)), texCoord1(point, side1, QPointF(k, 1 - y1), outputSize));
    appendVertex(side2, texCoord0(QPointF(k, y0)), texCoord1(point, side2, QPointF(k, y1), outputSize));
    // The first pair only opens the strip, and each later pair closes two triangles with the pair
    // before it. The count is checked before setVertexCount adds the two new vertices.
    if (vertexCount() != 0)
        mTriangleCount += 2;
    setVertexCount(vertexCount() + 2);
}
