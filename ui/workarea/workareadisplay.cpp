/*
 * Hands the plain display's mouse, tablet, drag, leave and resize events to its own
 * WorkAreaViewport and paints through it: the background first, then the shape outlines with a
 * handle size published at ratio 1.0.
 */
#include "workareadisplay.h"

#include "app/app.h"
#include "picture/tools/tool.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareaviewport.h"

#include <QPainter>

WorkAreaDisplay::WorkAreaDisplay(QWidget *parent, WorkArea *workArea)
    : QWidget(parent)
    , mWorkArea(workArea)
    , mViewport(new WorkAreaViewport(this, workArea))
{
}

void WorkAreaDisplay::mousePressEvent(QMouseEvent *event)
{
    mViewport->mouseEvent(event);
}

void WorkAreaDisplay::mouseReleaseEvent(QMouseEvent *event)
{
    mViewport->mouseEvent(event);
}

void WorkAreaDisplay::mouseMoveEvent(QMouseEvent *event)
{
    mViewport->mouseEvent(event);
}

void WorkAreaDisplay::leaveEvent(QEvent *)
{
    mViewport->leaveEvent();
}

void WorkAreaDisplay::resizeEvent(QResizeEvent *event)
{
    mViewport->resizeEvent();
    QWidget::resizeEvent(event);
}

void WorkAreaDisplay::tabletEvent(QTabletEvent *event)
{
    mViewport->tabletEvent(event);
}

void WorkAreaDisplay::dragEnterEvent(QDragEnterEvent *event)
{
    mViewport->dragEnterEvent(event);
}

void WorkAreaDisplay::dragMoveEvent(QDragMoveEvent *event)
{
    mViewport->dragMoveEvent(event);
}

void WorkAreaDisplay::dropEvent(QDropEvent *event)
{
    mViewport->dropEvent(event);
}

void WorkAreaDisplay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    mViewport->paintBackground(&painter);
    // Without an output viewport only the background is painted.
    if (!mViewport->viewport())
        return;
    // The handle size published here at a device ratio of 1.0 is read back by displayHandleSize
    // for the shapes below.
    mViewport->publishHandleSize(1.0);
    App *app = App::instance();
    // The plain display has no mapping view: it shows the current layer's
    // edited shape in every mode, and the selected shape in the Editor.
    QSharedPointer<Tool> edited = WorkAreaViewport::currentLayerShape();
    // A finished shape is no longer being edited, so it is not drawn as the edited one.
    if (edited && edited->isFinished())
        edited.clear();
    const QSharedPointer<Tool> selected =
        mWorkArea->editMode() == EditMode::Editor ? app->selectedShape() : QSharedPointer<Tool>();
    // The false argument is the mapping flag the OpenGL display sets in Mapping mode; this display
    // never draws mapping space.
    mViewport->paintShapes(&painter, selected, edited, false, mViewport->displayHandleSize());
}
