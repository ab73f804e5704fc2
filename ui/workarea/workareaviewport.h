#ifndef WORKAREAVIEWPORT_H
#define WORKAREAVIEWPORT_H

#include "picture/tools/inputpoint.h"
#include "picture/tools/toolview.h"
#include "ui/workarea/editmode.h"

#include <QMatrix4x4>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>
#include <QSizeF>
#include <QTransform>
#include <QVariantList>

class GraphicsViewport;
class InterfaceLayer;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;
class QPainter;
class QTabletEvent;
class QUndoCommand;
class QWheelEvent;
class QWidget;
class QWindow;
class Tool;
class WorkArea;

// The view and input side of one work-area display: the transforms between
// display pixels, picture coordinates and texture-mapping space (with zoom,
// pan and rotation), the samples it makes of mouse, pen and cursor-control
// input, the dragging of mapping points in Mapping mode, and drops of
// textures onto the selected shape.
class WorkAreaViewport : public QObject, public ToolView
{
    Q_OBJECT

public:
    // Drawn by the OpenGL display after the picture, with its matrices.
    using PaintCallback = void (*)(void *context);

    // The parent is the display: a widget or a window.
    WorkAreaViewport(QObject *parent, WorkArea *workArea);

    // The linked output viewport, or null.
    GraphicsViewport *viewport() const;

    // Display pixels (device pixels for a window) to picture coordinates and back.
    const QTransform &transform() const { return mTransform; }
    const QTransform &transformInverse() const { return mTransformInverse; }
    // Display pixels to texture-mapping space and back; never rotated.
    const QTransform &mappingTransform() const { return mMappingTransform; }
    const QTransform &mappingTransformInverse() const { return mMappingTransformInverse; }
    // Picture coordinates, and mapping space, to 0..1 across the display.
    const QMatrix4x4 &matrix() const { return mMatrix; }
    const QMatrix4x4 &mappingMatrix() const { return mMappingMatrix; }
    QPointF centre() const { return mCentre; }
    double zoom() const { return mZoom; }
    double rotation() const { return mRotationAngle; }
    // A handle's size in output pixels; the last transform update of any viewport sets it.
    static double handleSize() { return sHandleSize; }
    // The widget display's handle size in its own pixels.
    QSizeF displayHandleSize() const;
    // Gives the application the picture size of a handle 5 pixels wide in
    // the display; the ratio turns device pixels into the display's own.
    void publishHandleSize(qreal ratio) const;

    QTransform pictureToWidget() const override { return mTransformInverse; }
    QTransform mappingToWidget() const override { return mMappingTransformInverse; }
    // The output's cursor position, (0,0) without an output.
    QPointF cursorPosition() const override;

    // A null function removes the callback.
    void setPaintCallback(PaintCallback callback, void *context);
    void paintCallback() const;
    bool hasPaintCallback() const { return mPaintCallback != nullptr; }

    // The top-most shape of the layer under a point in picture coordinates,
    // finished ones only when asked; null for none.
    static QSharedPointer<Tool> toolAt(const QSharedPointer<InterfaceLayer> &layer, const QPointF &point,
                                       bool finishedOnly);

    // The current layer's current shape, finished or not; null for none.
    static QSharedPointer<Tool> currentLayerShape();

    // The command that dropping what the source offers on the shape makes;
    // null when the source offers no texture.
    static QUndoCommand *dropCommand(QObject *source, const QSharedPointer<Tool> &shape);
    // Gives the shape what the source of a drop offers, as one undo step.
    void drop(QObject *source, const QSharedPointer<Tool> &shape);

    // Events forwarded by the displays.
    void mouseEvent(QMouseEvent *event);
    void tabletEvent(QTabletEvent *event);
    void wheelEvent(QWheelEvent *event);
    void leaveEvent();
    void dragEnterEvent(QDragEnterEvent *event);
    void dragMoveEvent(QDragMoveEvent *event);
    void dropEvent(QDropEvent *event);
    void resizeEvent();
    // The mode's background and the picture's frame, in display pixels.
    void paintBackground(QPainter *painter) const;
    // The outline of the selected shape, and the outline and handles of the
    // edited shape: its editing handles, or its mapping quad and points.
    void paintShapes(QPainter *painter, const QSharedPointer<Tool> &selected, const QSharedPointer<Tool> &edited,
                     bool mapping, const QSizeF &handleSize);

public slots:
    void resizeOutput();
    void setRotation(int degrees);
    void setViewport(GraphicsViewport *viewport);
    void oscCursorX(const QString &path, const QVariantList &values);
    void oscCursorY(const QString &path, const QVariantList &values);
    void oscCursorXY(const QString &path, const QVariantList &values);
    void oscCursorB1(const QString &path, const QVariantList &values);

signals:
    void inputEvent(InputPoint pInput);

private:
    EditMode editMode() const;
    qreal devicePixelRatio() const;
    // The display's rectangle in device pixels.
    QRect displayRect() const;
    void repaint() const;
    // Over the picture: the output's cross is shown and the widget's pointer is a cross.
    void hover(const QPointF &picture);
    // Builds a sample at a picture position, keeps the press time and sends it.
    void sendSample(const QPointF &picture, bool button1, bool button2, double pressure);
    // Drags the view while the middle button is held; true then (no sample is made).
    bool pan(QMouseEvent *event);
    void dragMapping(const QPointF &pointer, bool held, Qt::KeyboardModifiers modifiers);
    void pickMappingPoint(const QList<QPointF> &points, const QPointF &pointer, const QSize &output);

    QWidget *mWidget = nullptr;
    QWindow *mWindow = nullptr;
    WorkArea *mWorkArea = nullptr;
    QPointer<GraphicsViewport> mViewport;
    double mRotationAngle = 0.0;
    // The picture's corners turned about its centre span this; its left and
    // top are minus half its extents.
    QRectF mBounds;
    QTransform mTransform;
    QTransform mTransformInverse;
    QTransform mMappingTransform;
    QTransform mMappingTransformInverse;
    QMatrix4x4 mMatrix;
    QMatrix4x4 mMappingMatrix;
    qint64 mPressTime = 0;
    bool mPressed = false;
    PaintCallback mPaintCallback = nullptr;
    void *mPaintContext = nullptr;
    int mMappingIndex = -1;
    QPointF mMappingPress;
    QPointF mMappingOrigin;
    QPointF mMappingLast;
    QPointF mPanAnchor;
    QPointF mCentre = QPointF(0.5, 0.5);
    double mZoom = 0.9;

    static double sHandleSize;
};

#endif // WORKAREAVIEWPORT_H
