/*
 * Keeps a shape as one interleaved float array, each vertex a position followed by two four-float
 * texture coordinates, drawn as a GL primitive, optionally through an index list, under the
 * shape's transform with its brush. Each change to the geometry, and each handing out of its
 * arrays, renews a process-wide geometry version. Loading fills a Record from settings or a stream
 * and commits it only once every part was read and checked, then reports counts or indices the
 * arrays cannot back. Drawing uses fixed-function client arrays and samples a texture unfiltered
 * where it lands texel for pixel.
 */
#include "tool.h"

#include "app/app.h"
#include "app/files/boundedreader.h"
#include "app/files/variantreader.h"
#include "interfaces/interfacelayer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/geometry/homography.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/toolview.h"

#include <QDataStream>
#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_3>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace {

// A texture unit sampled texel for pixel, unfiltered for one drawing, and
// the filters it had.
struct UnfilteredUnit
{
    // GL_TEXTURE0 or GL_TEXTURE1; restoreFilters makes it active again to put both filters back.
    GLenum unit = 0;
    GLint minFilter = 0;
    GLint magFilter = 0;
};

// Exact float comparison: only a matrix that is the identity bit for bit passes, not one computed
// to near it.
bool isIdentity(const float *m)
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return std::equal(m, m + 16, identity);
}

// The unit square over the whole viewport, y growing downwards.
bool isUnitSquare(const float *m)
{
    // Column-major, as glGetFloatv returns it: x maps 0..1 to -1..1, y maps 0..1 to 1..-1 so y 0
    // is the top, and z is negated; for example x 0.5 gives 2 * 0.5 - 1 = 0, the centre.
    static const float square[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    return std::equal(m, m + 16, square);
}

// True when the coordinate of every vertex is its position, or the mirror of
// it, across a picture of that many texels: each pixel's centre then falls
// on a texel's centre, to within a slack in which linear filtering gives the
// texel's colour alone.
bool followsPosition(const float *data, int count, int stride, int position, int coordinate, int texels)
{
    // The error is multiplied by the texel count, so the slack is 1/256 of a texel; for 256 texels
    // a coordinate may be off by at most 1/65536.
    const float slack = 1.0f / 256;
    // Tries the coordinate equal to the position first, then the one flipped along that axis (1 -
    // position); every vertex must agree with the same one of the two.
    for (const bool mirrored : {false, true}) {
        bool all = true;
        // Stops at the first vertex off by more than the slack; a count of 0 passes at once.
        for (int i = 0; i < count && all; ++i) {
            const float *vertex = data + i * stride;
            const float p = mirrored ? 1 - vertex[position] : vertex[position];
            all = std::abs(vertex[coordinate] - p) * float(texels) <= slack;
        }
        if (all)
            return true;
    }
    return false;
}

// The fourth component, w, of the coordinate at offset must be exactly 1 for every vertex, so no
// division by w moves the sampled point.
bool withoutPerspective(const QVector<float> &vertices, int count, int stride, int offset)
{
    for (int i = 0; i < count; ++i) {
        if (vertices.at(i * stride + offset + 3) != 1.0f)
            return false;
    }
    return true;
}

// Units with rectangle texturing enabled are skipped; the enable state is asked only when an
// extension offering that target is present, so the query is never made with an enum the driver
// does not know.
bool rectangleEnabled()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    const bool rectangles = context->hasExtension(QByteArrayLiteral("GL_ARB_texture_rectangle"))
        || context->hasExtension(QByteArrayLiteral("GL_EXT_texture_rectangle"));
    return rectangles && context->functions()->glIsEnabled(GL_TEXTURE_RECTANGLE);
}

// Each texture unit whose picture lands texel for pixel (as large as the
// viewport, no texture matrix, the shape in the unit square unmoved, its
// coordinates following its positions without perspective) set to sample it
// unfiltered: where each pixel's centre falls on a texel's centre the linear
// filter gives that texel alone, the same pixels for less of the driver's
// work. Returns how many units were set.
int unfilterTexelForPixel(QOpenGLFunctions_1_3 *gl, const QVector<float> &vertices, int count, int stride,
                          UnfilteredUnit *units)
{
    // The active unit is saved and put back at the end, since each turn of the loop switches it.
    GLint active = 0;
    gl->glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    int set = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    // The matrix and viewport checks are the same for both units, so they run once, at the first
    // unit that has a 2D texture bound.
    bool placed = false;
    for (const GLenum unit : {GLenum(GL_TEXTURE0), GLenum(GL_TEXTURE1)}) {
        gl->glActiveTexture(unit);
        GLint texture = 0;
        // Skips a unit without 2D texturing enabled, without a bound 2D texture, or with rectangle
        // texturing on; the comma expression fetches the binding before it is tested.
        if (!gl->glIsEnabled(GL_TEXTURE_2D) || (gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture), texture == 0)
            || rectangleEnabled())
            continue;
        if (!placed) {
            float modelview[16];
            float projection[16];
            gl->glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
            gl->glGetFloatv(GL_PROJECTION_MATRIX, projection);
            // With either matrix off, no unit can land texel for pixel, so the loop ends without
            // touching any filter; the active unit is still restored below.
            if (!isIdentity(modelview) || !isUnitSquare(projection))
                break;
            gl->glGetIntegerv(GL_VIEWPORT, viewport);
            placed = true;
        }
        float matrix[16];
        gl->glGetFloatv(GL_TEXTURE_MATRIX, matrix);
        GLint width = 0;
        GLint height = 0;
        gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        // Coordinate 0 starts at float 2 of each vertex and coordinate 1 at float 6, the same
        // offsets draw gives its texture pointers.
        const int offset = unit == GL_TEXTURE0 ? 2 : 6;
        // The texture must match the viewport in both sizes, for example 1920 by 1080 texels in a
        // 1920 by 1080 viewport; x positions are checked against the first coordinate component, y
        // positions against the second.
        if (!isIdentity(matrix) || width != viewport[2] || height != viewport[3]
            || !withoutPerspective(vertices, count, stride, offset)
            || !followsPosition(vertices.constData(), count, stride, 0, offset, width)
            || !followsPosition(vertices.constData(), count, stride, 1, offset + 1, height))
            continue;
        // The filters are recorded before being replaced so restoreFilters can put them back;
        // units needs room for the two units tried.
        UnfilteredUnit &u = units[set++];
        u.unit = unit;
        gl->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &u.minFilter);
        gl->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &u.magFilter);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    gl->glActiveTexture(GLenum(active));
    return set;
}

// Takes the array and count unfilterTexelForPixel filled for the same draw; a count of 0 skips
// even the active-unit query.
void restoreFilters(QOpenGLFunctions_1_3 *gl, const UnfilteredUnit *units, int count)
{
    if (count == 0)
        return;
    GLint active = 0;
    gl->glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int i = 0; i < count; ++i) {
        gl->glActiveTexture(units[i].unit);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, units[i].minFilter);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, units[i].magFilter);
    }
    gl->glActiveTexture(GLenum(active));
}

// "TOOL" read as a big-endian number.
constexpr quint32 ToolMagic = 0x544F4F4C;
// Stream records from version 100 on are read; uuid, visibility and index list are read from
// versions 101, 102 and 104 on, and save writes all of them.
constexpr quint32 ToolVersion = 104;

// Null when the shape is not a Tool.
QSharedPointer<Tool> toolBehind(const QSharedPointer<InterfaceTool> &shape)
{
    return qSharedPointerDynamicCast<Tool>(shape);
}

// The application object keeps only Tools as the selected shape: it learns
// here, as this library loads, which shapes are Tools.
void installToolCast()
{
    App::setToolCast(toolBehind);
}
// Runs installToolCast during static initialisation, as the binary loads, before any shape can be
// selected.
Q_CONSTRUCTOR_FUNCTION(installToolCast)

// Strictly inside: points on an edge or a corner, and everything for a
// degenerate triangle, are outside.
bool triangleContains(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &p)
{
    // s and t are p's unnormalised barycentric weights and area is twice the signed area; for a =
    // (0,0), b = (1,0), c = (0,1), p = (0.25,0.25): s = 0.25, t = 0.25, area = 1, and s + t = 0.5
    // < 1, so p is inside.
    double s = a.y() * c.x() - a.x() * c.y() + (c.y() - a.y()) * p.x() + (a.x() - c.x()) * p.y();
    double t = a.x() * b.y() - a.y() * b.x() + (a.y() - b.y()) * p.x() + (b.x() - a.x()) * p.y();
    // Weights of opposite sign put p outside before the area is even computed.
    if ((s < 0) != (t < 0))
        return false;
    double area = -b.y() * c.x() + a.y() * (c.x() - b.x()) + a.x() * (b.y() - c.y()) + b.x() * c.y();
    // For a triangle wound the other way all three values come out negative; flipping them lets
    // one test serve both windings.
    if (area < 0) {
        s = -s;
        t = -t;
        area = -area;
    }
    // Strict comparisons leave the edges out; with area 0 no pair of positive s and t can sum
    // below it.
    return s > 0 && t > 0 && s + t < area;
}

// One handle at centre c with half sizes w, h: filled white under the cursor,
// outlined with the painter's pen and brush otherwise.
void paintHandle(QPainter *painter, const QPointF &c, const QSizeF &halfSize, bool diamond, const QPointF &cursor)
{
    const double w = halfSize.width();
    const double h = halfSize.height();
    if (diamond) {
        const QPolygonF shape({QPointF(c.x(), c.y() - h), QPointF(c.x() + w, c.y()), QPointF(c.x(), c.y() + h),
                               QPointF(c.x() - w, c.y())});
        if (shape.containsPoint(cursor, Qt::OddEvenFill)) {
            QPainterPath path;
            path.addPolygon(shape);
            // fillPath fills without the pen, so the hovered diamond shows as a plain white shape
            // with no outline.
            painter->fillPath(path, QBrush(Qt::white));
        } else {
            painter->drawPolygon(shape, Qt::OddEvenFill);
        }
    } else {
        const QRectF square(c.x() - w, c.y() - h, 2 * w, 2 * h);
        // QRectF::contains counts the edges, so the square lights up with the cursor on its
        // border.
        if (square.contains(cursor))
            painter->fillRect(square, Qt::white);
        else
            painter->drawRect(square);
    }
}

// Versions are unique among all shapes, so a layer never takes a new shape
// for one it drew.
quint64 nextGeometryVersion()
{
    // Shared by every Tool and never reset; the first version handed out is 1.
    static quint64 counter = 0;
    return ++counter;
}

QVector<double> transformValues(const QTransform &t)
{
    // All nine entries, row by row, so the finite check also covers the perspective terms.
    return {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
}

} // namespace

// The brush is taken as given; no detach is made here, unlike in the copy constructor.
Tool::Tool(const Brush &brush)
    : mBrush(brush)
    , mUuid(QUuid::createUuid())
    , mGeometryVersion(nextGeometryVersion())
{
    followBrush();
}

Tool::Tool()
    : mUuid(QUuid::createUuid())
    , mGeometryVersion(nextGeometryVersion())
{
    followBrush();
}

// The copy counts as finished and gets a fresh uuid and geometry version; its QObject base is
// built anew, so the source's connections do not carry over and followBrush connects again below.
Tool::Tool(const Tool &other)
    : QObject()
    , InterfaceTool()
    , QOpenGLFunctions()
    , mBrush(other.mBrush)
    , mTriangleCount(other.mTriangleCount)
    , mBounds(other.mBounds)
    , mFinished(true)
    , mUuid(QUuid::createUuid())
    , mPrimitive(other.mPrimitive)
    , mTransform(other.mTransform)
    , mTransformInverse(other.mTransformInverse)
    , mVertices(other.mVertices)
    , mVertexCount(other.mVertexCount)
    , mIndices(other.mIndices)
    , mVisible(other.mVisible)
    , mGeometryVersion(nextGeometryVersion())
    , mRedrawDue(other.mRedrawDue)
{
    // Editing the copy must not recolour the original, and undo must be able to
    // restore each on its own. No command created the copy, so it is not undoable.
    mBrush.detach();
    followBrush();
}

Tool::~Tool() = default;

// Each constructor calls this once; a second call would add a second connection and redraw twice
// for each arrival.
void Tool::followBrush()
{
    // A texture that arrives after the shape was read maps anew: Fit and Fill
    // follow its size, the insets its storage.
    connect(&mBrush, &Brush::textureArrived, this, &Tool::redrawForOutput);
}

QString Tool::name() const
{
    return tr("Tool");
}

// Visibility counts as geometry: a change renews the version so layers draw again, while setting
// the same value does nothing.
void Tool::setVisible(bool visible)
{
    if (visible == mVisible)
        return;
    mVisible = visible;
    geometryChanged();
}

void Tool::updateControl(QString path, QVariantList args)
{
    mBrush.updateControl(path, args);
}

// point is compared with the untransformed vertex positions, the same coordinates as mBounds; the
// bounds test rejects most points before any triangle is tried.
bool Tool::contains(const QPointF &point) const
{
    if (!mBounds.contains(point))
        return false;
    const int available = mVertices.size() / VertexFloats;
    // Walks the index list when there is one, otherwise every whole vertex in the array rather
    // than mVertexCount of them.
    const int n = mIndices.isEmpty() ? available : mIndices.size();
    // Vertex k of the walk; false when an index points outside the array.
    auto vertex = [&](int k, QPointF &position) {
        const int i = mIndices.isEmpty() ? k : mIndices.at(k);
        if (i < 0 || i >= available)
            return false;
        position = QPointF(mVertices.at(i * VertexFloats), mVertices.at(i * VertexFloats + 1));
        return true;
    };
    auto hit = [&](int i, int j, int k) {
        QPointF a, b, c;
        return vertex(i, a) && vertex(j, b) && vertex(k, c) && triangleContains(a, b, c, point);
    };
    switch (mPrimitive) {
    // Separate triangles 0-1-2, 3-4-5 and so on; one or two leftover vertices are ignored.
    case GL_TRIANGLES:
        for (int k = 0; k + 2 < n; k += 3) {
            if (hit(k, k + 1, k + 2))
                return true;
        }
        break;
    // Each run of three consecutive vertices is a triangle; triangleContains accepts either
    // winding, so the strip's alternating order needs no care.
    case GL_TRIANGLE_STRIP:
        for (int k = 0; k + 2 < n; ++k) {
            if (hit(k, k + 1, k + 2))
                return true;
        }
        break;
    // Each quad k..k+3 is split along the diagonal from k+2 to k into (k, k+1, k+2) and (k+2, k+3,
    // k).
    case GL_QUADS:
        for (int k = 0; k + 3 < n; k += 4) {
            if (hit(k, k + 1, k + 2) || hit(k + 2, k + 3, k))
                return true;
        }
        break;
    default:
        break;
    }
    return false;
}

InterfaceTool *Tool::clone() const
{
    return new Tool(*this);
}

// Appends must follow vertex order, position, then coordinate 0, then coordinate 1, to keep the
// layout draw reads with its stride.
void Tool::appendPosition(const QPointF &p)
{
    mVertices << float(p.x()) << float(p.y());
    geometryChanged();
}

// A 2D coordinate is stored with z 0 and w 1, so nothing divides it by w.
void Tool::appendTexCoord(const QPointF &c)
{
    mVertices << float(c.x()) << float(c.y()) << 0.0f << 1.0f;
    geometryChanged();
}

void Tool::appendTexCoord(const QVector4D &c)
{
    mVertices << c.x() << c.y() << c.z() << c.w();
    geometryChanged();
}

void Tool::appendVertex(const QPointF &p, const QPointF &c0, const QPointF &c1)
{
    appendPosition(p);
    appendTexCoord(c0);
    appendTexCoord(c1);
}

// Grows the array once a vertex: stroke shapes append thousands per sample.
void Tool::appendVertex(const QPointF &p, const QVector4D &c0, const QVector4D &c1)
{
    // at is the float offset where the new vertex begins.
    const int at = mVertices.size();
    mVertices.resize(at + VertexFloats);
    const float vertex[VertexFloats] = {float(p.x()), float(p.y()), c0.x(), c0.y(), c0.z(),
                                        c0.w(),       c1.x(),       c1.y(), c1.z(), c1.w()};
    std::copy(std::begin(vertex), std::end(vertex), mVertices.begin() + at);
    geometryChanged();
}

void Tool::setPrimitive(int primitive)
{
    mPrimitive = primitive;
    geometryChanged();
}

// draw uses this count, not the array size; draw and drawnTriangleCount refuse it when it exceeds
// the whole vertices in the array.
void Tool::setVertexCount(int count)
{
    mVertexCount = count;
    geometryChanged();
}

// The version is renewed when the reference is handed out; writing through it later does not renew
// it again.
QVector<float> &Tool::vertexArray()
{
    geometryChanged();
    return mVertices;
}

QVector<int> &Tool::indexArray()
{
    geometryChanged();
    return mIndices;
}

void Tool::geometryChanged()
{
    mGeometryVersion = nextGeometryVersion();
}

// Edges count as hits: with w and h 5, a point exactly 5 right of the handle still hits.
bool Tool::hitHandle(const QPointF &point, const QPointF &handle, double w, double h)
{
    return handle.x() - w <= point.x() && point.x() <= handle.x() + w && handle.y() - h <= point.y()
        && point.y() <= handle.y() + h;
}

bool Tool::hitHandle(const QPointF &point, const QPointF &handle)
{
    // The application's handle size serves as the half sizes w and h.
    const QSizeF size = App::instance()->handleSize();
    return hitHandle(point, handle, size.width(), size.height());
}

void Tool::paintHandles(ToolView *view, QPainter *painter, const QSizeF &halfSize)
{
    // Handles are in shape coordinates and go through mTransform and then the picture-to-widget
    // map; the cursor is in picture coordinates and takes only the second.
    const QTransform toWidget = view->pictureToWidget();
    const QTransform shapeToWidget = mTransform * toWidget;
    const QPointF cursor = toWidget.map(view->cursorPosition());
    const QList<HandlePoint> list = handles();
    for (const HandlePoint &handle : list)
        paintHandle(painter, shapeToWidget.map(handle.mPosition), halfSize, handle.mDiamond, cursor);
}

// With fewer than four points on either side result is left as it was; only the first four points
// of each side are used.
void Tool::solveHomography(const QList<QPointF> &from, const QList<QPointF> &to, QMatrix4x4 &result)
{
    if (from.size() < 4 || to.size() < 4) {
        qWarning() << "A texture mapping needs four points on each side";
        return;
    }
    float f[8];
    float t[8];
    for (int i = 0; i < 4; ++i) {
        f[2 * i] = float(from.at(i).x());
        f[2 * i + 1] = float(from.at(i).y());
        t[2 * i] = float(to.at(i).x());
        t[2 * i + 1] = float(to.at(i).y());
    }
    result = Homography(f, t).matrix();
}

// Fills the coordinate at offset, 2 or 6, of four consecutive vertices from vertexData, keeping z
// 0 and the homography's w, which withoutPerspective later finds is not 1.
void Tool::mapQuadTexCoords(int offset, const float from[8], const float to[8], float *vertexData)
{
    const Homography homography(from, to);
    for (int i = 0; i < 4; ++i) {
        const QVector4D c = homography.texCoord(from[2 * i], from[2 * i + 1]);
        float *coordinate = vertexData + VertexFloats * i + offset;
        coordinate[0] = c.x();
        coordinate[1] = c.y();
        coordinate[2] = 0.0f;
        coordinate[3] = c.w();
    }
}

bool Tool::hasMapping() const
{
    return false;
}

// A redraw held back while no viewport had a size runs at the first draw into a viewport that has
// one, before anything is drawn.
void Tool::draw(GraphicsViewport *viewport)
{
    if (mRedrawDue && viewport && !viewport->rect().isEmpty()) {
        mRedrawDue = false;
        redraw(viewport->rect().size());
    }
    QOpenGLContext *context = QOpenGLContext::currentContext();
    // Geometry with a fault is never drawn: a count or index beyond the array would send GL past
    // its end.
    if (!context || mVertexCount <= 0 || !geometryFault().isEmpty())
        return;
    auto *gl = context->versionFunctions<QOpenGLFunctions_1_3>();
    // Client arrays and matrix calls need the OpenGL 1.3 fixed-function entry points; without them
    // nothing is drawn.
    if (!gl || !gl->initializeOpenGLFunctions())
        return;
    // Resolved here, not at construction, where no context need be current.
    initializeOpenGLFunctions();

    const float *data = mVertices.constData();
    // The stride is one whole vertex, so each pointer steps over the other attributes: position at
    // float 0, coordinate 0 at float 2, coordinate 1 at float 6.
    const GLsizei stride = VertexFloats * sizeof(float);
    gl->glEnableClientState(GL_VERTEX_ARRAY);
    gl->glVertexPointer(2, GL_FLOAT, stride, data);
    gl->glClientActiveTexture(GL_TEXTURE0);
    gl->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl->glTexCoordPointer(4, GL_FLOAT, stride, data + 2);
    gl->glClientActiveTexture(GL_TEXTURE1);
    gl->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl->glTexCoordPointer(4, GL_FLOAT, stride, data + 6);

    // The push keeps mTransform to this shape alone; because the multiply comes first, the
    // unfiltered check sees the matrix with the shape's transform applied.
    gl->glPushMatrix();
    gl->glMultMatrixf(QMatrix4x4(mTransform).constData());
    UnfilteredUnit unfiltered[2];
    // Filters change just around the draw call and are put back right after it, so every other use
    // of the textures sees their own settings.
    const int unfilteredCount = unfilterTexelForPixel(gl, mVertices, mVertexCount, VertexFloats, unfiltered);
    // Indices go to GL as GL_UNSIGNED_INT from the int list; geometryFault has already refused
    // negative ones and ones beyond the array.
    if (mIndices.isEmpty())
        glDrawArrays(GLenum(mPrimitive), 0, mVertexCount);
    else
        glDrawElements(GLenum(mPrimitive), mIndices.size(), GL_UNSIGNED_INT, mIndices.constData());
    restoreFilters(gl, unfiltered, unfilteredCount);
    gl->glPopMatrix();

    // Unit 1 is disabled first so that GL_TEXTURE0 is the client-active unit afterwards.
    gl->glClientActiveTexture(GL_TEXTURE1);
    gl->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl->glClientActiveTexture(GL_TEXTURE0);
    gl->glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl->glDisableClientState(GL_VERTEX_ARRAY);
}

void Tool::paint(ToolView *, QPainter *)
{
}

// Mapping points are in mapping coordinates, go through the view's mapping-to-widget map, and are
// always drawn as squares.
void Tool::paintMappingHandles(ToolView *view, QPainter *painter, const QSizeF &halfSize)
{
    const QTransform toWidget = view->mappingToWidget();
    const QPointF cursor = toWidget.map(view->cursorPosition());
    const QList<QPointF> points = mapping();
    for (const QPointF &point : points)
        paintHandle(painter, toWidget.map(point), halfSize, false, cursor);
}

void Tool::paintMapping(ToolView *, QPainter *)
{
}

QList<HandlePoint> Tool::handles()
{
    return QList<HandlePoint>();
}

QList<QPointF> Tool::mapping()
{
    return QList<QPointF>();
}

void Tool::translateMapping(const QPointF &)
{
}

void Tool::setMapping(int, const QPointF &)
{
}

bool Tool::inputEvent(const InputPoint &, const InputPoint &)
{
    return false;
}

void Tool::addPoint(const QPointF &)
{
}

void Tool::removePoint(const QPointF &)
{
}

QPointF Tool::point(int) const
{
    return QPointF();
}

void Tool::insertPoint(int, const QPointF &)
{
}

void Tool::removePointAt(int)
{
}

QPolygonF Tool::polygon() const
{
    return QPolygonF();
}

void Tool::setPoint(int, const QPointF &)
{
}

// The shape moves through its transform, so the vertices and mBounds stay in shape coordinates;
// the inverse is recomputed with it.
void Tool::translate(const QPointF &delta)
{
    mTransform.translate(delta.x(), delta.y());
    mTransformInverse = mTransform.inverted();
    geometryChanged();
    markToolDecoration();
}

void Tool::movePoints(const QList<int> &, const QPointF &)
{
}

void Tool::finishEditing()
{
    mFinished = true;
    // From now on the shape keeps its own brush; the main brush's changes no longer reach it.
    mBrush.detach();
}

void Tool::resumeEditing()
{
    mFinished = false;
}

void Tool::bindBrush()
{
    mBrush.bind();
}

void Tool::releaseBrush()
{
    mBrush.release();
}

// Only a widget device is cleared, to black over its whole rectangle; any other paint device is
// left as it is.
void Tool::paintClear(QPainter *painter)
{
    if (auto *widget = dynamic_cast<QWidget *>(painter->device()))
        painter->fillRect(widget->rect(), Qt::black);
}

void Tool::redraw(const QSize &)
{
}

// Settings are read into a Record and committed only on success, so a damaged group leaves the
// shape unchanged apart from the warning.
void Tool::loadSettings(QSettings &settings)
{
    Record record;
    if (readRecord(settings, record))
        commitRecord(record);
    else
        rejectRecord();
}

bool Tool::readRecord(QSettings &settings, Record &record)
{
    // Missing keys read as 0, a null uuid or false; only the transform, the arrays and the brush
    // can make the read fail.
    record.primitive = settings.value(QStringLiteral("type")).toInt();
    record.triangleCount = settings.value(QStringLiteral("triangle-count")).toInt();
    record.vertexCount = settings.value(QStringLiteral("vertex-count")).toInt();
    record.uuid = settings.value(QStringLiteral("uuid")).toUuid();
    record.visible = settings.value(QStringLiteral("visible")).toBool();

    // A one-value list reads back as a string.
    QVariant transform = QVariant::fromValue(QTransform());
    QVariant vertices = QStringList();
    QVariant indices = QStringList();
    if (!VariantReader::read(settings, QStringLiteral("transform"), {QMetaType::QTransform}, transform)
        || !VariantReader::read(settings, QStringLiteral("vertex-array"), {QMetaType::QStringList, QMetaType::QString},
                                vertices)
        || !VariantReader::read(settings, QStringLiteral("index-array"), {QMetaType::QStringList, QMetaType::QString},
                                indices))
        return false;
    record.transform = transform.value<QTransform>();
    if (!BoundedReader::finite(transformValues(record.transform), "transform"))
        return false;
    // Text that is not a number becomes 0 rather than failing the read; the finite check below
    // refuses infinities and NaN.
    for (const QString &value : vertices.toStringList())
        record.vertices.append(value.toFloat());
    // Indices are not range-checked here; commitRecord's fault report measures them against the
    // loaded vertices.
    for (const QString &value : indices.toStringList())
        record.indices.append(value.toInt(nullptr, 10));
    if (!BoundedReader::finite(record.vertices, "vertex-array"))
        return false;

    // The brush group is read last, and its failure alone rejects the whole record.
    settings.beginGroup(QStringLiteral("brush"));
    const bool brushRead = record.brush.loadSettings(settings);
    settings.endGroup();
    return brushRead;
}

// Returns the version read, or 0 when there was no Tool record or a damaged one; a version below
// 100 is returned without anything being committed.
unsigned Tool::load(QDataStream &stream)
{
    Record record;
    const unsigned version = readRecord(stream, record);
    if (version >= 100)
        commitRecord(record);
    return version;
}

unsigned Tool::readRecord(QDataStream &stream, Record &record)
{
    quint32 magic = 0;
    quint32 version = 0;
    stream >> magic >> version;
    // A wrong magic or a header cut short returns 0 without the rejection warning.
    if (stream.status() != QDataStream::Ok || magic != ToolMagic)
        return 0;
    // Versions below 100 are reported to the caller but not read further.
    if (version < 100)
        return version;

    quint32 primitive = 0;
    quint32 triangleCount = 0;
    quint32 vertexCount = 0;
    // Fields an older version lacks start from the shape's current values; the transform is never
    // in the stream form, so a stream load always keeps the shape's own.
    record.uuid = mUuid;
    record.visible = mVisible;
    record.transform = mTransform;
    record.indices = mIndices;
    stream >> primitive >> triangleCount >> vertexCount;
    // Each later field is read only while every earlier one succeeded.
    bool ok = BoundedReader::readFinite(stream, record.vertices, "shape vertex array");
    if (ok && version >= 101)
        stream >> record.uuid;
    if (ok && version >= 102)
        stream >> record.visible;
    if (ok && version >= 104)
        ok = BoundedReader::read(stream, record.indices, "shape index list");
    if (ok && stream.status() == QDataStream::Ok)
        ok = record.brush.load(stream);
    // Any failure returns 0 through rejectRecord, which warns; nothing has been committed, so the
    // shape is untouched.
    if (!ok || stream.status() != QDataStream::Ok)
        return rejectRecord();
    // Counts are stored unsigned and cast to int; a value above the int range turns negative,
    // which draw treats as no vertices and checkTriangleCount replaces for the triangle count.
    record.primitive = int(primitive);
    record.triangleCount = int(triangleCount);
    record.vertexCount = int(vertexCount);
    return version;
}

// Replaces geometry, identity and brush in one step; a loaded shape counts as finished and cannot
// be undone.
void Tool::commitRecord(Record &record)
{
    mPrimitive = record.primitive;
    mTriangleCount = record.triangleCount;
    mVertexCount = record.vertexCount;
    mVertices = record.vertices;
    mUuid = record.uuid;
    mVisible = record.visible;
    mTransform = record.transform;
    mTransformInverse = mTransform.inverted();
    mIndices = record.indices;
    mBrush.setBrushData(record.brush);
    mCanUndo = false;
    mFinished = true;
    geometryChanged();
    // The checks come after every field is set, since they measure counts and indices against the
    // new vertices, and the bounds are rebuilt from them last.
    reportGeometryFault();
    checkTriangleCount();
    updateBounds();
}

// Always returns 0, so readRecord can return its result as the failed version.
unsigned Tool::rejectRecord(const char *kind)
{
    qWarning("%s record rejected: it is damaged or ends early", kind);
    return 0;
}

void Tool::saveSettings(QSettings &settings)
{
    // Counts are written unsigned; an empty vertex or index array writes no key at all.
    settings.setValue(QStringLiteral("type"), mPrimitive);
    settings.setValue(QStringLiteral("triangle-count"), uint(mTriangleCount));
    settings.setValue(QStringLiteral("vertex-count"), uint(mVertexCount));
    settings.setValue(QStringLiteral("uuid"), QVariant::fromValue(mUuid));
    settings.setValue(QStringLiteral("visible"), mVisible);
    settings.setValue(QStringLiteral("transform"), QVariant::fromValue(mTransform));
    if (!mVertices.isEmpty()) {
        QStringList values;
        values.reserve(mVertices.size());
        for (float value : qAsConst(mVertices))
            values << QString::number(value, 'g', 6);
        settings.setValue(QStringLiteral("vertex-array"), values);
    }
    if (!mIndices.isEmpty()) {
        QStringList values;
        values.reserve(mIndices.size());
        for (int value : qAsConst(mIndices))
            values << QString::number(value, 10);
        settings.setValue(QStringLiteral("index-array"), values);
    }
    settings.beginGroup(QStringLiteral("brush"));
    mBrush.saveSettings(settings);
    settings.endGroup();
}

void Tool::save(QDataStream &stream)
{
    // The field order must match readRecord at ToolVersion; the transform is not written.
    stream << ToolMagic << ToolVersion << quint32(mPrimitive) << quint32(mTriangleCount) << quint32(mVertexCount)
           << mVertices << mUuid << mVisible << mIndices;
    mBrush.save(stream);
}

void Tool::updateBounds()
{
    // Bounds cover every whole vertex in the array, whatever mVertexCount says; an empty array
    // gives a null rectangle, which contains no point.
    const int count = mVertices.size() / VertexFloats;
    if (count == 0) {
        mBounds = QRectF();
        return;
    }
    double left = mVertices.at(0);
    double top = mVertices.at(1);
    double right = left;
    double bottom = top;
    for (int i = 1; i < count; ++i) {
        const double x = mVertices.at(i * VertexFloats);
        const double y = mVertices.at(i * VertexFloats + 1);
        left = qMin(left, x);
        right = qMax(right, x);
        top = qMin(top, y);
        bottom = qMax(bottom, y);
    }
    mBounds = QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Both act on the viewport a sample names; without one there is none to use.
GraphicsViewport *Tool::outputViewport(const InputPoint *sample)
{
    // Falls back to the first viewport of the application's output window when the sample names
    // none, and to null when that window is not a GraphicsOutput.
    if (sample && sample->mSource)
        return sample->mSource;
    auto *output = qobject_cast<GraphicsOutput *>(App::instance()->outputWindow());
    return output ? output->firstViewport() : nullptr;
}

QSize Tool::outputSize(const InputPoint *sample)
{
    GraphicsViewport *viewport = outputViewport(sample);
    // An empty size stands for no viewport at all.
    return viewport ? viewport->rect().size() : QSize();
}

void Tool::redrawForOutput()
{
    const QSize size = outputSize();
    // Without a sized viewport the redraw is held back until draw meets one.
    mRedrawDue = size.isEmpty();
    if (!mRedrawDue)
        redraw(size);
}

void Tool::markToolDecoration(const InputPoint *sample)
{
    if (GraphicsViewport *viewport = outputViewport(sample))
        viewport->setToolDecorationChanged();
}

void Tool::trackHover(int &hoverIndex, int hover, const InputPoint &sample)
{
    // Marks the decoration only when the hovered index changes, so moving within one handle
    // repaints nothing.
    if (hover == hoverIndex)
        return;
    markToolDecoration(&sample);
    hoverIndex = hover;
}

QSharedPointer<Tool> Tool::editedShape(const InputPoint &sample)
{
    // Null when the sample's layer is gone or its current shape is not a Tool.
    const QSharedPointer<InterfaceLayer> layer = sample.mLayer.toStrongRef();
    if (!layer)
        return QSharedPointer<Tool>();
    return qSharedPointerDynamicCast<Tool>(layer->currentTool());
}

void Tool::setCanUndo(bool canUndo)
{
    mCanUndo = canUndo;
}

QString Tool::geometryFault() const
{
    // An empty string means the geometry can be drawn; with 4 whole vertices, for example, a
    // vertex count of 5 or an index of 4 is a fault, since indices run 0 to 3.
    const int available = mVertices.size() / VertexFloats;
    if (mVertexCount > available)
        return QStringLiteral("vertex count %1 exceeds the %2 vertices of its array").arg(mVertexCount).arg(available);
    for (int index : mIndices) {
        if (index < 0 || index >= available)
            return QStringLiteral("index %1 lies outside its %2 vertices").arg(index).arg(available);
    }
    return QString();
}

void Tool::reportGeometryFault() const
{
    const QString fault = geometryFault();
    if (!fault.isEmpty())
        qWarning().noquote() << QStringLiteral("Shape %1: %2; it is not drawn").arg(mUuid.toString(), fault);
}

int Tool::drawnTriangleCount() const
{
    if (mVertexCount <= 0 || !geometryFault().isEmpty())
        return 0;
    // Counts what draw would draw, n being the index count when there are indices; 7 strip
    // vertices give 5 triangles, 7 quad vertices one quad, so 2, and a 7-vertex quad strip (7 - 2)
    // / 2 * 2 = 4.
    const int n = mIndices.isEmpty() ? mVertexCount : mIndices.size();
    switch (mPrimitive) {
    case GL_TRIANGLES:
        return n / 3;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        return qMax(n - 2, 0);
    case GL_QUADS:
        return n / 4 * 2;
    case GL_QUAD_STRIP:
        return qMax(n - 2, 0) / 2 * 2;
    default:
        return 0;
    }
}

void Tool::checkTriangleCount()
{
    const int drawn = drawnTriangleCount();
    // A stored count that is negative or larger than what the geometry draws is replaced by the
    // drawn count; a smaller one is kept.
    if (mTriangleCount >= 0 && mTriangleCount <= drawn)
        return;
    qWarning().noquote() << QStringLiteral("Shape %1: triangle count %2 does not fit its geometry, which draws %3; "
                                           "the shape counts %3")
                                .arg(mUuid.toString())
                                .arg(mTriangleCount)
                                .arg(drawn);
    mTriangleCount = drawn;
}
