#ifndef TOOLMAPPED_H
#define TOOLMAPPED_H

#include "picture/tools/mappingpoints.h"
#include "picture/tools/tool.h"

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
    MappingPoints mMapping;
};

#endif // TOOLMAPPED_H
