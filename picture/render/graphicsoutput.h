#ifndef GRAPHICSOUTPUT_H
#define GRAPHICSOUTPUT_H

#include "interfaces/interfaceoutput.h"
#include "picture/tools/inputpoint.h"

#include <QImage>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QUuid>
#include <QWindow>

#include <functional>

class GraphicsViewport;
class InterfaceLayer;
class QOffscreenSurface;
class QOpenGLContext;

// The window that shows the composed picture, normally full screen on a
// projector. It owns one viewport, renders when asked (every tick) or
// exposed, and sends its mouse and tablet input on as input samples. Closed
// by the user, it is not deleted: the picture goes on, and show() brings
// the window back where it was.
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

    // Reads the last finished picture here and has the file service write
    // it, upright, as an image file; the format follows the file name's
    // suffix. `written` gets why nothing was written (empty when it was, a
    // warning logged otherwise), once, on context's thread.
    void saveImage(const QString &path, QObject *context, const std::function<void(const QString &)> &written);

public slots:
    void clear();
    // The folder that receives the last frame as the window goes: the
    // working folder's "output" when it is there (empty until it was looked at).
    QString lastFrameFolder() const { return mLastFrameFolder; }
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
    // While held the window keeps the picture it shows (black, or the
    // background colour, before the first); the layers still update, and
    // the picture is composed again once the hold ends.
    void setHeld(bool held);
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
    // The window unseen (closed by the user, hidden, minimised, covered) still
    // composes each change of the picture, on a surface of its own: the work
    // area, the render plug-ins and Save Image follow the show, and the window
    // has the picture as it comes back. Nothing before its first frame, which
    // makes the context.
    void composeUnseen();
    // Makes the context current on that surface; false without a context.
    bool makeUnseenCurrent();
    // The last finished picture as the composite holds it, bottom row first;
    // a null image (and a warning naming what it was for) when there is none.
    QImage compositeImage(const QString &path);
    // Encodes the picture, upright, and writes it; why not, or an empty text.
    static QString writeImage(const QImage &image, const QString &path);
    void mouseInput(QMouseEvent *event);
    // Press bookkeeping, wall-clock times and the emission of one sample.
    void sendInput(InputPoint point);
    void setCursorActive(bool active);

    QList<GraphicsViewport *> mViewports;
    qint64 mPressStart = 0;
    bool mPressed = false;
    bool mUpdatePending = false;
    QOpenGLContext *mContext = nullptr;
    // Where the context draws while the window is unseen, and as it goes.
    QOffscreenSurface *mUnseenSurface = nullptr;
    // Set once a first frame reached the window; start-up measurements watch its log line.
    bool mFrameShown = false;
    // The window system asked for the window's pixels again (an expose): the
    // next frame draws the window from the last composite, which is intact.
    bool mWindowDamaged = false;
    PaintCallback mPaintCallback = nullptr;
    void *mPaintContext = nullptr;
    // The working folder's "output", which receives the last frame at the
    // end, when it is there; looked at on the tasks' pool when the window is
    // made.
    QString mLastFrameFolder;
};

#endif // GRAPHICSOUTPUT_H
