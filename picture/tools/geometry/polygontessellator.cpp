/*
 * Triangulates an outline through GLU's callback interface and passes this object as polygon data,
 * so the static callbacks can reach its working state. During tessellate, newVertex keeps every
 * input and combined vertex in a deque, GLU reports each output vertex to tessVertex, and tessEnd
 * copies whole triangles into mTriangles; after that the working state is cleared and the bounds
 * are computed. updateProjection has to run after a tessellation so the two texture matrices match
 * the new bounds, and writeVertices then turns each triangle corner into one interleaved vertex.
 */
#include "polygontessellator.h"

#include "picture/tools/brush/textureprojection.h"

#include <QDebug>
#include <QVector4D>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

bool PolygonTessellator::tessellate(const QPolygonF &outline)
{
    // GLU cannot sort a NaN or an infinity among the other corners and crashes.
    const auto finite = [](const QPointF &p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    if (!std::all_of(outline.cbegin(), outline.cend(), finite)) {
        qWarning() << "Polygon outline with a corner that is not a finite number is not tessellated";
        return false;
    }
    GLUtesselator *tess = gluNewTess();
    if (!tess)
        return false;

    // With an edge-flag callback GLU emits independent triangles only, no fans or strips.
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&tessBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&tessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&tessVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&tessEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&tessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&tessError));

    // These are cleared only after the checks above pass, so a rejected outline keeps the previous
    // triangles and bounds.
    mTriangles.clear();
    mBounds = QRectF();

    // this comes back as the last argument of every *_DATA callback.
    gluTessBeginPolygon(tess, this);
    gluTessBeginContour(tess);
    for (const QPointF &point : outline) {
        TessVertex *vertex = newVertex(point.x(), point.y());
        // GLU hands the vertex pointer back to tessVertex, so the record must not move; push_back
        // on a deque leaves earlier elements where they are.
        gluTessVertex(tess, vertex->coords, vertex);
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    // Every callback has run by the end of gluTessEndPolygon, so the vertex records can be dropped
    // once the tessellator is deleted.
    gluDeleteTess(tess);

    mTessVertices.clear();
    mTessPrimitive.clear();

    // Example: the triangle (0,0), (4,0), (0,3) gives bounds from (0,0) to (4,3), with top as the
    // smallest y.
    if (!mTriangles.isEmpty()) {
        double left = mTriangles.first().x();
        double right = left;
        double top = mTriangles.first().y();
        double bottom = top;
        for (const QPointF &p : qAsConst(mTriangles)) {
            left = qMin(left, p.x());
            right = qMax(right, p.x());
            top = qMin(top, p.y());
            bottom = qMax(bottom, p.y());
        }
        mBounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    return true;
}

void PolygonTessellator::updateProjection(const Brush &brush, const QList<QPointF> &mapping, const QSize &outputSize)
{
    // Without triangles the bounds are null and the maps mean nothing, but no
    // vertex uses them until the next tessellation.
    const QPointF corners[4] = {mBounds.bottomLeft(), mBounds.bottomRight(), mBounds.topRight(), mBounds.topLeft()};
    TextureProjection(brush, corners, mapping, outputSize).solve(mTextureMatrix0, mTextureMatrix1);
}

void PolygonTessellator::writeVertices(QVector<float> &vertices) const
{
    vertices.clear();
    // Ten floats per triangle corner.
    vertices.reserve(mTriangles.size() * 10);
    for (const QPointF &p : mTriangles) {
        const QVector4D position(float(p.x()), float(p.y()), 0.0f, 1.0f);
        // The position is a row vector multiplied by the matrix, which is how Homography::matrix
        // lays out its coefficients. The result stays projective as (s, t, 0, q), with no division
        // here.
        const QVector4D unit0 = position * mTextureMatrix0;
        const QVector4D unit1 = position * mTextureMatrix1;
        vertices << float(p.x()) << float(p.y()) << unit0.x() << unit0.y() << unit0.z() << unit0.w() << unit1.x()
                 << unit1.y() << unit1.z() << unit1.w();
    }
}

PolygonTessellator::TessVertex *PolygonTessellator::newVertex(double x, double y)
{
    mTessVertices.push_back(TessVertex{{x, y, 0.0}});
    return &mTessVertices.back();
}

void PolygonTessellator::tessBegin(unsigned int type, void *tessellator)
{
    // Keeps the primitive type so tessEnd knows how to read the vertices it collects.
    static_cast<PolygonTessellator *>(tessellator)->mTessType = type;
}

void PolygonTessellator::tessEdgeFlag(unsigned char, void *)
{
}

void PolygonTessellator::tessVertex(void *vertex, void *tessellator)
{
    static_cast<PolygonTessellator *>(tessellator)->mTessPrimitive.append(static_cast<TessVertex *>(vertex));
}

void PolygonTessellator::tessEnd(void *tessellator)
{
    PolygonTessellator *self = static_cast<PolygonTessellator *>(tessellator);
    // Only GL_TRIANGLES is read; the vertices of any other primitive type are dropped.
    if (self->mTessType == GL_TRIANGLES) {
        // The test i + 2 < size reads only whole triples, so one or two leftover vertices are
        // ignored.
        for (int i = 0; i + 2 < self->mTessPrimitive.size(); i += 3) {
            for (int k = i; k < i + 3; ++k) {
                const TessVertex *vertex = self->mTessPrimitive.at(k);
                self->mTriangles.append(QPointF(vertex->coords[0], vertex->coords[1]));
            }
        }
    }
    // Each primitive starts with an empty list.
    self->mTessPrimitive.clear();
}

void PolygonTessellator::tessCombine(double coords[3], void *[4], float[4], void **out, void *tessellator)
{
    // Crossing edges meet in a new vertex; its texture coordinates come from
    // the projection, so the neighbours' weights are not needed.
    *out = static_cast<PolygonTessellator *>(tessellator)->newVertex(coords[0], coords[1]);
}

void PolygonTessellator::tessError(unsigned int error, void *)
{
    // GLU goes on as it sees fit; whatever triangles it still gives are used.
    qDebug() << "Polygon tessellation error" << error;
}
