#ifndef GRAPHICSVIEWPORT_H
#define GRAPHICSVIEWPORT_H

#include "interfaces/interfaceviewport.h"

#include <QObject>
#include <QPointF>
#include <QRect>

class GraphicsOutput;
class QOpenGLFramebufferObject;
class QOpenGLFunctions_2_1;

// One view of the output window: composes the picture into two framebuffers
// (the second holds the finished frame), draws it on the window with the
// pointer cross, and tells the layers the output size through its rectangle.
class GraphicsViewport : public QObject, public InterfaceViewport
{
    Q_OBJECT
    Q_INTERFACES(InterfaceViewport)

public:
    explicit GraphicsViewport(GraphicsOutput *window = nullptr);
    ~GraphicsViewport() override;

    // Both need the output's context current and the unit-square projection.
    void update(qint64 time);
    void render(qint64 time);

    // The finished picture after render(); null before the first frame.
    QOpenGLFramebufferObject *compositeFramebuffer() const { return mFramebufferB; }

    // The viewport rectangle in window pixels, (0, 0, width, height).
    QRect rect() const { return mRect; }
    void setRect(int x, int y, int width, int height);

    QPointF cursorPosition() const { return mCursorPosition; }
    bool cursorActive() const { return mCursorActive; }
    bool toolDecorationChanged() const { return mToolDecorationChanged; }
    QPointF displaceOrigin() const { return mDisplaceOrigin; }

public slots:
    void clear();
    void setCursorPosition(QPointF position) { mCursorPosition = position; }
    void setCursorActive(bool active) { mCursorActive = active; }
    void setToolDecorationChanged(bool changed) { mToolDecorationChanged = changed; }
    void setToolDecorationChanged() { mToolDecorationChanged = true; }
    void setDisplaceOrigin(QPointF origin) { mDisplaceOrigin = origin; }

signals:
    void resized();

private:
    // Re-creates both framebuffers when the rectangle's size has changed.
    bool prepareFramebuffers();
    void drawComposite(QOpenGLFunctions_2_1 *functions, qreal ratio);
    void drawCursor(QOpenGLFunctions_2_1 *functions, qreal ratio);

    GraphicsOutput *mOutput = nullptr;
    QOpenGLFramebufferObject *mFramebufferA = nullptr;
    QOpenGLFramebufferObject *mFramebufferB = nullptr;
    QRect mRect;
    QPointF mDisplaceOrigin;
    QPointF mCursorPosition = QPointF(0.5, 0.5);
    bool mCursorActive = false;
    bool mToolDecorationChanged = false;
    bool mFramebuffersMissing = false;
};

#endif // GRAPHICSVIEWPORT_H
