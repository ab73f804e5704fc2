/*
 * Works out where each corner of a shape's reference quad lands in the texture space of unit 0 and
 * unit 1, and keeps the corners and both target lists as flat float arrays. The constructor pairs
 * corner i with image[i] and texture[i], and all three follow the same order: bottom-left,
 * bottom-right, top-right, top-left. mapQuad writes the targets straight into vertex data, and
 * solve turns each pair of corner and target lists into one homography matrix.
 */
#include "textureprojection.h"

#include "picture/tools/brush/brush.h"
#include "picture/tools/geometry/homography.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/tool.h"
#include "textures/texture.h"

#include <QVector4D>

namespace {

// x and y of the column vector (x, y, 0, 1) times the matrix, with no division.
QPointF transformed(const QMatrix4x4 &matrix, const QPointF &point)
{
    const QVector4D v = matrix * QVector4D(float(point.x()), float(point.y()), 0.0f, 1.0f);
    return QPointF(v.x(), v.y());
}

void store(float (&list)[8], int i, const QPointF &point)
{
    list[2 * i] = float(point.x());
    list[2 * i + 1] = float(point.y());
}

} // namespace

TextureProjection::TextureProjection(const Brush &brush, const QPointF (&corners)[4], const QList<QPointF> &mapping,
                                     const QSize &outputSize)
{
    // Insetting by one texel keeps edge texels from bleeding in from the far side.
    const QPointF inset0 = texel(brush.texture0());
    const QPointF inset1 = texel(brush.texture1());
    const double e0 = inset0.x(), f0 = inset0.y();
    const double e1 = inset1.x(), f1 = inset1.y();

    // For a 256 by 128 brush image, e0 is 1/256 and f0 is 1/128, so the bottom-left corner maps to
    // (1/256, 1 - 1/128).
    const QPointF image[4] = {{e0, 1 - f0}, {1 - e0, 1 - f0}, {1 - e0, f0}, {e0, f0}};
    // The mapping points are read in the order 2, 3, 1, 0 to match the corners, and each moves one
    // texel inward. Bottom-left (0,1), for example, becomes (e1, 1 - f1). at() needs at least four
    // entries in mapping.
    const QPointF texture[4] = {mapping.at(2) + QPointF(e1, -f1), mapping.at(3) + QPointF(-e1, -f1),
                                mapping.at(1) + QPointF(-e1, f1), mapping.at(0) + QPointF(e1, f1)};
    // Every corner is passed to mapTexCoord with the same default-constructed InputPoint.
    const InputPoint noSample;
    for (int i = 0; i < 4; ++i) {
        store(mCorners, i, corners[i]);
        store(mTargets0, i, transformed(brush.texMat0(), image[i]));
        store(mTargets1, i,
              transformed(brush.texMat1(), brush.mapTexCoord(noSample, corners[i], texture[i], outputSize)));
    }
}

QPointF TextureProjection::texel(const QSharedPointer<Texture> &texture)
{
    const QSize size = texture ? texture->textureSize() : QSize();
    if (size.isEmpty())
        return QPointF();
    // A 64 by 32 texture gives (1/64, 1/32), that is (0.015625, 0.03125).
    return QPointF(1.0f / float(size.width()), 1.0f / float(size.height()));
}

void TextureProjection::mapQuad(float *vertexData) const
{
    // The offsets 2 and 6 fit the vertex layout that PolygonTessellator::writeVertices uses: x and
    // y, then four values for unit 0, then four for unit 1.
    Tool::mapQuadTexCoords(2, mCorners, mTargets0, vertexData);
    Tool::mapQuadTexCoords(6, mCorners, mTargets1, vertexData);
}

void TextureProjection::solve(QMatrix4x4 &matrix0, QMatrix4x4 &matrix1) const
{
    // Each matrix sends the corners onto one unit's targets. A degenerate quad gives finite but
    // partial coefficients and no error.
    matrix0 = Homography(mCorners, mTargets0).matrix();
    matrix1 = Homography(mCorners, mTargets1).matrix();
}
