#ifndef TOOLBEZIER_H
#define TOOLBEZIER_H

#include "picture/tools/geometry/curvepoint.h"
#include "picture/tools/geometry/curvevertex.h"
#include "picture/tools/geometry/polygontessellator.h"
#include "picture/tools/shapes/toolmapped.h"

#include <QPolygonF>
#include <QVector>

// The closed Bezier shape: a chain of cubic segments through control points,
// each with an incoming and an outgoing handle, the last segment running back
// to the first point. The outline is flattened to within about two output
// pixels and filled and textured like the polygon. Presses place the first
// two points, insert points on the curve without changing its shape, grab
// points and handles; a double click switches a point between smooth and
// free, button 2 removes it. Every edit is an undoable command.
class ToolBezier : public ToolMapped
{
    Q_OBJECT

public:
    // What of a control point is grabbed.
    enum Part
    {
        PartPoint = 0,
        PartIncoming = 1,
        PartOutgoing = 2
    };

    ToolBezier();
    explicit ToolBezier(const Brush &brush);
    ToolBezier(const ToolBezier &other);

    QString name() const override;
    InterfaceTool *clone() const override;

    void paint(ToolView *view, QPainter *painter) override;
    // The insertion point while no point is hovered, then p, c1 and c2 of
    // every control point, the handles as diamonds on free points.
    QList<HandlePoint> handles() override;
    bool inputEvent(const InputPoint &current, const InputPoint &previous) override;
    QPolygonF polygon() const override;
    // Moves p, c1 and c2 of the listed control points and rebuilds.
    void movePoints(const QList<int> &indexes, const QPointF &delta) override;
    void loadSettings(QSettings &settings) override;
    unsigned load(QDataStream &stream) override;
    void saveSettings(QSettings &settings) override;
    void save(QDataStream &stream) override;

    // Control point edits; indexes outside the list change nothing. Callers
    // rebuild afterwards, except after a move, which rebuilds itself.
    CurvePoint controlPoint(int index) const;
    void setControlPoint(int index, const CurvePoint &point);
    // Inserts before index (index count appends) and grabs the new point.
    void insertControlPoint(int index, const CurvePoint &point);
    void removeControlPoint(int index);
    // Moves p with both handles, or one handle: on a smooth point the other
    // handle turns to stay opposite at the kept length ratio.
    void moveControlPoint(int index, int part, const QPointF &delta);
    // Switches smooth and free; the outline stays as it is.
    void toggleType(int index);

    // Flattens the outline for the output size and fills it.
    void updateCurve(const QSize &outputSize);
    // Flattens for the output size in use and asks for a repaint.
    void rebuild();

    const QVector<CurvePoint> &controls() const { return mControls; }
    const QVector<CurveVertex> &curve() const { return mCurve; }
    int grabbedIndex() const { return mGrabbedIndex; }
    int grabbedPart() const { return mGrabbedPart; }

public slots:
    // Fills the outline as it stands; it is not flattened again.
    void redraw(const QSize &outputSize) override;

private:
    // The size the outline is flattened for: the given one, else the last
    // one given, else a nominal full-HD output.
    QSize flatteningSize(const QSize &outputSize);
    // The first control point whose p lies under the point, -1 for none.
    int hitIndex(const QPointF &point) const;
    // Sets the insertion point, vertex and parameter for the pointer.
    void probeInsertion(const QPointF &point);
    // Grabs the first point or handle under the point; a second press on the
    // same point within the double-click interval switches its type.
    void grab(const QPointF &point, const QSharedPointer<ToolBezier> &shape);
    // Splits the probed segment at the insertion parameter.
    void insertOnCurve(const QSharedPointer<ToolBezier> &shape);
    // A record's vertices without those that name control points outside
    // its list (a damaged or foreign file), with a warning.
    static QVector<CurveVertex> keepKnownSegments(const QVector<CurveVertex> &curve, int controlCount);
    // No grab, hover, last press or insertion point, as after reading a record.
    void clearEditing();

    QVector<CurvePoint> mControls;
    QVector<CurveVertex> mCurve;
    QPolygonF mOutline;
    PolygonTessellator mTessellator;
    QSize mOutputSize;
    qint64 mLastPressTime = 0;
    int mLastPressed = -1;
    int mGrabbedIndex = -1;
    int mGrabbedPart = PartPoint;
    int mHoverIndex = -1;
    QPointF mInsertPoint;
    int mInsertVertex = -1;
    double mInsertT = 0;
};

#endif // TOOLBEZIER_H
