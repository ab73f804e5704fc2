/*
 * Draws the work area with OpenGL in its own window: render clears to the app's background colour
 * and opens a painter, paint draws the mode's background, hands raw GL to paintContent for the
 * composite picture or the brush square, then outlines shapes with XOR. Redraws are merged into
 * one posted UpdateRequest and skipped while held or not exposed. Input goes to the viewport,
 * except a pinch and the mouse events that end a drop.
 */
#include "workareadisplaygl.h"

#include "app/app.h"
#include "app/opengl/openglfunctions.h"
#include "interfaces/interfacelayer.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/tool.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareaviewport.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QGesture>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLPaintDevice>
#include <QPainter>

namespace {

// Turns inverting drawing on or off for what the painter draws next.
void setInverting(QPainter *painter, bool on)
{
    // beginNativePainting flushes what the painter has queued, so the logic op applies only to
    // what is drawn after this call.
    painter->beginNativePainting();
    if (QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions()) {
        if (on) {
            functions->glEnable(GL_COLOR_LOGIC_OP);
            // XOR with what is already drawn makes a line contrast with it, and drawing the same
            // line twice restores the pixels.
            functions->glLogicOp(GL_XOR);
        } else {
            functions->glDisable(GL_COLOR_LOGIC_OP);
            functions->glLogicOp(GL_COPY);
        }
    }
    painter->endNativePainting();
}

// The unit square with the same coordinates on both texture units.
void drawMappingSquare(QOpenGLFunctions_2_1 *functions)
{
    // Both texture units get the same coordinates so the brush's image and texture line up over
    // the unit square the mapping matrix places.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    functions->glBegin(GL_QUADS);
    for (const auto &corner : corners) {
        functions->glMultiTexCoord2f(GL_TEXTURE0, corner[0], corner[1]);
        functions->glMultiTexCoord2f(GL_TEXTURE1, corner[0], corner[1]);
        functions->glVertex2f(corner[0], corner[1]);
    }
    functions->glEnd();
}

// The framebuffer upright (its top row is at t = 1) without its outermost texels.
void drawPicture(QOpenGLFunctions_2_1 *functions, const QOpenGLFramebufferObject *picture)
{
    // One texel in texture coordinates: for a 200-pixel-wide framebuffer u is 0.005, so the quad
    // samples from 0.005 to 0.995 and skips the border columns.
    const float u = 1.0f / picture->width();
    const float v = 1.0f / picture->height();
    functions->glActiveTexture(GL_TEXTURE0);
    functions->glBindTexture(GL_TEXTURE_2D, picture->texture());
    functions->glEnable(GL_TEXTURE_2D);
    functions->glBegin(GL_QUADS);
    functions->glTexCoord2f(u, 1 - v);
    functions->glVertex2f(0, 0);
    functions->glTexCoord2f(1 - u, 1 - v);
    functions->glVertex2f(1, 0);
    functions->glTexCoord2f(1 - u, v);
    functions->glVertex2f(1, 1);
    functions->glTexCoord2f(u, v);
    functions->glVertex2f(0, 1);
    functions->glEnd();
    functions->glBindTexture(GL_TEXTURE_2D, 0);
    functions->glDisable(GL_TEXTURE_2D);
}

} // namespace

WorkAreaDisplayGL::WorkAreaDisplayGL(WorkArea *workArea)
    : QWindow(static_cast<QWindow *>(nullptr))
    , mWorkArea(workArea)
    , mViewport(new WorkAreaViewport(this, workArea))
{
    // The surface type has to be OpenGL before the window is created for a context to be made
    // current on it.
    setSurfaceType(QWindow::OpenGLSurface);
}

WorkAreaDisplayGL::~WorkAreaDisplayGL()
{
    // The paint device's resources belong to the context: both go with it current.
    if (mContext && handle())
        mContext->makeCurrent(this);
    delete mPaintDevice;
    delete mContext;
}

void WorkAreaDisplayGL::renderLater()
{
    // mUpdatePending stays true until event handles the UpdateRequest, so repeated calls post a
    // single event.
    if (mUpdatePending)
        return;
    mUpdatePending = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
}

void WorkAreaDisplayGL::setHeld(bool held)
{
    mHeld = held;
    // Releasing schedules a render so the display catches up on what it skipped while held.
    if (!held)
        renderLater();
}

void WorkAreaDisplayGL::renderNow()
{
    // Nothing draws while held, while the window is not exposed, or when the app cannot make a
    // context current on it.
    if (mHeld || !isExposed() || !App::instance()->makeWindowCurrent(this, mContext))
        return;
    render();
    mContext->swapBuffers(this);
}

void WorkAreaDisplayGL::render()
{
    if (!mPaintDevice)
        mPaintDevice = new QOpenGLPaintDevice;
    QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions();
    if (!functions)
        return;
    const QColor background = App::instance()->backgroundColour();
    functions->glClearColor(background.redF(), background.greenF(), background.blueF(), background.alphaF());
    functions->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const qreal ratio = devicePixelRatio();
    // The paint device is sized in device pixels: a 400 by 300 window at ratio 2 gives 800 by 600.
    mPaintDevice->setSize(QSize(qRound(width() * ratio), qRound(height() * ratio)));
    QPainter painter(mPaintDevice);
    paint(&painter);
}

void WorkAreaDisplayGL::paint(QPainter *painter)
{
    if (!mViewport->viewport())
        return;
    App *app = App::instance();
    const qreal ratio = devicePixelRatio();
    mViewport->paintBackground(painter);
    mViewport->publishHandleSize(ratio);

    const EditMode mode = mWorkArea->editMode();
    // In Masking the selected mask layer supplies the current tool; in the other modes the current
    // layer does.
    const QSharedPointer<InterfaceLayer> layer =
        mode == EditMode::Masking ? app->selectedLayerMask() : app->currentLayer();
    if (!layer)
        return;
    const QSharedPointer<Tool> shape = qSharedPointerDynamicCast<Tool>(layer->currentTool());
    painter->save();
    painter->beginNativePainting();
    paintContent(shape);
    painter->endNativePainting();
    painter->restore();

    // Mapping shows only the edited shape; the selected shape is left out.
    const QSharedPointer<Tool> selected = mode == EditMode::Mapping ? QSharedPointer<Tool>() : app->selectedShape();
    // Only an unfinished current tool counts as edited.
    const QSharedPointer<Tool> edited = shape && !shape->isFinished() ? shape : QSharedPointer<Tool>();
    if (!selected && !edited)
        return;
    painter->save();
    // Inverted outlines show on any picture.
    setInverting(painter, true);
    // Handle size is five pixels scaled by the device ratio: at ratio 2 that is 10 by 10 device
    // pixels.
    mViewport->paintShapes(painter, selected, edited, mode == EditMode::Mapping, QSizeF(5, 5) * ratio);
    setInverting(painter, false);
    painter->restore();
}

void WorkAreaDisplayGL::paintContent(const QSharedPointer<Tool> &shape)
{
    QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions();
    if (!functions)
        return;
    const bool mapping = mWorkArea->editMode() == EditMode::Mapping;
    // Enable flags, current colour, colour-buffer and texture state are pushed here and popped at
    // the end, so the painter finds them as they were.
    functions->glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    functions->glUseProgram(0);
    functions->glDisable(GL_BLEND);
    functions->glDisable(GL_SCISSOR_TEST);
    functions->glDisable(GL_DEPTH_TEST);
    functions->glDisable(GL_STENCIL_TEST);
    functions->glMatrixMode(GL_PROJECTION);
    functions->glPushMatrix();
    functions->glLoadIdentity();
    // Unit space with y growing downwards: (0,0) is the top-left of the viewport and (1,1) the
    // bottom-right.
    functions->glOrtho(0, 1, 1, 0, -1, 1);
    functions->glMatrixMode(GL_MODELVIEW);
    functions->glPushMatrix();
    // The viewport supplies the model-view matrix, one for mapping space and another for the
    // picture.
    functions->glLoadMatrixf((mapping ? mViewport->mappingMatrix() : mViewport->matrix()).constData());

    if (mapping) {
        // The brush's image and texture over the square where the mapping points live.
        if (shape)
            shape->bindBrush();
        drawMappingSquare(functions);
        if (shape)
            shape->releaseBrush();
    } else {
        // A white current colour leaves the picture's texels unchanged.
        functions->glColor4f(1, 1, 1, 1);
        if (QOpenGLFramebufferObject *picture = mViewport->viewport()->compositeFramebuffer())
            drawPicture(functions, picture);
        mViewport->paintCallback();
    }

    functions->glMatrixMode(GL_MODELVIEW);
    functions->glPopMatrix();
    functions->glMatrixMode(GL_PROJECTION);
    functions->glPopMatrix();
    functions->glMatrixMode(GL_MODELVIEW);
    functions->glPopAttrib();
}

bool WorkAreaDisplayGL::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        // Nothing shows until the first move over the picture brings the output's cursor.
        return true;
    case QEvent::Leave:
        mViewport->leaveEvent();
        return true;
    case QEvent::Gesture:
        // A pinch is taken and does nothing (the wheel zooms); other gestures
        // take the default way.
        if (static_cast<QGestureEvent *>(event)->gesture(Qt::PinchGesture))
            return true;
        return QWindow::event(event);
    case QEvent::DragEnter:
        mViewport->dragEnterEvent(static_cast<QDragEnterEvent *>(event));
        return true;
    case QEvent::DragMove:
        mViewport->dragMoveEvent(static_cast<QDragMoveEvent *>(event));
        return true;
    case QEvent::Drop:
        mViewport->dropEvent(static_cast<QDropEvent *>(event));
        mDropped = true;
        return true;
    case QEvent::UpdateRequest:
        // Cleared before rendering so a renderLater called during the render posts a new request.
        mUpdatePending = false;
        renderNow();
        return true;
    default:
        return QWindow::event(event);
    }
}

void WorkAreaDisplayGL::exposeEvent(QExposeEvent *)
{
    if (isExposed())
        renderNow();
}

void WorkAreaDisplayGL::resizeEvent(QResizeEvent *event)
{
    mViewport->resizeEvent();
    QWindow::resizeEvent(event);
}

void WorkAreaDisplayGL::mousePressEvent(QMouseEvent *event)
{
    mouseInput(event);
}

void WorkAreaDisplayGL::mouseReleaseEvent(QMouseEvent *event)
{
    mouseInput(event);
}

void WorkAreaDisplayGL::mouseDoubleClickEvent(QMouseEvent *event)
{
    mouseInput(event);
}

void WorkAreaDisplayGL::mouseMoveEvent(QMouseEvent *event)
{
    mouseInput(event);
}

void WorkAreaDisplayGL::mouseInput(QMouseEvent *event)
{
    // After a drop, the events of the button still held, and the first one
    // after it, belong to the drag.
    if (mDropped) {
        if (!event->buttons().testFlag(Qt::LeftButton))
            mDropped = false;
        return;
    }
    mViewport->mouseEvent(event);
}

void WorkAreaDisplayGL::wheelEvent(QWheelEvent *event)
{
    mViewport->wheelEvent(event);
}

void WorkAreaDisplayGL::tabletEvent(QTabletEvent *event)
{
    mViewport->tabletEvent(event);
}
