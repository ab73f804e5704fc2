#ifndef TOOLQUAD_H
#define TOOLQUAD_H

#include "picture/tools/shapes/toolmapped.h"

// The four-cornered shape: dragged out as a rectangle, then reshaped by its
// corners and edge midpoints with undoable point moves. Its texture is laid
// on in perspective and bent by four mapping points.
//
// Corners c0 to c3 are the drag's start, the start's row at the end's
// column, the start's column at the end's row, and the end; vertices 0 to 3
// take c2, c3, c1, c0, going around.
class ToolQuad : public ToolMapped
{
    Q_OBJECT

public:
    ToolQuad();
    explicit ToolQuad(const Brush &brush);
    ToolQuad(const ToolQuad &other);

    QString name() const override;
    InterfaceTool *clone() const override;

    void paint(ToolView *view, QPainter *painter) override;
    // Corners 0 to 3, then the midpoints of c0-c1, c2-c3, c0-c2 and c1-c3.
    QList<HandlePoint> handles() override;
    bool inputEvent(const InputPoint &current, const InputPoint &previous) override;
    void movePoints(const QList<int> &indexes, const QPointF &delta) override;
    void redraw(const QSize &outputSize) override;
    void loadSettings(QSettings &settings) override;
    unsigned load(QDataStream &stream) override;
    void saveSettings(QSettings &settings) override;
    void save(QDataStream &stream) override;

    // Shared with the full-screen quad, for four corners c0 to c3 held in
    // vertices 0 to 3 as c2, c3, c1, c0. resetTexCoords writes the default
    // texture coordinates of both units.
    static void resetTexCoords(QVector<float> &vertices);
    static void writeCornerPositions(const QPointF *corners, QVector<float> &vertices);
    // False when a record held fewer than four vertices: the array is grown to
    // four and the missing corners read as (0,0).
    static bool readCornerPositions(QVector<float> &vertices, QPointF *corners);
    static void mapTexCoords(const Brush &brush, const QPointF *corners, const QList<QPointF> &mapping,
                             const QSize &outputSize, QVector<float> &vertices);

private:
    void reset();
    void updateMidpoints();
    void updateVertices();
    void updateTexCoords(const QSize &outputSize);
    // Takes the corners from a record's vertices; false when the record held
    // fewer than four, which then need texture coordinates anew.
    bool takeCorners();
    // The first handle under the point, -1 for none.
    int hitIndex(const QPointF &point) const;

    QPointF mPoints[8];
    int mHoverIndex = -1;
    int mSelectedIndex = -1;
    QPointF mLastPoint;
    bool mCreated = false;
};

#endif // TOOLQUAD_H
