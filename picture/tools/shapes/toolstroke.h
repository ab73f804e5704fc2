#ifndef TOOLSTROKE_H
#define TOOLSTROKE_H

#include "picture/tools/brush/texmapmode.h"
#include "picture/tools/strokes/strokeinterpolator.h"
#include "picture/tools/tool.h"

#include <QMatrix4x4>
#include <QSize>
#include <QSizeF>

class Texture;

// What the free-hand shapes (brush stroke and Roller) share: the stroke
// interpolator fed by the input samples, the geometry rebuilt from its
// points after every sample, the size, rotation and scatter of each stroke
// point drawn from the point's own random value, and a preview polyline.
// The shapes have no handles and no bounds, so a click never selects them.
class ToolStroke : public Tool
{
    Q_OBJECT

public:
    const StrokeInterpolator &interpolator() const { return mInterpolator; }

    void paint(ToolView *view, QPainter *painter) override;
    // Button 1 held or just released: the sample joins the stroke; the
    // release ends editing. True while the button is held.
    bool inputEvent(const InputPoint &current, const InputPoint &previous) override;
    void updateBounds() override;

    // One stroke point becomes geometry, for an output of the given pixel size.
    virtual void addStrokePoint(const QSize &outputSize, const InputPoint &point) = 0;

protected:
    ToolStroke();
    ToolStroke(const Brush &brush, const QSharedDataPointer<StrokeSettings> &settings);
    ToolStroke(const ToolStroke &other);

    // Drops the geometry beyond the given counts (0 for all of it).
    virtual void rewindGeometry(int vertexCount, int triangleCount);

    // A stroke point's size (pixels) and rotation (degrees), each with its
    // random part, and its scatter in normalised units.
    struct Variation
    {
        double size;
        double rotation;
        QPointF scatter;
    };
    Variation variation(const QSize &outputSize, const InputPoint &point) const;
    // The base angle in radians by the rotation type; the shape says which
    // vector it measures for Normal and for Tangent. Initial takes the
    // direction of the stroke's first point.
    double baseAngle(const InputPoint &point, const QVector2D &normal, const QVector2D &tangent);
    QVector4D texCoord0(const QPointF &coordinate) const;
    QVector4D texCoord1(const InputPoint &point, const QPointF &position, const QPointF &coordinate,
                        const QSize &outputSize) const;

private:
    // Everything besides the stroke points that the geometry depends on:
    // while it stays the same, the points already built keep their geometry.
    struct BuildInputs
    {
        QSize outputSize;
        QMatrix4x4 texMat0;
        QMatrix4x4 texMat1;
        TexMapMode texMapMode1 = TexMapMode::Stretch;
        double periodX = 0;
        const Texture *texture1 = nullptr;
        QSize storage0;
        QSize storage1;
        QSize image1;
        bool operator==(const BuildInputs &other) const;
    };
    BuildInputs buildInputs(const QSize &outputSize) const;
    // Whether a point's geometry depends on the stroke's progress, which
    // changes with every sample.
    bool followsProgress() const;
    void rebuild(const QSize &outputSize);

    StrokeInterpolator mInterpolator;
    double mInitialAngle = 0;
    // The geometry of the first mKeptPoints committed points, as built for
    // mKeptInputs; valid while mKeepValid.
    bool mKeepValid = false;
    int mKeptPoints = 0;
    int mKeptVertexCount = 0;
    int mKeptTriangleCount = 0;
    BuildInputs mKeptInputs;
};

#endif // TOOLSTROKE_H
