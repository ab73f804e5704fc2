/*
 * Lays one textured square dab per accepted stroke point as four vertices drawn as a quad. Each
 * dab's centre is kept in mDabCentres, so rewinding the geometry trims the matching centres and a
 * repeated position can be skipped. Size, scatter and rotation come from the stroke's variation
 * for each point.
 */
#include "picture/tools/shapes/toolbrush.h"

#include "picture/tools/brush/textureprojection.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/toolfactory.h"

#include <cmath>

QUENWICK_REGISTER_TOOL(ToolBrush)

ToolBrush::ToolBrush()
{
    setPrimitive(GL_QUADS);
}

ToolBrush::ToolBrush(const Brush &brush, const QSharedDataPointer<StrokeSettings> &settings)
    : ToolStroke(brush, settings)
{
    setPrimitive(GL_QUADS);
}

ToolBrush::ToolBrush(const ToolBrush &other)
    : ToolStroke(other)
    , mDabCentres(other.mDabCentres)
{
}

QString ToolBrush::name() const
{
    return tr("Brush");
}

InterfaceTool *ToolBrush::clone() const
{
    return new ToolBrush(*this);
}

void ToolBrush::rewindGeometry(int vertexCount, int triangleCount)
{
    ToolStroke::rewindGeometry(vertexCount, triangleCount);
    // Each dab adds four vertices. Example: rewinding to 12 vertices keeps the first 3 centres.
    mDabCentres.resize(vertexCount / 4);
}

void ToolBrush::addStrokePoint(const QSize &outputSize, const InputPoint &point)
{
    const Variation v = variation(outputSize, point);
    // At least 2 by 2 pixels.
    const double radius = qMax(qMax(v.size, 1.0) / 2, 1.0);

    // Nothing is added, not even a centre, when the position matches the last stored centre as
    // samePosition judges it.
    if (!mDabCentres.isEmpty() && StrokeInterpolator::samePosition(mDabCentres.last(), point.mPosition))
        return;
    const QPointF centre = point.mPosition + v.scatter;
    mDabCentres.append(centre);

    // The rotation is in degrees, converted to radians and added to the base angle from the
    // point's normal and direction.
    const double theta = v.rotation / 180 * M_PI + baseAngle(point, point.mNormal, point.mDirection);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double w = outputSize.width();
    const double h = outputSize.height();
    const QPointF offsets[4] = {{-radius, -radius}, {radius, -radius}, {radius, radius}, {-radius, radius}};

    const QPointF inset0 = TextureProjection::texel(mBrush.texture0());
    const QPointF inset1 = TextureProjection::texel(mBrush.texture1());
    const double x0 = inset0.x(), y0 = inset0.y(), x1 = inset1.x(), y1 = inset1.y();
    // Both sets follow the corner order of offsets, each inset from the edges by its texture's
    // texel. The image set flips v; the texture set does not.
    const QPointF image[4] = {{x0, 1 - y0}, {1 - x0, 1 - y0}, {1 - x0, y0}, {x0, y0}};
    const QPointF texture[4] = {{x1, y1}, {1 - x1, y1}, {1 - x1, 1 - y1}, {x1, 1 - y1}};

    for (int i = 0; i < 4; ++i) {
        const QPointF &o = offsets[i];
        // The rotated pixel offset is divided by the output width and height. Example: a radius of
        // 5 on a 1000-pixel-wide output at angle 0 moves the corner by 0.005 along x.
        const QPointF corner = centre + QPointF((o.x() * c - o.y() * s) / w, (o.x() * s + o.y() * c) / h);
        appendVertex(corner, texCoord0(image[i]), texCoord1(point, corner, texture[i], outputSize));
    }
    setVertexCount(vertexCount() + 4);
    // Each dab adds two triangles.
    mTriangleCount += 2;
}
