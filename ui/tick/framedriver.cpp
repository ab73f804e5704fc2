#include "framedriver.h"

#include "app/app.h"
#include "app/events/eventframe.h"
#include "app/noticebox.h"
#include "interfaces/interfacerender.h"
#include "panels/layers/layerwidget.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "textures/texture.h"
#include "ui/outputcontrol.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareaviewport.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageWriter>
#include <QStatusBar>

FrameDriver::FrameDriver(OutputControl *output, LayerWidget *layers, WorkArea *workArea, QStatusBar *statusBar,
                         QObject *parent)
    : QObject(parent)
    , mOutput(output)
    , mLayers(layers)
    , mWorkArea(workArea)
    , mStatusBar(statusBar)
{
}

void FrameDriver::tick(qint64 time)
{
    App *app = App::instance();
    mFrameStatistics.tickStarted(App::wallClock());
    app->resetFrameCounters();
    emit app->events()->frame()->frameBegin(time);

    updateTextures(time);
    // No decode step may run while the layers and the output are drawn.
    app->waitForDecodes();
    if (GraphicsViewport *viewport = mOutput->viewport())
        mLayers->syncLayerTree(viewport->rootLayer().dynamicCast<Layer>());
    // A texture the sync brought in may have started decoding.
    app->waitForDecodes();
    app->clearFinishedDecodes();
    // A picture just loaded shows once its media are there.
    mOutput->endHoldWhenReady(App::wallClock());
    if (GraphicsOutput *output = mOutput->output())
        output->renderNow();

    const qint64 now = App::wallClock();
    renderPlugins(time);
    reportStatistics(now);
    mFrameStatistics.accumulate(app->frameTriangles(), app->frameTextureBytes());
    takePendingScreenshot();
    // A forced redraw lasts exactly one tick.
    app->endRedraw();
    refreshWorkArea();
    // What this tick's drawing left wrong is told in the log, with this place.
    app->checkOpenGLErrors(QStringLiteral(__FILE__), __LINE__);
}

void FrameDriver::updateTextures(qint64 time)
{
    App *app = App::instance();
    // A copy: an update may add or remove textures.
    const QList<Texture *> textures = app->updatingTextures();
    const bool async = app->asyncTextures();
    for (int index : mTextureBatch.next(textures.size(), app->batchTextures()))
        textures.at(index)->update(time, async);
}

void FrameDriver::renderPlugins(qint64 time)
{
    GraphicsViewport *viewport = mOutput->viewport();
    QOpenGLFramebufferObject *composite = viewport ? viewport->compositeFramebuffer() : nullptr;
    for (InterfaceRender *render : App::instance()->pluginManager()->renderPlugins())
        render->render(time, composite, mOutput->output());
}

void FrameDriver::reportStatistics(qint64 now)
{
    const QString line = mFrameStatistics.report(now);
    if (line.isEmpty())
        return;
    if (!mOutput->noticeShowing(now))
        mStatusBar->showMessage(line);
    for (const StatisticEntry &entry : App::instance()->takeStatistics())
        qDebug() << QStringLiteral("%1: %2 %3").arg(entry.name).arg(entry.count).arg(entry.sum);
}

void FrameDriver::requestScreenshot(const QString &fileName)
{
    mScreenshotPath = fileName;
    // The next tick composes the picture for it, changed or not.
    if (GraphicsOutput *output = mOutput->output())
        output->requestFrame();
}

void FrameDriver::takePendingScreenshot()
{
    if (mScreenshotPath.isEmpty())
        return;
    const QString path = mScreenshotPath;
    mScreenshotPath.clear();
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    GraphicsOutput *output = mOutput->output();
    if (!output) {
        tellScreenshotFailure(tr("Couldn't save the screenshot %1: there is no output window").arg(path));
    } else if (!QImageWriter::supportedImageFormats().contains(suffix)) {
        tellScreenshotFailure(tr("Couldn't save the screenshot %1: the file name has no image extension").arg(path));
    } else {
        // The picture is read here; the file service writes it, so that a
        // folder on a drive that stopped answering holds up no tick.
        output->saveImage(path, this, [this, path](const QString &reason) {
            if (reason.isEmpty())
                mOutput->showNotice(tr("Screenshot saved as %1").arg(path));
            else
                tellScreenshotFailure(tr("Couldn't save the screenshot %1: %2").arg(path, reason));
        });
    }
}

void FrameDriver::tellScreenshotFailure(const QString &problem)
{
    qWarning().noquote() << problem;
    mOutput->showNotice(problem);
    NoticeBox::warn(mStatusBar->window(), tr("Save Image"), problem);
}

void FrameDriver::refreshWorkArea()
{
    GraphicsViewport *viewport = mOutput->viewport();
    if (!viewport || !mWorkArea->isVisible())
        return;
    bool changed = viewport->toolDecorationChanged();
    // The OpenGL display shows the picture too: it follows each new
    // composite, a brush preview (which may move) every tick, and in mapping
    // the brush's textures while any texture plays.
    if (mWorkArea->displayGL()) {
        const WorkAreaViewport *view = mWorkArea->viewport();
        changed = changed || viewport->compositions() != mWorkAreaCompositions || (view && view->hasPaintCallback())
            || (mWorkArea->editMode() == EditMode::Mapping && !App::instance()->updatingTextures().isEmpty());
        mWorkAreaCompositions = viewport->compositions();
    }
    if (!changed)
        return;
    mWorkArea->updateDisplay();
    viewport->setToolDecorationChanged(false);
}
