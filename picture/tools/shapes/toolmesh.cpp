/*
 * Keeps a deformable grid of points, each with a position x, y and a texture coordinate s, t,
 * stored row by row as mColumns × mRows. The grid is drawn as one triangle strip through an index
 * array. The first drag spans the grid as a rectangle; after that, points are dragged through undo
 * commands and the texture coordinates are edited as the mapping. Each axis has a subdivision
 * level: refine inserts midpoints, linear or cubic as the newest mHistory entry says, and coarsen
 * drops every second point. Loading recovers the grid from the record's vertices by matching their
 * counts.
 */
#include "toolmesh.h"

#include "app/app.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/pointcommands/commandtoolpointmove.h"
#include "picture/tools/pointhandles.h"
#include "picture/tools/toolfactory.h"

#include <QDebug>
#include <QPainter>

#include <cmath>

QUENWICK_REGISTER_TOOL(ToolMesh)

namespace {

using MeshPoint = ToolMesh::MeshPoint;

// The four floats of a grid point, each interpolated on its own.
constexpr float MeshPoint::*Fields[4] = {&MeshPoint::x, &MeshPoint::y, &MeshPoint::s, &MeshPoint::t};

// The point between p1 and p2, with p0 and p3 their outer neighbours (or the
// end points standing in for them); a mode other than the two leaves it at
// the defaults.
MeshPoint between(int mode, const MeshPoint &p0, const MeshPoint &p1, const MeshPoint &p2, const MeshPoint &p3)
{
    MeshPoint point;
    for (float MeshPoint::*f : Fields) {
        if (mode == ToolMesh::Linear) {
            const float difference = p2.*f - p1.*f;
            // Linear gives the plain midpoint: p1 = 2 and p2 = 4 give 3.
            point.*f = float(double(p1.*f) + double(difference) * 0.5);
        } else if (mode == ToolMesh::Cubic) {
            // Cubic uses the weights -1, 9, 9, -1 over 16. For 0, 1, 2, 3 this gives 24/16 = 1.5,
            // as linear would; for 0, 0, 1, 1 it gives 8/16 = 0.5.
            point.*f = float((-double(p0.*f) + 9.0 * double(p1.*f) + 9.0 * double(p2.*f) - double(p3.*f)) / 16.0);
        }
    }
    return point;
}

// Grid index of point k along a line of the grid: a row when going along X,
// a column when going along Y.
int gridIndex(bool alongX, int line, int k, int columns)
{
    return alongX ? line * columns + k : k * columns + line;
}

} // namespace

ToolMesh::ToolMesh()
{
    reset();
}

ToolMesh::ToolMesh(const Brush &brush)
    : Tool(brush)
{
    reset();
}

// A copy counts as created, so input no longer spans it as a first rectangle.
ToolMesh::ToolMesh(const ToolMesh &other)
    : Tool(other)
    , mGrid(other.mGrid)
    , mLevelX(other.mLevelX)
    , mLevelY(other.mLevelY)
    , mHistory(other.mHistory)
    , mColumns(other.mColumns)
    , mRows(other.mRows)
    , mCreated(true)
{
    updateBounds();
}

QString ToolMesh::name() const
{
    return tr("Mesh");
}

InterfaceTool *ToolMesh::clone() const
{
    return new ToolMesh(*this);
}

bool ToolMesh::hasMapping() const
{
    return true;
}

void ToolMesh::paint(ToolView *view, QPainter *painter)
{
    Tool::paint(view, painter);
    // Grid lines are drawn only once there are vertices.
    if (!vertices().isEmpty())
        paintGridLines(painter, &ToolMesh::position);
}

void ToolMesh::paintMapping(ToolView *view, QPainter *painter)
{
    // The mapping is drawn as the same grid laid out in texture coordinates.
    paintGridLines(painter, &ToolMesh::texCoord);
    Tool::paintMapping(view, painter);
}

QList<HandlePoint> ToolMesh::handles()
{
    QList<HandlePoint> list;
    for (int i = 0; i < mGrid.size(); ++i)
        list.append(HandlePoint(position(i), false));
    return list;
}

QList<QPointF> ToolMesh::mapping()
{
    QList<QPointF> list;
    for (int i = 0; i < mGrid.size(); ++i)
        list.append(texCoord(i));
    return list;
}

void ToolMesh::translateMapping(const QPointF &delta)
{
    // Every texture coordinate shifts by the delta, and the geometry is rebuilt so the vertices
    // follow.
    for (MeshPoint &point : mGrid) {
        point.s = float(point.s + delta.x());
        point.t = float(point.t + delta.y());
    }
    buildGeometry();
}

void ToolMesh::setMapping(int index, const QPointF &point)
{
    if (!validIndex(index))
        return;
    mGrid[index].s = float(point.x());
    mGrid[index].t = float(point.y());
    buildGeometry();
}

bool ToolMesh::inputEvent(const InputPoint &current, const InputPoint &previous)
{
    const bool down = current.button1();
    const bool press = down && !previous.button1();
    const bool release = !down && previous.button1();
    const QPointF p = transformInverse().map(current.mPosition);

    if (!mCreated && down) {
        // The first rectangle: the press places every point, later samples
        // move the far corner while point 0 stays at the press.
        if (mGrid.first().x < 0.0f) {
            for (MeshPoint &point : mGrid) {
                point.x = float(p.x());
                point.y = float(p.y());
            }
            // The press gives two triangles, the first rectangle of the strip.
            mTriangleCount = 2;
        } else {
            // Point 0 stays where it is and the grid spans evenly to the pointer.
            spanGrid(mGrid.first().x, mGrid.first().y, float(p.x()), float(p.y()));
            buildGeometry();
        }
        markToolDecoration(&current);
        // Returning here skips selection and hover while the mesh is being created.
        return true;
    }

    if (press) {
        // A press on a handle selects it and records where the drag starts.
        mSelectedIndex = hitIndex(p);
        if (mSelectedIndex >= 0) {
            mLastPoint = p;
            return true;
        }
    } else if (release) {
        // A click without movement still gives a small mesh.
        if (!mCreated && (position(0) - position(mGrid.size() - 1)).manhattanLength() < double(0.01f)) {
            const float grow = 0.1f;
            // Each axis grows by 0.1: from (0.3, 0.3) the far corner goes to (0.4, 0.4).
            spanGrid(mGrid.first().x, mGrid.first().y, mGrid.last().x + grow, mGrid.last().y + grow);
            buildGeometry();
            markToolDecoration(&current);
        }
        // Any release ends creation and clears the selection.
        mCreated = true;
        mSelectedIndex = -1;
    } else if (down) {
        const QPointF move = p - mLastPoint;
        // Samples with no movement push no command.
        if (move.manhattanLength() == 0.0)
            return true;
        const QPointF d = PointHandles::dragStep(move);
        if (mSelectedIndex >= 0) {
            if (const QSharedPointer<Tool> shape = editedShape(current))
                App::instance()->undoStack()->push(new CommandToolPointMove(shape, d, mSelectedIndex));
        }
        // mLastPoint advances even with nothing selected, so a later drag starts from the current
        // position.
        mLastPoint = p;
    }

    if (mCreated)
        trackHover(mHoverIndex, hitIndex(p), current);
    return true;
}

void ToolMesh::movePoints(const QList<int> &indexes, const QPointF &delta)
{
    for (int i : indexes) {
        if (!validIndex(i))
            continue;
        mGrid[i].x = float(mGrid[i].x + delta.x());
        mGrid[i].y = float(mGrid[i].y + delta.y());
    }
    buildGeometry();
    markToolDecoration();
}

void ToolMesh::loadSettings(QSettings &settings)
{
    Record record;
    if (!readRecord(settings, record)) {
        rejectRecord();
        return;
    }
    commitRecord(record);
    // The record's vertices are taken as the grid when they form one.
    takeGrid();
}

unsigned ToolMesh::load(QDataStream &stream)
{
    const unsigned version = Tool::load(stream);
    // Versions below 100 leave the grid untouched.
    if (version >= 100)
        takeGrid();
    return version;
}

int ToolMesh::count(int level)
{
    // Level 2 gives 2 points, level 3 gives 3, level 4 gives 5 and level 5 gives 9.
    return int(std::pow(2.0, level - 2) + 1.0);
}

ToolMesh::GridState ToolMesh::gridState() const
{
    return GridState{mGrid, mLevelX, mLevelY, mHistory, mColumns, mRows};
}

void ToolMesh::restoreGridState(const GridState &state)
{
    // A state whose point count is not columns × rows is refused, and the grid stays as it was.
    if (state.mGrid.size() != state.mColumns * state.mRows) {
        qWarning() << "A mesh grid state whose counts do not match its points is ignored";
        return;
    }
    mGrid = state.mGrid;
    mLevelX = state.mLevelX;
    mLevelY = state.mLevelY;
    mHistory = state.mHistory;
    mColumns = state.mColumns;
    mRows = state.mRows;
    mHoverIndex = -1;
    mSelectedIndex = -1;
    buildGeometry();
    markToolDecoration();
}

void ToolMesh::subdivideX(ToolMesh::SubDiv mode)
{
    subdivide(mLevelX, mode, true);
}

void ToolMesh::subdivideY(ToolMesh::SubDiv mode)
{
    subdivide(mLevelY, mode, false);
}

void ToolMesh::unsubdivideX()
{
    unsubdivide(mLevelX, true);
}

void ToolMesh::unsubdivideY()
{
    unsubdivide(mLevelY, false);
}

void ToolMesh::reset()
{
    setPrimitive(GL_TRIANGLE_STRIP);
    setVertexCount(0);
    resetGrid();
}

void ToolMesh::resetGrid()
{
    mCreated = false;
    // The history starts with a single Cubic entry.
    mHistory = {Cubic};
    mLevelX = MinimumLevel;
    mLevelY = MinimumLevel;
    mColumns = 2;
    mRows = 2;
    mGrid = QVector<MeshPoint>(4);
    // The texture coordinates span the unit square in row-major order.
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        mGrid[i].s = corners[i][0];
        mGrid[i].t = corners[i][1];
    }
    mHoverIndex = -1;
    mSelectedIndex = -1;
    mLastPoint = QPointF();
}

void ToolMesh::subdivide(int &level, SubDiv mode, bool alongX)
{
    // At the maximum level nothing changes. The newest mode goes to the front, where refine reads
    // it.
    if (level >= MaximumLevel)
        return;
    mHistory.prepend(mode);
    ++level;
    rebuild(alongX);
}

void ToolMesh::unsubdivide(int &level, bool alongX)
{
    if (level <= MinimumLevel)
        return;
    if (!mHistory.isEmpty())
        mHistory.removeFirst();
    --level;
    rebuild(alongX);
}

void ToolMesh::rebuild(bool alongX)
{
    const int target = count(alongX ? mLevelX : mLevelY);
    // Binding a reference to the member lets the loop see each change made by refine or coarsen.
    const int &points = alongX ? mColumns : mRows;
    // Each step moves one level: refine takes c to 2c-1 (3 to 5), and coarsen takes it back (5 to
    // 3).
    while (points != target) {
        if (points < target)
            refine(alongX);
        else
            coarsen(alongX);
    }
    buildGeometry();
    markToolDecoration();
}

void ToolMesh::refine(bool alongX)
{
    const int c = alongX ? mColumns : mRows;
    const int lines = alongX ? mRows : mColumns;
    // The row width changes only when refining along X.
    const int columns = alongX ? 2 * c - 1 : mColumns;
    // With an empty history the mode is -1, and between leaves the new points at their defaults.
    const int mode = mHistory.isEmpty() ? -1 : int(mHistory.first());
    QVector<MeshPoint> grid((2 * c - 1) * lines);
    for (int line = 0; line < lines; ++line) {
        // Old points are read with the old column count.
        auto old = [&](int k) -> const MeshPoint & { return mGrid.at(gridIndex(alongX, line, k, mColumns)); };
        for (int k = 0; k < c; ++k)
            grid[gridIndex(alongX, line, 2 * k, columns)] = old(k);
        for (int k = 0; k + 1 < c; ++k) {
            // At the ends the missing outer neighbour is the end point itself: p0 = p1 on the
            // first gap and p3 = p2 on the last.
            const MeshPoint &p0 = old(k > 0 ? k - 1 : k);
            const MeshPoint &p3 = old(k + 2 < c ? k + 2 : k + 1);
            grid[gridIndex(alongX, line, 2 * k + 1, columns)] = between(mode, p0, old(k), old(k + 1), p3);
        }
    }
    mGrid = grid;
    (alongX ? mColumns : mRows) = 2 * c - 1;
}

void ToolMesh::coarsen(bool alongX)
{
    const int c = alongX ? mColumns : mRows;
    const int lines = alongX ? mRows : mColumns;
    // Only the even positions are kept, 5 to 3 or 9 to 5, so a refine followed by a coarsen
    // restores the old points.
    const int kept = (c - 1) / 2 + 1;
    const int columns = alongX ? kept : mColumns;
    QVector<MeshPoint> grid(kept * lines);
    for (int line = 0; line < lines; ++line) {
        for (int k = 0; k < kept; ++k)
            grid[gridIndex(alongX, line, k, columns)] = mGrid.at(gridIndex(alongX, line, 2 * k, mColumns));
    }
    mGrid = grid;
    (alongX ? mColumns : mRows) = kept;
}

void ToolMesh::buildGeometry()
{
    const int rows = mRows;
    const int columns = mColumns;
    QVector<float> &array = vertexArray();
    array.clear();
    array.reserve(rows * columns * VertexFloats);
    for (const MeshPoint &point : qAsConst(mGrid))
        appendVertex(QPointF(point.x, point.y), QPointF(point.s, point.t), QPointF(point.s, point.t));
    setVertexCount(rows * columns);

    // One strip per pair of rows, joined by repeating the last point of one
    // strip and the first of the next (zero-area triangles).
    QVector<int> &strip = indexArray();
    strip.clear();
    // Each pair of rows adds 2·columns indices, and each join adds 2. With 3×3 that is 7 + 7 = 14
    // = 2·2·4 - 2.
    strip.reserve(2 * (rows - 1) * (columns + 1) - 2);
    for (int r = 0; r + 1 < rows; ++r) {
        if (r > 0)
            strip.append(r * columns);
        for (int k = 0; k < columns; ++k)
            strip << r * columns + k << (r + 1) * columns + k;
        if (r + 2 < rows)
            strip.append((r + 2) * columns - 1);
    }
    // The bounds follow the new vertices.
    updateBounds();
}

void ToolMesh::spanGrid(float x0, float y0, float x1, float y1)
{
    // The end points are exact, and the inner points are spaced linearly in double: three points
    // from 0 to 1 give 0, 0.5, 1.
    auto along = [](float from, float to, int k, int count) {
        if (k == 0)
            return from;
        if (k == count - 1)
            return to;
        return float(from + (double(to) - from) * k / (count - 1));
    };
    for (int r = 0; r < mRows; ++r) {
        for (int c = 0; c < mColumns; ++c) {
            MeshPoint &point = mGrid[r * mColumns + c];
            point.x = along(x0, x1, c, mColumns);
            point.y = along(y0, y1, r, mRows);
        }
    }
}

bool ToolMesh::takeGrid()
{
    // Resetting first means that on failure the grid is the default one, not yet created, while
    // the record's vertices stay as they were saved.
    resetGrid();
    const int vertices = vertexCount();
    int levelX = 0;
    int levelY = 0;
    // Searches for the levels whose point count and strip length match the record. 15 vertices
    // with 22 indices give 5 columns by 3 rows; 3 by 5 would need 30 indices.
    for (int lx = MinimumLevel; lx <= MaximumLevel && !levelX; ++lx) {
        for (int ly = MinimumLevel; ly <= MaximumLevel && !levelX; ++ly) {
            const int n = count(lx);
            const int r = count(ly);
            if (n * r == vertices && 2 * (r - 1) * (n + 1) - 2 == indices().size()) {
                levelX = lx;
                levelY = ly;
            }
        }
    }
    // The array must also hold all the floats of that many vertices.
    if (!levelX || this->vertices().size() < vertices * VertexFloats) {
        if (vertices > 0)
            qWarning() << "A mesh record's vertices form no grid: it is drawn as saved and is dragged out anew";
        return false;
    }

    mLevelX = levelX;
    mLevelY = levelY;
    mColumns = count(levelX);
    mRows = count(levelY);
    mGrid = QVector<MeshPoint>(vertices);
    for (int i = 0; i < vertices; ++i) {
        const float *v = this->vertices().constData() + i * VertexFloats;
        // The first four floats of each vertex are read as x, y, s, t.
        mGrid[i] = MeshPoint{v[0], v[1], v[2], v[3]};
    }
    // The modes of the past subdivisions are not stored; only their number matters from here on.
    mHistory.clear();
    // The history gets one entry per subdivision above the minimum on either axis, plus the base
    // entry, so unsubdivide always finds an entry to drop.
    for (int i = 0; i < (levelX - MinimumLevel) + (levelY - MinimumLevel) + 1; ++i)
        mHistory.append(Cubic);
    mCreated = true;
    buildGeometry();
    return true;
}

int ToolMesh::hitIndex(const QPointF &point) const
{
    // The lowest hit index wins when handles overlap.
    for (int i = 0; i < mGrid.size(); ++i) {
        if (hitHandle(point, position(i)))
            return i;
    }
    return -1;
}

QPointF ToolMesh::position(int index) const
{
    return QPointF(mGrid.at(index).x, mGrid.at(index).y);
}

QPointF ToolMesh::texCoord(int index) const
{
    return QPointF(mGrid.at(index).s, mGrid.at(index).t);
}

void ToolMesh::paintGridLines(QPainter *painter, QPointF (ToolMesh::*point)(int) const) const
{
    // Rows are drawn first, then columns, each as an open polyline.
    for (int r = 0; r < mRows; ++r) {
        QPolygonF line;
        for (int c = 0; c < mColumns; ++c)
            line << (this->*point)(r * mColumns + c);
        painter->drawPolyline(line);
    }
    for (int c = 0; c < mColumns; ++c) {
        QPolygonF line;
        for (int r = 0; r < mRows; ++r)
            line << (this->*point)(r * mColumns + c);
        painter->drawPolyline(line);
    }
}
