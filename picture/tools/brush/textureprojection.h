#ifndef TEXTUREPROJECTION_H
#define TEXTUREPROJECTION_H

#include <QList>
#include <QMatrix4x4>
#include <QPointF>
#include <QSharedPointer>
#include <QSize>

class Brush;
class Texture;

// Where the four corners of a shape's reference quad land in texture space:
// on the brush image (unit 0, inset by one texel) and on the texture bent by
// the shape's four mapping points (unit 1, through the brush's map mode and
// texture matrix). The corners come bottom-left, bottom-right, top-right,
// top-left; mapping points 0 to 3 are top-left, top-right, bottom-left,
// bottom-right. Each list is stored x0, y0, … x3, y3 for the homography.
class TextureProjection
{
public:
    TextureProjection(const Brush &brush, const QPointF (&corners)[4], const QList<QPointF> &mapping,
                      const QSize &outputSize);

    // Writes the projective coordinates of both units into the first four
    // vertices of an array, whose positions are the corners in that order.
    void mapQuad(float *vertexData) const;
    // The maps that carry any shape-space point (x, y, 0, 1) to the
    // projective coordinates (s, t, 0, q) of each unit.
    void solve(QMatrix4x4 &matrix0, QMatrix4x4 &matrix1) const;

    // One texel of a texture's storage in texture coordinates, in single
    // precision; 0 without a texture or with an empty one.
    static QPointF texel(const QSharedPointer<Texture> &texture);

    float mCorners[8];
    float mTargets0[8];
    float mTargets1[8];
};

#endif // TEXTUREPROJECTION_H
