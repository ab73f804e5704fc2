#ifndef POLYGONTESSELLATOR_H
#define POLYGONTESSELLATOR_H

#include <QList>
#include <QMatrix4x4>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QVector>

#include <deque>

class Brush;

// Cuts one closed outline into independent triangles with the GLU tessellator
// (odd winding rule, so self-intersecting outlines fill alternately) and
// writes them as the interleaved vertex array of a shape, textured through two
// projective maps that carry the outline's bounds onto the brush image and
// onto the texture bent by the shape's mapping points. Used by every shape
// that fills a closed outline.
class PolygonTessellator
{
public:
    // Triangulates the outline, replacing the triangles and bounds. False when
    // a corner is not a finite number (logged) or GLU gives no tessellator:
    // the previous results are kept.
    bool tessellate(const QPolygonF &outline);

    // Corners of the triangles, three per triangle, in the order GLU gave them.
    const QVector<QPointF> &triangles() const { return mTriangles; }
    int triangleCount() const { return mTriangles.size() / 3; }
    // The bounding rectangle of every triangle corner; null without triangles.
    const QRectF &bounds() const { return mBounds; }

    // Recomputes both texture maps from the bounds, the brush and the four
    // mapping points (top-left, top-right, bottom-left, bottom-right).
    void updateProjection(const Brush &brush, const QList<QPointF> &mapping, const QSize &outputSize);
    const QMatrix4x4 &textureMatrix0() const { return mTextureMatrix0; }
    const QMatrix4x4 &textureMatrix1() const { return mTextureMatrix1; }

    // Replaces vertices with one vertex (10 floats) per triangle corner:
    // x, y, then (x, y, 0, 1) times texture matrix 0 and times matrix 1.
    void writeVertices(QVector<float> &vertices) const;

private:
    // One vertex handed to GLU; it keeps the coordinates it is given, so the
    // record must stay in place until the tessellation ends.
    struct TessVertex
    {
        double coords[3];
    };

    static void tessBegin(unsigned int type, void *tessellator);
    static void tessEdgeFlag(unsigned char flag, void *tessellator);
    static void tessVertex(void *vertex, void *tessellator);
    static void tessEnd(void *tessellator);
    static void tessCombine(double coords[3], void *neighbours[4], float weights[4], void **out, void *tessellator);
    static void tessError(unsigned int error, void *tessellator);

    TessVertex *newVertex(double x, double y);

    // Working state of one tessellation; a deque keeps records in place as it grows.
    std::deque<TessVertex> mTessVertices;
    QVector<const TessVertex *> mTessPrimitive;
    unsigned int mTessType = 0;

    QVector<QPointF> mTriangles;
    QRectF mBounds;
    QMatrix4x4 mTextureMatrix0;
    QMatrix4x4 mTextureMatrix1;
};

#endif // POLYGONTESSELLATOR_H
