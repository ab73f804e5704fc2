/*
 * Forwards the mapping interface of a textured shape to its MappingPoints member: painting,
 * listing, moving and setting single points. loadMappedSettings reads the record, an optional
 * point array and the mapping into locals, and commits them together. fillOutline tessellates an
 * outline and writes the textured triangles into the vertex array.
 */
#include "toolmapped.h"

#include "picture/tools/geometry/polygontessellator.h"
#include "picture/tools/pointarraysettings.h"

bool ToolMapped::hasMapping() const
{
    return true;
}

void ToolMapped::paintMapping(ToolView *view, QPainter *painter)
{
    mMapping.paint(painter);
    Tool::paintMapping(view, painter);
}

QList<QPointF> ToolMapped::mapping()
{
    return mMapping.points();
}

void ToolMapped::translateMapping(const QPointF &delta)
{
    mMapping.translate(delta);
}

void ToolMapped::setMapping(int index, const QPointF &point)
{
    mMapping.set(index, point);
}

bool ToolMapped::loadMappedSettings(QSettings &settings, const QString &array, QVector<QPointF> *points,
                                    const std::function<QPointF(int index)> &missing)
{
    Record record;
    QVector<QPointF> read;
    MappingPoints mapping;
    // The reads stop at the first failure, so the later parts are not read; nothing is committed
    // unless all three succeed.
    if (!readRecord(settings, record) || (points && !PointArraySettings::read(settings, array, read, missing))
        || !mapping.loadSettings(settings)) {
        rejectRecord();
        return false;
    }
    commitRecord(record);
    if (points)
        *points = read;
    mMapping = mapping;
    return true;
}

void ToolMapped::fillOutline(PolygonTessellator &tessellator, const QPolygonF &outline, const QSize &outputSize)
{
    if (!tessellator.tessellate(outline))
        return;
    // The triangle count, bounds and vertices all come from a single tessellation; the vertex
    // count is derived from the floats written.
    mTriangleCount = tessellator.triangleCount();
    mBounds = tessellator.bounds();
    tessellator.updateProjection(mBrush, mMapping.points(), outputSize);
    tessellator.writeVertices(vertexArray());
    setVertexCount(vertices().size() / VertexFloats);
}
