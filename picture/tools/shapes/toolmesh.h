#ifndef TOOLMESH_H
#define TOOLMESH_H

#include "picture/tools/tool.h"

#include <QList>
#include <QVector>

// A warp mesh: a rectangular grid of points, each with a position and a
// texture coordinate, drawn as one indexed triangle strip. The first rectangle
// is dragged out, then single points are dragged (undoable point moves), the
// grid is refined or coarsened along either axis, and the texture coordinates
// are moved as the mesh's mapping points.
class ToolMesh : public Tool
{
    Q_OBJECT

public:
    // How new points are placed when the grid is refined: at the midpoint of
    // their two neighbours, or interpolated from four.
    // Any int is a value of the type: a slot invoked by name may pass another.
    enum SubDiv : int
    {
        Linear = 0,
        Cubic = 1
    };
    Q_ENUM(SubDiv)

    // One grid point; a position of (-1, -1) is not placed yet.
    struct MeshPoint
    {
        float x = -1.0f;
        float y = -1.0f;
        float s = 0.0f;
        float t = 0.0f;
    };

    // Everything a change of subdivision touches, so that it can be restored
    // exactly, points moved by hand included.
    struct GridState
    {
        QVector<MeshPoint> mGrid;
        int mLevelX = 2;
        int mLevelY = 2;
        QList<SubDiv> mHistory;
        int mColumns = 2;
        int mRows = 2;
    };

    static constexpr int MinimumLevel = 2;
    static constexpr int MaximumLevel = 10;

    ToolMesh();
    explicit ToolMesh(const Brush &brush);
    ToolMesh(const ToolMesh &other);

    QString name() const override;
    InterfaceTool *clone() const override;

    bool hasMapping() const override;
    void paint(ToolView *view, QPainter *painter) override;
    void paintMapping(ToolView *view, QPainter *painter) override;
    // One square handle per grid point, in grid order.
    QList<HandlePoint> handles() override;
    // The texture coordinates in grid order.
    QList<QPointF> mapping() override;
    void translateMapping(const QPointF &delta) override;
    // An index outside the grid is ignored.
    void setMapping(int index, const QPointF &point) override;
    // Stays the edited shape until the main window ends the edit: always true.
    bool inputEvent(const InputPoint &current, const InputPoint &previous) override;
    // Indices outside the grid are ignored.
    void movePoints(const QList<int> &indexes, const QPointF &delta) override;
    // The grid is taken back from the record's vertices (one per grid point,
    // in grid order) when its counts form a grid; such a mesh can be edited.
    void loadSettings(QSettings &settings) override;
    unsigned load(QDataStream &stream) override;

    // Points per axis at a level: 2^(level - 2) + 1.
    static int count(int level);

    int columns() const { return mColumns; }
    int rows() const { return mRows; }
    int levelX() const { return mLevelX; }
    int levelY() const { return mLevelY; }
    // Newest entry first, one list for both axes.
    const QList<SubDiv> &history() const { return mHistory; }
    const QVector<MeshPoint> &grid() const { return mGrid; }
    bool isCreated() const { return mCreated; }
    int hoverIndex() const { return mHoverIndex; }

    GridState gridState() const;
    void restoreGridState(const GridState &state);

public slots:
    // Refine or coarsen one axis by one level; nothing at the level limits.
    void subdivideX(ToolMesh::SubDiv mode);
    void subdivideY(ToolMesh::SubDiv mode);
    void unsubdivideX();
    void unsubdivideY();

private:
    void reset();
    void resetGrid();
    void subdivide(int &level, SubDiv mode, bool alongX);
    void unsubdivide(int &level, bool alongX);
    // Brings the axis to the point count of its level, one step at a time.
    void rebuild(bool alongX);
    void refine(bool alongX);
    void coarsen(bool alongX);
    void buildGeometry();
    // Spreads the grid over the rectangle from (x0, y0) to (x1, y1).
    void spanGrid(float x0, float y0, float x1, float y1);
    // Takes the grid from the vertex array; false when its counts form none.
    bool takeGrid();
    // The first grid point under the point, -1 for none.
    int hitIndex(const QPointF &point) const;
    bool validIndex(int index) const { return index >= 0 && index < mGrid.size(); }
    QPointF position(int index) const;
    QPointF texCoord(int index) const;
    // Polylines along the rows, then along the columns, through the points
    // that the function gives for each grid index.
    void paintGridLines(QPainter *painter, QPointF (ToolMesh::*point)(int) const) const;

    QVector<MeshPoint> mGrid;
    int mLevelX = MinimumLevel;
    int mLevelY = MinimumLevel;
    QList<SubDiv> mHistory;
    int mColumns = 2;
    int mRows = 2;
    int mHoverIndex = -1;
    int mSelectedIndex = -1;
    QPointF mLastPoint;
    bool mCreated = false;
};

#endif // TOOLMESH_H
