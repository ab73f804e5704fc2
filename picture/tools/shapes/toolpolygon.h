#ifndef TOOLPOLYGON_H
#define TOOLPOLYGON_H

#include "picture/tools/geometry/polygontessellator.h"
#include "picture/tools/shapes/toolmapped.h"

#include <QPolygonF>

// The filled polygon: corners are placed one press at a time, inserted into
// edges, dragged and removed with undoable commands. It is filled through the
// tessellator, so it may be concave or cross itself, and textured through two
// projective maps over its bounds and its four mapping points.
class ToolPolygon : public ToolMapped
{
    Q_OBJECT

public:
    ToolPolygon();
    explicit ToolPolygon(const Brush &brush);
    ToolPolygon(const ToolPolygon &other);

    QString name() const override;
    InterfaceTool *clone() const override;

    void paint(ToolView *view, QPainter *painter) override;
    // The insertion point while no corner is hovered, then every corner.
    QList<HandlePoint> handles() override;
    bool inputEvent(const InputPoint &current, const InputPoint &previous) override;
    // Appends a corner and a mapping entry without rebuilding (a layer's default mask).
    void addPoint(const QPointF &point) override;
    // Removes every corner equal to the point, with the mapping entry of the same index.
    void removePoint(const QPointF &point) override;
    QPointF point(int index) const override;
    // Index count appends. Indexes outside the corners change nothing.
    void insertPoint(int index, const QPointF &point) override;
    void removePointAt(int index) override;
    void setPoint(int index, const QPointF &point) override;
    void movePoints(const QList<int> &indexes, const QPointF &delta) override;
    void loadSettings(QSettings &settings) override;
    unsigned load(QDataStream &stream) override;
    void saveSettings(QSettings &settings) override;
    void save(QDataStream &stream) override;

    const QPolygonF &points() const { return mPoints; }

public slots:
    // Tessellates for the output size, whatever the corner count.
    void redraw(const QSize &outputSize) override;
    // Tessellates with three corners or more; fewer leave no geometry.
    void rebuild();

private:
    void rebuildGeometry(const QSize &outputSize);
    // The first corner under the point, -1 for none.
    int hitIndex(const QPointF &point) const;
    // Finds the edge nearest to the point along a perpendicular that meets
    // it; sets the insertion point and returns the edge, -1 for none.
    int probeEdge(const QPointF &point);

    QPolygonF mPoints;
    PolygonTessellator mTessellator;
    int mSelectedIndex = -1;
    int mHoverIndex = -1;
    QPointF mInsertPoint;
};

#endif // TOOLPOLYGON_H
