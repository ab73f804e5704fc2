#ifndef TOOLMAPPED_H
#define TOOLMAPPED_H

#include "picture/tools/brush/mappingpoints.h"
#include "picture/tools/tool.h"

#include <functional>

class PolygonTessellator;

// A shape whose texture is bent by mapping points: it keeps them, paints
// their outline and hands them out for editing. Copies take them along.
class ToolMapped : public Tool
{
    Q_OBJECT

public:
    using Tool::Tool;
    ToolMapped(const ToolMapped &other) = default;

    bool hasMapping() const override;
    void paintMapping(ToolView *view, QPainter *painter) override;
    QList<QPointF> mapping() override;
    void translateMapping(const QPointF &delta) override;
    void setMapping(int index, const QPointF &point) override;

protected:
    // The INI form of a mapped shape's record: the shared part, the point
    // array named (when points is given; positional with missing, as
    // PointArraySettings::read) and the mapping points. The shape takes them
    // only when none is damaged; false (logged) otherwise.
    bool loadMappedSettings(QSettings &settings, const QString &array = QString(), QVector<QPointF> *points = nullptr,
                            const std::function<QPointF(int index)> &missing = nullptr);

    // Fills a closed outline through the tessellator, textured over its bounds
    // by the mapping points; a failed tessellation leaves the geometry as it was.
    void fillOutline(PolygonTessellator &tessellator, const QPolygonF &outline, const QSize &outputSize);

    MappingPoints mMapping;
};

#endif // TOOLMAPPED_H
