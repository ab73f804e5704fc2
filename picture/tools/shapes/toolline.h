#ifndef TOOLLINE_H
#define TOOLLINE_H

#include "picture/tools/shapes/toolmapped.h"

#include <QMatrix4x4>
#include <QSize>
#include <QVector>

#include <array>

// Drawn lines of five kinds: single pixels, separate segments, an open path,
// a closed loop and rays from the first point. Points are placed with button
// 1, dragged, inserted next to a path's segments and removed with button 2,
// each edit an undoable command. Every segment is drawn as a quad reaching
// the line width in output pixels to each side of it, mitred where segments
// of a path or loop meet; the texture runs along the line (map mode Length)
// or is projected over the line's bounds through four mapping points.
class ToolLine : public ToolMapped
{
    Q_OBJECT

public:
    // Records may hold other values: such a line draws nothing.
    enum LineType : int
    {
        Pixels = 0,
        Segments = 1,
        Path = 2,
        Loop = 3,
        Rays = 4
    };

    // Pixels of width 1 (the tool factory's shape, before a record is read).
    ToolLine();
    ToolLine(const Brush &brush, LineType type, double width);
    // A finished copy with no selection, hover or insertion point.
    ToolLine(const ToolLine &other);

    QString name() const override;
    InterfaceTool *clone() const override;

    LineType type() const { return LineType(mType); }
    double lineWidth() const { return mWidth; }
    const QVector<QPointF> &points() const { return mPoints; }

    void paint(ToolView *view, QPainter *painter) override;
    // The insertion point while no point is hovered, then every point.
    QList<HandlePoint> handles() override;
    bool inputEvent(const InputPoint &current, const InputPoint &previous) override;
    // Appends without rebuilding.
    void addPoint(const QPointF &point) override;
    // Removes every point equal to the given one, without rebuilding.
    void removePoint(const QPointF &point) override;
    QPointF point(int index) const override;
    // Index count appends; indexes outside the points change nothing.
    void insertPoint(int index, const QPointF &point) override;
    void removePointAt(int index) override;
    QPolygonF polygon() const override;
    void movePoints(const QList<int> &indexes, const QPointF &delta) override;
    void redraw(const QSize &outputSize) override;
    void loadSettings(QSettings &settings) override;
    // The stream form holds the type and the points only: width and mapping
    // points keep their values, and the record's vertex array is taken as it is.
    unsigned load(QDataStream &stream) override;
    void saveSettings(QSettings &settings) override;
    void save(QDataStream &stream) override;

public slots:
    void setLineWidth(double width);

private:
    using Quad = std::array<QPointF, 4>;

    void updatePrimitive();
    void rebuild(const QSize &outputSize);
    // The size to build for: the given one, else the last one given, so that
    // edits made outside input keep the width; empty before any is known.
    QSize pixelSize(const QSize &outputSize);
    // Corners a + d, a - d, b - d, b + d, d being the normal scaled to the
    // width in output pixels.
    Quad segmentQuad(const QPointF &a, const QPointF &b, const QSize &size) const;
    // The quad of points a to b, its ends mitred against the segments from
    // prev and to next where those are indexes of points.
    Quad pathQuad(int prev, int a, int b, int next, const QSize &size) const;
    int wrapIndex(int index) const;
    void appendQuad(const Quad &corners, const QPointF (&unit1)[4]);
    // Segments, Rays: one quad per pair of points, the texture over each.
    void appendPairs(const QVector<QPair<int, int>> &pairs, const QSize &size);
    // Path, Loop: mitred quads, the texture running along the line.
    void appendChain(bool closed, bool byLength, const QSize &size);
    void updateMapping(const QSize &size);
    void mapTexCoords(bool byLength);
    int hitIndex(const QPointF &point) const;
    // Finds the segment of a path or loop nearest to the point along a
    // perpendicular of the given length; sets the insertion point and
    // returns the segment, -1 for none.
    int probeSegment(const QPointF &point, double reach);

    double mWidth = 1.0;
    int mType = Pixels;
    QVector<QPointF> mPoints;
    int mSelectedIndex = -1;
    QPointF mInsertPoint;
    int mHoverIndex = -1;
    QMatrix4x4 mTextureMatrix;
    QSize mOutputSize;
    // Texel insets of the brush image (unit 0) and the texture (unit 1).
    QPointF mInset0;
    QPointF mInset1;
};

#endif // TOOLLINE_H
