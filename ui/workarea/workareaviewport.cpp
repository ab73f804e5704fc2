/*
 * Turns one display's geometry and input into picture-space work. resizeOutput rebuilds every
 * transform and matrix from the display rectangle, the output viewport's rectangle, the rotation,
 * mZoom and mCentre; the wheel, pan and rotation setters all end by calling it. Mouse, pen and
 * control-input events are mapped through mTransform and leave as InputPoint samples from
 * sendSample, while in Mapping mode mouse input goes through mMappingTransform to dragMapping
 * instead. mPressed is shared by both paths as the previous button state. A drag selects the shape
 * under the pointer, and a drop turns the source's texture into an undo command.
 */
#include "workareaviewport.h"

#include "app/app.h"
#include "interfaces/interfacetexture.h"
#include "panels/library/thumbnail.h"
#include "picture/layers/layerbase.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/tool.h"
#include "ui/brush/commandtoolsetbrush.h"
#include "ui/brush/commandtoolsettexture.h"
#include "ui/workarea/workarea.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QTabletEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

// Shared by every instance: each resizeOutput overwrites it with 5 display pixels expressed in
// output pixels, and mapping-point picking and displayHandleSize read it.
double WorkAreaViewport::sHandleSize = 5.0;

namespace {

// mZoom stays within 0.8..10 and moves 0.1 per wheel event; above 1 the picture is magnified and
// the centre can be panned.
const double MinimumZoom = 0.8;
const double MaximumZoom = 10.0;
const double ZoomStep = 0.1;

// Above 1 is 1; anything not above 0 (NaN included) is 0.
double clampUnit(double value)
{
    if (value > 1.0)
        return 1.0;
    return value > 0.0 ? value : 0.0;
}

QTransform turnedBy(double degrees)
{
    QTransform turn;
    turn.rotate(degrees);
    return turn;
}

// Gives -1, 0 or 1 from two comparisons: sign(-7) is 0 - 1 = -1.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

// The parent is cast both ways. For a widget parent mWindow stays null and devicePixelRatio falls
// back to 1; for a window parent it is the reverse.
WorkAreaViewport::WorkAreaViewport(QObject *parent, WorkArea *workArea)
    : QObject(parent)
    , mWidget(qobject_cast<QWidget *>(parent))
    , mWindow(qobject_cast<QWindow *>(parent))
    , mWorkArea(workArea)
{
    if (mWidget) {
        // Tracking delivers moves with no button held, which hover needs to show or hide the
        // cross.
        mWidget->setMouseTracking(true);
        mWidget->setCursor(Qt::CrossCursor);
    }
    if (mWindow)
        mWindow->setCursor(Qt::CrossCursor);
    App *app = App::instance();
    // Each control-input path is tied to a slot given by name as a string, so these strings must
    // follow any rename of the oscCursor slots.
    app->registerControlInput(QStringLiteral("/cursor/x"), this, "oscCursorX");
    app->registerControlInput(QStringLiteral("/cursor/y"), this, "oscCursorY");
    app->registerControlInput(QStringLiteral("/cursor/xy"), this, "oscCursorXY");
    app->registerControlInput(QStringLiteral("/cursor/b1"), this, "oscCursorB1");
}

GraphicsViewport *WorkAreaViewport::viewport() const
{
    return mViewport;
}

QPointF WorkAreaViewport::cursorPosition() const
{
    return mViewport ? mViewport->cursorPosition() : QPointF();
}

void WorkAreaViewport::setPaintCallback(PaintCallback callback, void *context)
{
    mPaintCallback = callback;
    // The context is dropped along with the callback, so no stale pointer is kept for a later
    // callback.
    mPaintContext = callback ? context : nullptr;
}

void WorkAreaViewport::paintCallback() const
{
    if (mPaintCallback)
        mPaintCallback(mPaintContext);
}

qreal WorkAreaViewport::devicePixelRatio() const
{
    // Widgets report 1, because their rect and local positions are already taken as display
    // pixels.
    return mWindow ? mWindow->devicePixelRatio() : 1.0;
}

QRect WorkAreaViewport::displayRect() const
{
    // A widget's rect is used as is. A window's size is scaled to device pixels and truncated,
    // e.g. 801x600 at ratio 1.5 gives 1201x900. With neither, the empty rect makes resizeOutput
    // and paintBackground stop early.
    if (mWidget)
        return mWidget->rect();
    if (mWindow) {
        const qreal ratio = devicePixelRatio();
        return QRect(0, 0, int(mWindow->width() * ratio), int(mWindow->height() * ratio));
    }
    return QRect();
}

EditMode WorkAreaViewport::editMode() const
{
    return mWorkArea ? mWorkArea->editMode() : EditMode::Editor;
}

void WorkAreaViewport::repaint() const
{
    if (mWorkArea)
        mWorkArea->updateDisplay();
}

void WorkAreaViewport::setViewport(GraphicsViewport *viewport)
{
    // The old viewport is disconnected first so its resizes stop reaching this view. The final
    // resizeOutput rebuilds the transforms for the new one, or does nothing when it is null.
    if (mViewport)
        disconnect(mViewport, &GraphicsViewport::resized, this, &WorkAreaViewport::resizeOutput);
    mViewport = viewport;
    if (mViewport)
        connect(mViewport, &GraphicsViewport::resized, this, &WorkAreaViewport::resizeOutput);
    resizeOutput();
}

void WorkAreaViewport::setRotation(int degrees)
{
    // The angle only takes effect through the transforms, so they are rebuilt at once.
    mRotationAngle = degrees;
    resizeOutput();
}

void WorkAreaViewport::resizeEvent()
{
    if (mViewport)
        resizeOutput();
}

void WorkAreaViewport::resizeOutput()
{
    if (!mViewport)
        return;
    // The picture takes the output's size, or the display's when the output has no size yet, so a
    // view without an output still gets usable transforms.
    const QRect display = displayRect();
    const QRect output = mViewport->rect();
    const QRect picture = output.isEmpty() ? display : output;
    qInfo() << "Work area" << display << "picture" << picture;
    // Nothing to fit into, or nothing to fit: the transforms stay as they were.
    if (display.isEmpty() || picture.isEmpty())
        return;

    const QTransform turn = turnedBy(mRotationAngle);
    const QPointF pictureCentre(picture.center());
    const QPoint corners[4] = {picture.topLeft(), picture.topRight(), picture.bottomLeft(), picture.bottomRight()};
    // The picture's corners turned about its centre.
    QPolygonF turned;
    // Corners are taken relative to the integer centre and then turned, so their bounding box is
    // centred on the origin. For example, a 1920x1080 picture turned 90 degrees spans about 1080
    // wide and 1920 high, with a left of about -540.
    for (const QPoint &corner : corners)
        turned << turn.map(QPointF(corner) - pictureCentre);
    mBounds = turned.boundingRect();
    if (mBounds.width() <= 0 || mBounds.height() <= 0)
        return;

    // This is the scale that fits the turned picture inside the display. A 1000x800 display and
    // 1920x1080 bounds give min(0.52, 0.74) = 0.52, so the width sets the fit.
    const double fit = std::min(display.width() / mBounds.width(), display.height() / mBounds.height());
    const QPointF displayCentre(display.center());
    const double z = mZoom;
    const QTransform toCentre = QTransform::fromTranslate(-displayCentre.x(), -displayCentre.y());
    const QTransform fromCentre = QTransform::fromTranslate(mCentre.x(), mCentre.y());
    const QTransform toUnitDisplay =
        QTransform::fromScale(1.0 / display.width(), 1.0 / display.height()) * QTransform::fromTranslate(0.5, 0.5);
    // The picture drawn by OpenGL is 2 pixels narrower and lower, leaving out
    // the outermost texels.
    const QTransform inset = QTransform::fromTranslate(-mCentre.x(), -mCentre.y())
        * QTransform::fromScale(z * (picture.width() - 2), z * (picture.height() - 2));

    // Transforms compose left to right. Display pixels are taken relative to the display centre,
    // divided by the fit, turned back, divided by the zoomed picture size and offset by mCentre.
    // So the display centre lands on mCentre and, at zoom 1, the fitted picture spans 0..1.
    mTransform = toCentre * QTransform::fromScale(1.0 / fit, 1.0 / fit) * turnedBy(-mRotationAngle)
        * QTransform::fromScale(1.0 / (z * picture.width()), 1.0 / (z * picture.height())) * fromCentre;
    mTransformInverse = mTransform.inverted();

    // The OpenGL matrices and the mapping transforms are rebuilt only once the output has a width;
    // before that they keep their last values.
    if (output.width() > 0) {
        // The matrix runs the other way: picture coordinates about mCentre go to inset pixels, are
        // turned, scaled by the fit and brought to 0..1 across the display with the centre at 0.5.
        mMatrix = QMatrix4x4(inset * turn * QTransform::fromScale(fit, fit) * toUnitDisplay);
        const double mappingFit =
            std::min(double(display.width()) / output.width(), double(display.height()) / output.height());
        // Mapping space is the output unturned: the same path as mTransform without the rotation,
        // fitted by the output's own size.
        mMappingTransform = toCentre * QTransform::fromScale(1.0 / mappingFit, 1.0 / mappingFit)
            * QTransform::fromScale(1.0 / (z * output.width()), 1.0 / (z * output.height())) * fromCentre;
        mMappingTransformInverse = mMappingTransform.inverted();
        const double unturnedFit =
            std::min(double(display.width()) / picture.width(), double(display.height()) / picture.height());
        mMappingMatrix = QMatrix4x4(inset * QTransform::fromScale(unturnedFit, unturnedFit) * toUnitDisplay);
    }
    // Converts 5 display pixels to output pixels: 1920-wide bounds on a 960-pixel display give 10.
    sHandleSize = 5.0 * mBounds.width() / display.width();
    repaint();
}

QSizeF WorkAreaViewport::displayHandleSize() const
{
    // Depends on the application's output window, not on this view's display; with no window, or
    // an empty one, the size is empty.
    QWindow *output = App::instance()->outputWindow();
    if (!output || output->width() <= 0 || output->height() <= 0)
        return QSizeF();
    const QPointF handle(sHandleSize / output->width(), sHandleSize / output->height());
    // The handle size, as a fraction of the output, is mapped to display pixels. Subtracting the
    // mapped origin leaves only the scale and turn, not the pan offset.
    const QPointF size = mTransformInverse.map(handle) - mTransformInverse.map(QPointF());
    return QSizeF(size.x(), size.y());
}

void WorkAreaViewport::publishHandleSize(qreal ratio) const
{
    // The same subtraction of the mapped origin turns 5 display pixels into a picture-space step
    // without the pan offset.
    const QPointF size = mTransform.map(QPointF(5, 5)) - mTransform.map(QPointF());
    // Absolute: a turned view may map the display's diagonal to negative steps.
    App::instance()->setHandleSize(QSizeF(std::abs(size.x()), std::abs(size.y())) * ratio);
}

void WorkAreaViewport::wheelEvent(QWheelEvent *event)
{
    const QPoint pixel = event->pixelDelta();
    // angleDelta is in eighths of a degree, so 120 becomes 15 degrees, one usual wheel notch.
    const QPoint degrees(qRound(event->angleDelta().x() / 8.0), qRound(event->angleDelta().y() / 8.0));
    int step = 0;
    // Pixel deltas win when present, and only their sign counts. An angle of 5 degrees rounds to 0
    // notches: it changes nothing but still rebuilds the transforms.
    if (!pixel.isNull())
        step = sign(pixel.y());
    else if (!degrees.isNull())
        step = sign(qRound(degrees.y() / 15.0));
    // One event is one step, however many notches it carries.
    if (step > 0)
        mZoom = std::min(mZoom + ZoomStep, MaximumZoom);
    else if (step < 0)
        mZoom = std::max(mZoom - ZoomStep, MinimumZoom);
    // A view zoomed out is always centred.
    if (mZoom <= 1.0)
        mCentre = QPointF(0.5, 0.5);
    resizeOutput();
    event->accept();
}

void WorkAreaViewport::mouseEvent(QMouseEvent *event)
{
    // The event is accepted before any check, so the display never passes mouse events on, even
    // without an output.
    event->accept();
    if (!mViewport)
        return;
    // Local positions are scaled to device pixels to match displayRect and the transforms.
    const QPointF p = event->localPos() * devicePixelRatio();
    const bool left = event->buttons().testFlag(Qt::LeftButton);
    if (editMode() == EditMode::Mapping) {
        const QPointF m = mMappingTransform.map(p);
        mViewport->setCursorPosition(m);
        dragMapping(m, left, event->modifiers());
        // mPressed is set only after dragMapping, which compares it with the new button state to
        // tell a press or a release from a held drag.
        mPressed = left;
        return;
    }
    const QPointF q = mTransform.map(p);
    hover(q);
    // A middle-button drag pans and sends no sample.
    if (pan(event))
        return;
    sendSample(q, left, event->buttons().testFlag(Qt::RightButton), 1.0);
}

void WorkAreaViewport::hover(const QPointF &picture)
{
    // This is the closed unit square: points on the picture's edge count as inside.
    const bool inside = picture.x() >= 0 && picture.y() >= 0 && picture.x() <= 1 && picture.y() <= 1;
    mViewport->setCursorActive(inside);
    if (mWidget)
        mWidget->setCursor(inside ? Qt::CrossCursor : Qt::ArrowCursor);
}

bool WorkAreaViewport::pan(QMouseEvent *event)
{
    if (!event->buttons().testFlag(Qt::MiddleButton))
        return false;
    // On the press itself the anchor is reset. So the first delta is zero, and a new drag does not
    // jump by the distance moved since the last pan.
    if (event->button() == Qt::MiddleButton)
        mPanAnchor = event->screenPos();
    QPointF delta = event->screenPos() - mPanAnchor;
    // Zero moves are skipped, and the anchor moves to each new position so deltas are per event.
    // With a bounds left of -960 and zoom 2, a 10-pixel move adds 10 / (-960 x 2 x 5), about
    // -0.001, to mCentre.
    if ((std::abs(delta.x()) > 1e-12 || std::abs(delta.y()) > 1e-12) && mBounds.width() > 0 && mBounds.height() > 0) {
        // The bounds' left and top are negative: the picture follows the pointer.
        delta.rx() /= mBounds.left() * mZoom * 5;
        delta.ry() /= mBounds.top() * mZoom * 5;
        mCentre += delta;
        mPanAnchor = event->screenPos();
        resizeOutput();
    }
    return true;
}

void WorkAreaViewport::sendSample(const QPointF &picture, bool button1, bool button2, double pressure)
{
    const qint64 now = App::wallClock();
    InputPoint point(mViewport, float(picture.x()), float(picture.y()), button1, button2, now);
    const bool down = button1 || button2;
    // The press time is taken only when no button was down before, so it marks the start of a
    // stroke; after release it stays until the next press.
    if (down && !mPressed)
        mPressTime = now;
    mPressed = down;
    // Both times are the clock's value divided by 1000: a press at 5000 and a sample at 5250 give
    // mPressSeconds 0.25.
    point.mSeconds = now / 1000.0;
    // Samples before the first press have no press to count from.
    point.mPressSeconds = mPressTime ? (now - mPressTime) / 1000.0 : 0.0;
    point.mPressure = pressure;
    emit inputEvent(point);
}

void WorkAreaViewport::tabletEvent(QTabletEvent *event)
{
    // In Mapping mode the event is left unaccepted, so Qt can deliver the pen as a mouse event,
    // and mouseEvent then drags mapping points.
    if (editMode() == EditMode::Mapping || !mViewport)
        return;
    const QPointF q = mTransform.map(QPointF(event->pos()) * devicePixelRatio());
    hover(q);
    // Any pressure counts as touching. The eraser end reports button2 instead of button1, so an
    // eraser at pressure 0.4 gives button2 with pressure 0.4.
    const bool touching = event->pressure() > 0;
    const bool eraser = event->pointerType() == QTabletEvent::Eraser;
    sendSample(q, touching && !eraser, touching && eraser, event->pressure());
    event->accept();
}

void WorkAreaViewport::oscCursorX(const QString &, const QVariantList &values)
{
    // Values of the wrong count are dropped. One coordinate is set, clamped to 0..1 (1.4 becomes
    // 1), the other is kept from the output cursor, and mPressed carries the last button state.
    if (!mViewport || values.size() != 1)
        return;
    sendSample(QPointF(clampUnit(values.at(0).toDouble()), mViewport->cursorPosition().y()), mPressed, false, 1.0);
}

void WorkAreaViewport::oscCursorY(const QString &, const QVariantList &values)
{
    if (!mViewport || values.size() != 1)
        return;
    sendSample(QPointF(mViewport->cursorPosition().x(), clampUnit(values.at(0).toDouble())), mPressed, false, 1.0);
}

void WorkAreaViewport::oscCursorXY(const QString &, const QVariantList &values)
{
    if (!mViewport || values.size() != 2)
        return;
    sendSample(QPointF(clampUnit(values.at(0).toDouble()), clampUnit(values.at(1).toDouble())), mPressed, false, 1.0);
}

void WorkAreaViewport::oscCursorB1(const QString &, const QVariantList &values)
{
    if (!mViewport || values.size() != 1)
        return;
    // Moves nothing: only the button state changes, at the current cursor position.
    sendSample(mViewport->cursorPosition(), values.at(0).toBool(), false, 1.0);
}

QSharedPointer<Tool> WorkAreaViewport::currentLayerShape()
{
    const QSharedPointer<InterfaceLayer> layer = App::instance()->currentLayer();
    // Returns null without a current layer, or when the layer's current tool is not a Tool.
    return layer ? qSharedPointerDynamicCast<Tool>(layer->currentTool()) : QSharedPointer<Tool>();
}

void WorkAreaViewport::dragMapping(const QPointF &pointer, bool held, Qt::KeyboardModifiers modifiers)
{
    // The pointer is in mapping space. There are four cases, chosen by Shift and by the previous
    // (mPressed) and new (held) button state: Shift drags the whole mapping, a press picks a
    // point, a hold moves the picked point, and a release lets it go.
    const QSharedPointer<Tool> shape = currentLayerShape();
    const QRect output = mViewport->rect();
    if (shape && !output.isEmpty()) {
        if (modifiers.testFlag(Qt::ShiftModifier)) {
            // Shift moves by the step since the previous event, and only while the button stays
            // held across both events; Control cuts the step to a tenth for fine moves.
            QPointF delta = pointer - mMappingLast;
            if (mPressed && held && !delta.isNull()) {
                if (modifiers.testFlag(Qt::ControlModifier))
                    delta *= 0.1;
                shape->translateMapping(delta);
                shape->redraw(output.size());
            }
        } else if (held && !mPressed) {
            pickMappingPoint(shape->mapping(), pointer, output.size());
        } else if (held && mMappingIndex >= 0) {
            // The move is measured from the press, not per event. So the point keeps its offset to
            // the pointer, and clamping at an edge loses nothing when the pointer comes back.
            const QPointF delta = pointer - mMappingPress;
            if (!delta.isNull()) {
                const QPointF moved = mMappingOrigin + delta;
                shape->setMapping(mMappingIndex, QPointF(clampUnit(moved.x()), clampUnit(moved.y())));
                shape->redraw(output.size());
            }
        } else if (!held && mPressed) {
            mMappingIndex = -1;
        }
    }
    // Stored on every call, even with no shape, so a Shift drag measures from the event before it.
    mMappingLast = pointer;
}

void WorkAreaViewport::pickMappingPoint(const QList<QPointF> &points, const QPointF &pointer, const QSize &output)
{
    // Half the handle in mapping units: sHandleSize 10 on a 1920-wide output gives about 0.0052.
    const double hx = sHandleSize / output.width();
    const double hy = sHandleSize / output.height();
    mMappingIndex = -1;
    // The first point in list order whose box holds the pointer wins. With none, mMappingIndex
    // stays -1 and holding the button moves nothing.
    for (int index = 0; index < points.size(); ++index) {
        const QPointF &point = points.at(index);
        const QRectF handle(point.x() - hx, point.y() - hy, 2 * hx, 2 * hy);
        if (handle.contains(pointer)) {
            qInfo() << "Mapping point" << index << "picked at" << pointer << "in" << handle;
            mMappingIndex = index;
            mMappingPress = pointer;
            mMappingOrigin = point;
            return;
        }
    }
}

QSharedPointer<Tool> WorkAreaViewport::toolAt(const QSharedPointer<InterfaceLayer> &layer, const QPointF &point,
                                              bool finishedOnly)
{
    // Only LayerBase layers list their shapes; any other layer has none to hit.
    auto *base = dynamic_cast<LayerBase *>(layer.data());
    if (!base)
        return QSharedPointer<Tool>();
    QList<QSharedPointer<Tool>> shapes;
    base->tools(shapes);
    // The list is walked from the end, so the last matching shape wins. Each shape is tested in
    // its own space through its inverse transform.
    for (int index = shapes.size() - 1; index >= 0; --index) {
        const QSharedPointer<Tool> &shape = shapes.at(index);
        if (finishedOnly && !shape->isFinished())
            continue;
        if (shape->contains(shape->transformInverse().map(point)))
            return shape;
    }
    return QSharedPointer<Tool>();
}

void WorkAreaViewport::leaveEvent()
{
    if (mViewport)
        mViewport->setCursorActive(false);
    // Leaving the display also clears the selected shape, so a selection made while dragging does
    // not outlive the pointer.
    App::instance()->setSelectedShape(QSharedPointer<InterfaceTool>());
}

void WorkAreaViewport::dragEnterEvent(QDragEnterEvent *event)
{
    // Shapes take drops only in the Editor.
    if (editMode() == EditMode::Editor)
        event->acceptProposedAction();
    else
        event->ignore();
}

void WorkAreaViewport::dragMoveEvent(QDragMoveEvent *event)
{
    App *app = App::instance();
    const QPointF q = mTransform.map(QPointF(event->pos()) * devicePixelRatio());
    const QSharedPointer<Tool> shape = toolAt(app->currentLayer(), q, false);
    // Selection and decoration change only when the shape under the pointer changes, not on every
    // move.
    if (shape != app->selectedShape()) {
        app->setSelectedShape(shape);
        if (mViewport)
            mViewport->setToolDecorationChanged();
    }
    // Accepted even over no shape; dropEvent then finds no selection and ignores the drop.
    event->accept();
}

void WorkAreaViewport::dropEvent(QDropEvent *event)
{
    App *app = App::instance();
    // The target is the shape dragMoveEvent selected last, not one looked up at the drop position.
    const QSharedPointer<Tool> shape = app->selectedShape();
    if (!shape) {
        event->ignore();
        return;
    }
    drop(event->source(), shape);
    event->acceptProposedAction();
}

void WorkAreaViewport::drop(QObject *source, const QSharedPointer<Tool> &shape)
{
    // The source is held through a QPointer: if it is destroyed before the texture is ready,
    // dropCommand gets null and nothing is pushed. The copied shared pointer keeps the shape alive
    // until then.
    const auto push = [source = QPointer<QObject>(source), shape]() {
        if (QUndoCommand *command = dropCommand(source, shape))
            App::instance()->undoStack()->push(command);
    };
    // A library tile whose texture nobody holds has its file opened on the
    // thread pool first: the shape takes the texture once it is there.
    if (auto *tile = qobject_cast<Thumbnail *>(source))
        tile->whenTextureReady(this, push);
    else
        push();
}

QUndoCommand *WorkAreaViewport::dropCommand(QObject *source, const QSharedPointer<Tool> &shape)
{
    // A library tile sets the shape's texture or its brush image.
    if (auto *tile = qobject_cast<Thumbnail *>(source)) {
        // A texture tile gives a texture command; any other tile sets the brush image from the
        // same texture.
        if (tile->isTexture())
            return new CommandToolSetTexture(shape, tile->texture());
        return new CommandToolSetBrush(shape, tile->texture());
    }
    // A texture list offers the texture of its current item.
    if (auto *list = qobject_cast<QListWidget *>(source)) {
        // No current item, or one that is not an InterfaceTexture, falls through to null.
        if (auto *texture = dynamic_cast<InterfaceTexture *>(list->currentItem()))
            return new CommandToolSetTexture(shape, texture->texture());
    }
    return nullptr;
}

void WorkAreaViewport::paintBackground(QPainter *painter) const
{
    // Nothing is painted without an output or a current layer.
    if (!mViewport || !App::instance()->currentLayer())
        return;
    const QRect display = displayRect();
    if (display.isEmpty())
        return;
    const EditMode mode = editMode();
    if (mode == EditMode::Mapping) {
        // Mapping mode paints no picture frame.
        painter->fillRect(display, Qt::darkBlue);
        return;
    }
    painter->fillRect(display, mode == EditMode::Editor ? Qt::gray : Qt::darkGreen);
    painter->save();
    // The unit square drawn through the inverse lands where the picture is, turned and zoomed.
    painter->setTransform(mTransformInverse);
    QPen frame(Qt::white);
    // Width 0 makes a cosmetic pen, one pixel wide at any scale.
    frame.setWidth(0);
    painter->setPen(frame);
    painter->setBrush(Qt::black);
    painter->drawRect(QRectF(0, 0, 1, 1));
    painter->restore();
}

void WorkAreaViewport::paintShapes(QPainter *painter, const QSharedPointer<Tool> &selected,
                                   const QSharedPointer<Tool> &edited, bool mapping, const QSizeF &handleSize)
{
    QPen outline(Qt::white);
    outline.setWidth(0);
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    // The edited shape is usually the selected one too: painted twice, inverted
    // outlines would cancel out.
    if (selected && selected != edited) {
        // Shape space goes to picture coordinates through the shape's transform, then to display
        // pixels through the view.
        painter->setTransform(selected->transform() * mTransformInverse);
        selected->paint(this, painter);
    }
    if (edited && mapping) {
        // The mapping quad is drawn in mapping space; its handles are drawn after a reset, with no
        // painter transform.
        painter->setTransform(mMappingTransformInverse);
        edited->paintMapping(this, painter);
        painter->resetTransform();
        edited->paintMappingHandles(this, painter, handleSize);
    } else if (edited) {
        painter->setTransform(edited->transform() * mTransformInverse);
        edited->paint(this, painter);
        painter->resetTransform();
        edited->paintHandles(this, painter, handleSize);
    }
    // Reset so the caller's painter ends with no transform.
    painter->resetTransform();
}
