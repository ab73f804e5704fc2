#ifndef TOOL_H
#define TOOL_H

#include "interfaces/interfacetool.h"
#include "picture/tools/brush/brush.h"
#include "picture/tools/handlepoint.h"

#include <QList>
#include <QMatrix4x4>
#include <QObject>
#include <QOpenGLFunctions>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>
#include <QVector4D>
#include <QVector>

class GraphicsViewport;
class InputPoint;
class QPainter;
class QSettings;
class ToolView;

// The base of every shape: its brush, its geometry as one interleaved vertex
// array (x, y; unit-0 s, t, r, q; unit-1 s, t, r, q: 10 floats a vertex) with
// an optional index list and the OpenGL primitive that draws it, a transform
// that places it in the picture, its bounds, its QUuid and its editing state.
// Shape classes override the virtual operations they need.
class Tool : public QObject, public InterfaceTool, public QOpenGLFunctions
{
    Q_OBJECT
    Q_INTERFACES(InterfaceTool)

public:
    static constexpr int VertexFloats = 10;

    // Shares the given brush's record: a new shape follows the main brush
    // until it is finished.
    explicit Tool(const Brush &brush);
    // A fresh brush of its own; used before a record is read into the shape.
    Tool();
    // A finished copy with a new QUuid and a brush record of its own; it is not
    // undoable, whatever the original was.
    Tool(const Tool &other);
    Tool &operator=(const Tool &other) = delete;
    ~Tool() override;

    QUuid uuid() const override { return mUuid; }
    QString name() const override;
    bool isVisible() const override { return mVisible; }
    void setVisible(bool visible) override;
    void updateControl(QString path, QVariantList args) override;
    const Brush &brush() const override { return mBrush; }
    Brush &brush() override { return mBrush; }
    bool contains(const QPointF &point) const override;
    InterfaceTool *clone() const override;

    bool canUndo() const { return mCanUndo; }
    bool isFinished() const { return mFinished; }
    int triangleCount() const { return mTriangleCount; }
    int primitive() const { return mPrimitive; }
    QTransform transform() const { return mTransform; }
    const QTransform &transformInverse() const { return mTransformInverse; }
    const QVector<float> &vertices() const { return mVertices; }
    int vertexCount() const { return mVertexCount; }
    const QVector<int> &indices() const { return mIndices; }
    const QRectF &bounds() const { return mBounds; }
    // Goes up whenever what draw() draws may have changed (vertices, indices,
    // counts, primitive, transform, visibility): a layer redraws a shape whose
    // number differs from the one it drew.
    quint64 geometryVersion() const { return mGeometryVersion; }

    // Append to the vertex array; the counts are the shape class's to keep.
    // These and the setters below are the only writers of the geometry, and
    // each one raises its version.
    void appendPosition(const QPointF &p);
    void appendTexCoord(const QPointF &c);
    void appendTexCoord(const QVector4D &c);
    void appendVertex(const QPointF &p, const QPointF &c0, const QPointF &c1);
    void appendVertex(const QPointF &p, const QVector4D &c0, const QVector4D &c1);
    void setPrimitive(int primitive);
    void setVertexCount(int count);
    // The arrays to write in place.
    QVector<float> &vertexArray();
    QVector<int> &indexArray();

    // Whether a point lies on a handle of half width w and half height h,
    // edges included; the second form uses the application's handle size.
    static bool hitHandle(const QPointF &point, const QPointF &handle, double w, double h);
    static bool hitHandle(const QPointF &point, const QPointF &handle);
    // The editing handles in the view, the one under the cursor filled white.
    void paintHandles(ToolView *view, QPainter *painter, const QSizeF &halfSize);

    // The homography from four points to four others as the matrix that turns
    // the row vector (x, y, 0, 1) into projective texture coordinates.
    static void solveHomography(const QList<QPointF> &from, const QList<QPointF> &to, QMatrix4x4 &result);
    // Writes the projective texture coordinates of the first four vertices of
    // an array for one texture unit (offset 2 for unit 0, 6 for unit 1).
    static void mapQuadTexCoords(int offset, const float from[8], const float to[8], float *vertexData);

    virtual bool hasMapping() const;
    // Draws the geometry with the brush bound; a build that waited for the
    // output to have a size is made first, for the viewport's.
    virtual void draw(GraphicsViewport *viewport);
    virtual void paint(ToolView *view, QPainter *painter);
    virtual void paintMappingHandles(ToolView *view, QPainter *painter, const QSizeF &halfSize);
    virtual void paintMapping(ToolView *view, QPainter *painter);
    virtual QList<HandlePoint> handles();
    virtual QList<QPointF> mapping();
    virtual void translateMapping(const QPointF &delta);
    virtual void setMapping(int index, const QPointF &point);
    // Consumes one input sample while the shape is edited; false ends editing.
    virtual bool inputEvent(const InputPoint &current, const InputPoint &previous);
    virtual void addPoint(const QPointF &point);
    virtual void removePoint(const QPointF &point);
    virtual QPointF point(int index) const;
    virtual void insertPoint(int index, const QPointF &point);
    virtual void removePointAt(int index);
    virtual QPolygonF polygon() const;
    virtual void setPoint(int index, const QPointF &point);
    // Moves the whole shape by its transform; the vertices stay as they are.
    virtual void translate(const QPointF &delta);
    virtual void movePoints(const QList<int> &indices, const QPointF &delta);
    virtual void finishEditing();
    virtual void resumeEditing();
    virtual void bindBrush();
    virtual void releaseBrush();
    virtual void paintClear(QPainter *painter);
    virtual void redraw(const QSize &outputSize);
    virtual void loadSettings(QSettings &settings);
    // Reads a "TOOL" record and returns its version; 0 for another record or a
    // damaged one, which leaves the shape as it was.
    virtual unsigned load(QDataStream &stream);
    virtual void saveSettings(QSettings &settings);
    virtual void save(QDataStream &stream);
    virtual void updateBounds();

public slots:
    void setCanUndo(bool canUndo);

protected:
    // The part of a shape record every class shares, read whole before the
    // shape takes any of it; its brush is a record of its own until then.
    struct Record
    {
        int primitive = 0;
        int triangleCount = 0;
        int vertexCount = 0;
        QVector<float> vertices;
        QUuid uuid;
        bool visible = true;
        QTransform transform;
        QVector<int> indices;
        Brush brush;
    };

    // Reads the shared part of a "TOOL" record and returns its version: 0 for
    // another record or a damaged one (logged), below 100 for records that
    // hold nothing more. The shape is not touched.
    unsigned readRecord(QDataStream &stream, Record &record);
    // The INI form: false (logged) when a field is damaged.
    bool readRecord(QSettings &settings, Record &record);
    // The shape takes a record that was read whole.
    void commitRecord(Record &record);
    // Logs that a record of the kind named was rejected; always 0, what a
    // rejected read returns.
    static unsigned rejectRecord(const char *kind = "Shape");

    // The pixel size that shapes build texture coordinates for: that of the
    // sample's viewport during input, else that of the main window's output
    // viewport; empty while there is none.
    static QSize outputSize(const InputPoint *sample = nullptr);
    // Builds the geometry again for the output size (redraw). Without one the
    // width of a line, and Fit and Fill, have no measure: the shape keeps the
    // geometry it has, as its record holds it, and builds it when it is first
    // drawn on a viewport that has a size.
    void redrawForOutput();
    // Asks the work area to repaint the shape's outline and handles, through
    // the tool-decoration flag of the same viewport.
    static void markToolDecoration(const InputPoint *sample = nullptr);
    // Takes the handle now under the pointer (-1 for none) as the hovered one,
    // asking for a repaint when it changed.
    static void trackHover(int &hoverIndex, int hover, const InputPoint &sample);
    // The sample's viewport during input, else the main window's output
    // viewport; null while there is none.
    static GraphicsViewport *outputViewport(const InputPoint *sample = nullptr);
    // The shape being edited on the layer that receives the sample: the
    // shape that point commands act on; null without a layer or a Tool.
    static QSharedPointer<Tool> editedShape(const InputPoint &sample);

    Brush mBrush;
    bool mCanUndo = false;
    int mTriangleCount = 0;
    QRectF mBounds;
    bool mFinished = false;
    QUuid mUuid;

private:
    void geometryChanged();
    // Builds the geometry again when the brush takes a texture that was still opening.
    void followBrush();

    int mPrimitive = 0;
    QTransform mTransform;
    QTransform mTransformInverse;
    QVector<float> mVertices;
    int mVertexCount = 0;
    QVector<int> mIndices;
    bool mVisible = true;
    quint64 mGeometryVersion;
    // A build that waits for the output to have a size (redrawForOutput).
    bool mRedrawDue = false;

    // Why the counts and indices cannot be drawn as they stand (a vertex count
    // beyond the array, an index outside it); empty when they can.
    QString geometryFault() const;
    void reportGeometryFault() const;
    // The triangles one draw of the geometry makes with its primitive; none
    // while it cannot be drawn.
    int drawnTriangleCount() const;
    // A count read from a record beyond what the geometry draws, or below 0,
    // is replaced by what it draws (logged): the frame's counter adds it on
    // every draw.
    void checkTriangleCount();
};

#endif // TOOL_H
