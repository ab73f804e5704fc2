#ifndef WORKAREADISPLAYGL_H
#define WORKAREADISPLAYGL_H

#include <QWindow>

class QOpenGLContext;
class QOpenGLPaintDevice;
class QPainter;
class Tool;
class WorkArea;
class WorkAreaViewport;

// The work area's OpenGL display: the picture as the output composes it (in
// Mapping mode the edited shape's textures over mapping space), with the
// outlines and handles of the selected and the edited shape drawn over it
// inverting what lies below. It renders when exposed and on request.
class WorkAreaDisplayGL : public QWindow
{
    Q_OBJECT

public:
    explicit WorkAreaDisplayGL(WorkArea *workArea);
    ~WorkAreaDisplayGL() override;

    WorkAreaViewport *viewport() const { return mViewport; }

    // One render on the next turn of the event loop, however often asked.
    void renderLater();
    void renderNow();
    // While held the display does not draw, so that at start-up the output's
    // first frame comes first; released, it draws.
    void setHeld(bool held);

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;

private:
    void render();
    void paint(QPainter *painter);
    // The picture, or in Mapping mode the shape's brush over mapping space.
    void paintContent(const QSharedPointer<Tool> &shape);
    void mouseInput(QMouseEvent *event);

    WorkArea *mWorkArea = nullptr;
    WorkAreaViewport *mViewport = nullptr;
    QOpenGLContext *mContext = nullptr;
    QOpenGLPaintDevice *mPaintDevice = nullptr;
    bool mUpdatePending = false;
    bool mHeld = false;
    // Set by a drop: the button release that ends the drag is no input.
    bool mDropped = false;
};

#endif // WORKAREADISPLAYGL_H
