#ifndef TOOLBRUSH_H
#define TOOLBRUSH_H

#include "picture/tools/shapes/toolstroke.h"

#include <QPointF>
#include <QVector>

// The free-hand brush stroke: one square textured dab per stroke point,
// sized, turned and scattered by the stroke settings, drawn as GL_QUADS.
// Its record is the plain shape record: a loaded stroke keeps its vertices.
class ToolBrush : public ToolStroke
{
    Q_OBJECT

public:
    ToolBrush();
    ToolBrush(const Brush &brush, const QSharedDataPointer<StrokeSettings> &settings);
    ToolBrush(const ToolBrush &other);

    QString name() const override;
    InterfaceTool *clone() const override;

    // Dab centres after scattering, in normalised picture coordinates.
    const QVector<QPointF> &dabCentres() const { return mDabCentres; }

    // The dab of one stroke point; none where the previous dab sits at the
    // point's own position.
    void addStrokePoint(const QSize &outputSize, const InputPoint &point) override;

protected:
    void rewindGeometry(int vertexCount, int triangleCount) override;

private:
    QVector<QPointF> mDabCentres;
};

#endif // TOOLBRUSH_H
