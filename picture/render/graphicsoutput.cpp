/*
 * Shows the first viewport's composite in a window, keeps composing on an offscreen surface while
 * the window is unseen, saves pictures through the file service and turns mouse and tablet events
 * into input samples. renderLater() posts at most one UpdateRequest at a time; event() clears that
 * flag and calls renderNow(). renderNow() renders onto the window when it is exposed and onto the
 * offscreen surface otherwise, swapping only when render() reports drawing. An expose marks the
 * window damaged, so the next frame is presented without composing again. When the window is
 * deleted, the last frame goes to the output folder if that folder was found.
 */
#include "graphicsoutput.h"

#include "app/app.h"
#include "app/files/filesaver.h"
#include "app/files/fileservice.h"
#include "app/opengl/openglfunctions.h"
#include "graphicsviewport.h"
#include "textures/gltexturebin.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QScreen>
#include <QSettings>
#include <QTabletEvent>

namespace {

// The background colour is read from this group and key in the constructor and written back by
// setBackgroundColour().
const char *const SettingsGroup = "GraphicsOutput";
const char *const BackgroundColourKey = "BackgroundColour";
// The working folder's folder that receives the last frame at the end.
const char *const LastFrameFolder = "output";

} // namespace

GraphicsOutput::GraphicsOutput(QWindow *parent)
    : QWindow(parent)
{
    setSurfaceType(QWindow::OpenGLSurface);
    setFlags(flags() | Qt::Window | Qt::WindowTitleHint);
    setTitle(tr("%1 - Output").arg(QCoreApplication::applicationName()));
    setMinimumSize(QSize(640, 480));

    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    // Transparent black is passed as the value to use when nothing is stored.
    App::instance()->setBackgroundColour(
        readColourSetting(settings, QLatin1String(BackgroundColourKey), QColor(0, 0, 0, 0)));
    settings.endGroup();

    // The system cursor is hidden; the viewport draws its own cross instead.
    setCursor(Qt::BlankCursor);
    // Only one viewport is ever added, so firstViewport() is that one for the whole life of the
    // window.
    mViewports.append(new GraphicsViewport(this));

    // The working folder may lie on a drive that does not answer.
    const QString lastFrameFolder = QDir(QString::fromLatin1(LastFrameFolder)).absolutePath();
    // Until the answer arrives mLastFrameFolder stays empty, and so does a path that is not a
    // folder; either way the destructor writes no last frame.
    FileService::ask<QString>(
        this, lastFrameFolder, FileService::Urgency::Background,
        [lastFrameFolder]() { return QFileInfo(lastFrameFolder).isDir() ? lastFrameFolder : QString(); },
        [this](const QString &folder) { mLastFrameFolder = folder; });
}

GraphicsOutput::~GraphicsOutput()
{
    // The framebuffers go with the viewports and need the context current; a
    // closed window has no surface of its own any more.
    const bool current = mContext && ((handle() && mContext->makeCurrent(this)) || makeUnseenCurrent());
    if (current && !mLastFrameFolder.isEmpty()) {
        // The time uses dots, since Windows file names cannot hold colons.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
        const QString path = QStringLiteral("%1/%2.png").arg(mLastFrameFolder, stamp);
        // The picture is read now, while the context is current; the lambda keeps its own copy of
        // the image after the window is gone.
        const QImage image = compositeImage(path);
        // Written by the file service, whose threads the end of the program
        // waits for a bounded time: a folder on a drive that does not answer
        // holds neither the window's end nor the program's.
        if (!image.isNull())
            FileService::run(path, FileService::Urgency::User, [image, path]() { writeImage(image, path); });
    }
    qDeleteAll(mViewports);
    mViewports.clear();
    // doneCurrent() runs only if this destructor made the context current.
    if (current)
        mContext->doneCurrent();
}

InterfaceViewport *GraphicsOutput::viewport()
{
    return firstViewport();
}

GraphicsViewport *GraphicsOutput::firstViewport() const
{
    // An empty list gives null.
    return mViewports.isEmpty() ? nullptr : mViewports.first();
}

QSharedPointer<InterfaceLayer> GraphicsOutput::findLayer(const QUuid &uuid) const
{
    for (GraphicsViewport *viewport : mViewports) {
        // The first viewport in the list that knows the layer wins.
        if (QSharedPointer<InterfaceLayer> layer = viewport->findLayer(uuid))
            return layer;
    }
    return QSharedPointer<InterfaceLayer>();
}

void GraphicsOutput::setPaintCallback(PaintCallback callback, void *context)
{
    mPaintCallback = callback;
    // The context is dropped together with the callback, so a stale pointer is never passed on
    // later.
    mPaintContext = callback ? context : nullptr;
    // The window shows the picture without the old drawing, or with the new one.
    requestFrame();
}

void GraphicsOutput::clear()
{
    for (GraphicsViewport *viewport : qAsConst(mViewports))
        viewport->clear();
}

void GraphicsOutput::saveImage(const QString &path, QObject *context,
                               const std::function<void(const QString &)> &written)
{
    const QImage image = compositeImage(path);
    if (image.isNull()) {
        // With no picture, `written` is called at once on this thread, before the method returns.
        written(tr("there is no picture to save"));
        return;
    }
    FileService::ask<QString>(
        context, path, FileService::Urgency::User, [image, path]() { return writeImage(image, path); }, written);
}

QImage GraphicsOutput::compositeImage(const QString &path)
{
    GraphicsViewport *viewport = firstViewport();
    // No viewport, or no composite framebuffer yet, gives a null image.
    QOpenGLFramebufferObject *framebuffer = viewport ? viewport->compositeFramebuffer() : nullptr;
    QOpenGLFunctions_2_1 *functions = currentOpenGLFunctions();
    if (!framebuffer || !functions) {
        qWarning() << QStringLiteral("No picture to save in %1").arg(path);
        return QImage();
    }
    // The finished picture rather than the window's buffer, whose contents
    // after a swap depend on the platform; rows of 3 bytes padded to 4 match
    // both QImage's lines and OpenGL's default pack alignment.
    QImage image(framebuffer->size(), QImage::Format_RGB888);
    if (image.isNull() || !framebuffer->bind()) {
        qWarning() << QStringLiteral("Couldn't read the picture for %1").arg(path);
        return QImage();
    }
    // A width of 641 pixels gives 1923 bytes per row, and both OpenGL and QImage pad this to 1924,
    // so the rows line up.
    functions->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // OpenGL returns the bottom row first, so this image is upside down until writeImage() mirrors
    // it.
    functions->glReadPixels(0, 0, image.width(), image.height(), GL_RGB, GL_UNSIGNED_BYTE, image.bits());
    framebuffer->release();
    return image;
}

QString GraphicsOutput::writeImage(const QImage &image, const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The suffix picks the format: "a.jpg" is written as JPEG, and a name with no suffix as PNG.
    const QByteArray format = QFileInfo(path).suffix().toLatin1();
    QString reason = QStringLiteral("it could not be encoded");
    // The steps run in order and stop at the first failure. Only FileSaver replaces the reason, so
    // a failure to open or encode keeps "it could not be encoded".
    if (!buffer.open(QIODevice::WriteOnly)
        || !image.mirrored().save(&buffer, format.isEmpty() ? "png" : format.constData())
        || !FileSaver::save(path, bytes, &reason)) {
        qWarning() << QStringLiteral("Couldn't save the picture to %1: %2").arg(path, reason);
        return reason;
    }
    return QString();
}

void GraphicsOutput::sendToScreen(int screen)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The window is shown even when the index is out of range, and then it stays where it was.
    show();
    if (screen < 0 || screen >= screens.size()) {
        qWarning() << QStringLiteral("There is no screen %1").arg(screen);
        return;
    }
    const QRect geometry = screens.at(screen)->geometry();
    const QPoint centre = geometry.center();
    setScreen(screens.at(screen));
    // On a 1920x1080 screen at the origin, the centre is (959, 539), which gives a 960x540 window
    // at (479, 269).
    setGeometry(centre.x() - geometry.width() / 4, centre.y() - geometry.height() / 4, geometry.width() / 2,
                geometry.height() / 2);
}

void GraphicsOutput::fullScreen(bool on)
{
    if (on)
        showFullScreen();
    else
        showNormal();
}

void GraphicsOutput::setBackgroundColour(const QColor &colour)
{
    App *app = App::instance();
    app->setBackgroundColour(colour);
    // Stored at once: the window is closed, not deleted, while the program runs.
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    // What is stored is the colour as the application keeps it, not the argument as passed.
    writeColourSetting(settings, QLatin1String(BackgroundColourKey), app->backgroundColour());
    settings.endGroup();
    app->requestRedraw();
}

void GraphicsOutput::requestFrame()
{
    for (GraphicsViewport *viewport : qAsConst(mViewports))
        viewport->requestComposite();
}

void GraphicsOutput::setHeld(bool held)
{
    for (GraphicsViewport *viewport : qAsConst(mViewports))
        viewport->setHeld(held);
}

void GraphicsOutput::renderLater()
{
    // Every call asks for a new composite, but several calls before the event arrives share one
    // UpdateRequest.
    requestFrame();
    if (mUpdatePending)
        return;
    mUpdatePending = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
}

void GraphicsOutput::renderNow()
{
    // No swap is made while the window is unseen; the picture is only composed offscreen.
    if (!isExposed()) {
        composeUnseen();
        return;
    }
    // If the window can't be made current, no frame is drawn and nothing is swapped.
    if (!App::instance()->makeWindowCurrent(this, mContext))
        return;
    // A frame that drew nothing keeps the window's last picture: no swap.
    if (!render())
        return;
    mContext->swapBuffers(this);
    // The first swap emits firstFrameShown() once for this window.
    if (!mFrameShown) {
        mFrameShown = true;
        qDebug() << "First frame shown on the output";
        emit firstFrameShown();
    }
}

void GraphicsOutput::composeUnseen()
{
    // Any drawing is ignored here, since there is no window to swap.
    if (makeUnseenCurrent())
        render();
}

bool GraphicsOutput::makeUnseenCurrent()
{
    if (!mContext)
        return false;
    // The surface is made once, with the context's format so that the context can be made current
    // on it; the window is its parent.
    if (!mUnseenSurface) {
        mUnseenSurface = new QOffscreenSurface(nullptr, this);
        mUnseenSurface->setFormat(mContext->format());
        mUnseenSurface->create();
    }
    return mContext->makeCurrent(mUnseenSurface);
}

bool GraphicsOutput::render()
{
    QOpenGLFunctions_2_1 *functions = mContext->versionFunctions<QOpenGLFunctions_2_1>();
    // If the functions can't be had, render() returns false, so nothing is swapped.
    if (!functions || !functions->initializeOpenGLFunctions())
        return false;
    GraphicsViewport::loadProjection(functions);
    // What textures left behind when they went without a context goes now.
    GLTextureBin::collect();

    const qint64 time = App::instance()->globalTime();
    // Every viewport's layers are updated to the same time before any viewport renders.
    for (GraphicsViewport *viewport : qAsConst(mViewports))
        viewport->update(time);
    // What the callback draws is not known here: while there is one, every frame shows.
    const bool present = mPaintCallback != nullptr || mWindowDamaged;
    mWindowDamaged = false;
    bool drawn = false;
    for (GraphicsViewport *viewport : qAsConst(mViewports))
        drawn = viewport->render(time, present) || drawn;
    // The callback runs only on frames that drew something, after the composite and the cross,
    // with the unit-square projection that drawComposite() loaded.
    if (drawn && mPaintCallback)
        mPaintCallback(mPaintContext);
    return drawn;
}

void GraphicsOutput::showCursor()
{
    setCursorActive(true);
}

void GraphicsOutput::hideCursor()
{
    setCursorActive(false);
}

void GraphicsOutput::setCursorActive(bool active)
{
    for (GraphicsViewport *viewport : qAsConst(mViewports))
        viewport->setCursorActive(active);
}

bool GraphicsOutput::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Leave:
        // Once the pointer leaves the window, the cross is no longer drawn.
        hideCursor();
        break;
    case QEvent::UpdateRequest:
        // The flag is cleared before rendering, so a renderLater() made during the render posts a
        // new request.
        mUpdatePending = false;
        renderNow();
        return true;
    default:
        break;
    }
    return QWindow::event(event);
}

void GraphicsOutput::exposeEvent(QExposeEvent *)
{
    // Shown again or uncovered, the window needs its pixels, not a new
    // composite: the picture has not changed.
    if (isExposed()) {
        // The damage flag only forces a present; the picture is composed again only if something
        // in it changed.
        mWindowDamaged = true;
        renderNow();
    }
}

void GraphicsOutput::resizeEvent(QResizeEvent *event)
{
    // The viewport takes the window's size, and drawComposite() applies the device pixel ratio to
    // it.
    if (GraphicsViewport *viewport = firstViewport())
        viewport->setRect(0, 0, event->size().width(), event->size().height());
    // Every layer redraws at the new size.
    App::instance()->requestRedraw();
    QWindow::resizeEvent(event);
}

void GraphicsOutput::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Alt+Return or Alt+Enter asks for full screen to be toggled; Escape is passed on as
    // escapeEvent().
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers().testFlag(Qt::AltModifier)) {
        emit fullscreenToggle();
        event->accept();
    } else if (key == Qt::Key_Escape) {
        emit escapeEvent();
        event->accept();
    }
}

void GraphicsOutput::mousePressEvent(QMouseEvent *event)
{
    mouseInput(event);
}

void GraphicsOutput::mouseReleaseEvent(QMouseEvent *event)
{
    mouseInput(event);
}

void GraphicsOutput::mouseMoveEvent(QMouseEvent *event)
{
    mouseInput(event);
}

void GraphicsOutput::mouseInput(QMouseEvent *event)
{
    GraphicsViewport *viewport = firstViewport();
    viewport->setCursorActive(true);
    const QPointF position = event->localPos();
    // The position is turned into a fraction of the window: x 320 in a 640-wide window gives 0.5.
    InputPoint point(viewport, float(position.x() / width()), float(position.y() / height()),
                     event->buttons().testFlag(Qt::LeftButton), event->buttons().testFlag(Qt::RightButton),
                     App::wallClock());
    // A mouse has no pressure, so it always presses fully.
    point.mPressure = 1.0;
    sendInput(point);
    event->accept();
}

void GraphicsOutput::tabletEvent(QTabletEvent *event)
{
    GraphicsViewport *viewport = firstViewport();
    viewport->setCursorActive(true);
    // A pen touching counts as button 1 and the eraser end as button 2; hovering with zero
    // pressure presses neither.
    const bool touching = event->pressure() > 0;
    const bool eraser = event->pointerType() == QTabletEvent::Eraser;
    const QPoint position = event->pos();
    InputPoint point(viewport, float(qreal(position.x()) / width()), float(qreal(position.y()) / height()),
                     touching && !eraser, touching && eraser, qint64(event->timestamp()));
    point.mPressure = event->pressure();
    sendInput(point);
    event->accept();
}

void GraphicsOutput::sendInput(InputPoint point)
{
    const qint64 now = App::wallClock();
    const bool down = point.button1() || point.button2();
    // The press start is taken only when no button was down before, so a drag keeps the time it
    // began.
    if (down && !mPressed)
        mPressStart = now;
    mPressed = down;
    point.mSeconds = now / 1000.0;
    // Both times come from the wall clock here, whatever time the caller gave. For a press at
    // 10000 ms and a sample at 10250 ms, mPressSeconds is 0.25.
    point.mPressSeconds = (now - mPressStart) / 1000.0;
    emit inputEvent(point);
}
