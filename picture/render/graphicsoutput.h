#ifndef GRAPHICSOUTPUT_H
#define GRAPHICSOUTPUT_H

#include "interfaces/interfaceoutput.h"
#include "picture/tools/inputpoint.h"

#include <QList>
#include <QSharedPointer>
#include <QUuid>
#include <QWindow>

class GraphicsViewport;
class InterfaceLayer;
class QOpenGLContext;

// The window that shows the composed picture, normally full screen on a
// projector. It owns one viewport, renders when asked (every tick) or
// exposed, and sends its mouse and tablet input on as input samples.
class GraphicsOutput : public QWindow, public InterfaceOutput
{
    Q_OBJECT
    Q_INTERFACES(InterfaceOutput)

public:
    // Drawn after the picture with the unit-square projection, while the
    // context is current; the brush preview installs one.
    using PaintCallback = void (*)(void *context);

    explicit GraphicsOutput(QWindow *parent = nullptr);
    // Saves a last frame into an existing "output" folder and frees the
    // viewports, with the context current.
    ~GraphicsOutput() override;

    InterfaceViewport *viewport() override;
    GraphicsViewport *firstViewport() const;
    // The layer with that QUuid under the first viewport that has one; null when none has.
    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) const;

    // A null function removes the callback.
    void setPaintCallback(PaintCallback callback, void *context);

public slots:
    void clear();
    // Writes the last finished picture, upright, as an image file; the format
    // follows the file name's suffix. False (and a warning) when nothing was written.
    bool saveImage(const QString &path);
    // Shows the window centred on that screen at half the screen's size.
    void sendToScreen(int screen);
    void fullScreen(bool on);
    // The application's background colour becomes the colour with alpha 0;
    // it is stored at once and every layer redraws.
    void setBackgroundColour(const QColor &colour);
    // The next frame composes the picture again and shows it even when nothing
    // in it changed (a screenshot on its way, a window the system exposed).
    void requestFrame();
    void renderLater();
    // Updates the layers; composes and shows the picture only when something changed.
    void renderNow();
    void showCursor();
    void hideCursor();

signals:
    void inputEvent(InputPoint point);
    void escapeEvent();
    void fullscreenToggle();
    // Once, after the first frame reached the window.
    void firstFrameShown();

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;

private:
    // True when it drew on the window.
    bool render();
    void mouseInput(QMouseEvent *event);
    // Press bookkeeping, wall-clock times and the emission of one sample.
    void sendInput(InputPoint point);
    void setCursorActive(bool active);

    QList<GraphicsViewport *> mViewports;
    qint64 mPressStart = 0;
    bool mPressed = false;
    bool mUpdatePending = false;
    QOpenGLContext *mContext = nullptr;
    // Set once a first frame reached the window; start-up measurements watch its log line.
    bool mFrameShown = false;
    PaintCallback mPaintCallback = nullptr;
    void *mPaintContext = nullptr;
};

#endif // GRAPHICSOUTPUT_H
