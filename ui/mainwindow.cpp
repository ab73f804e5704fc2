#include "mainwindow.h"

#include "app/app.h"
#include "app/eventframe.h"
#include "app/eventpicture.h"
#include "app/globaltimer.h"
#include "interfaces/interfaceplugin.h"
#include "interfaces/interfacerender.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QCoreApplication::applicationName());
    resize(1024, 640);
    App *app = App::instance();
    app->setMainWindow(this);

    // Plug-ins may register docks, sources and participants during the call.
    app->pluginManager()->initialisePlugins(app);

    mActionFullScreen = new QAction(tr("Full Screen"), this);
    mActionFullScreen->setCheckable(true);
    addAction(mActionFullScreen);

    connect(app->globalTimer(), &GlobalTimer::frameProcess, this, &MainWindow::onGlobalTimer);
    connect(app, &App::contextInitialised, this, &MainWindow::onContextInitialised);
}

MainWindow::~MainWindow()
{
    delete mOutput;
}

QWindow *MainWindow::outputWindow() const
{
    return mOutput;
}

void MainWindow::setLoadFileName(const QString &fileName)
{
    mLoadFileName = fileName;
    // The context may already be up (a nested event loop at start-up): load
    // from the event loop then, as the signal would have done.
    if (App::instance()->openGLInitialised())
        QMetaObject::invokeMethod(this, &MainWindow::onContextInitialised, Qt::QueuedConnection);
}

void MainWindow::onContextInitialised()
{
    if (mLoadFileName.isEmpty())
        return;
    const QString fileName = mLoadFileName;
    mLoadFileName.clear();
    loadPainting(fileName);
}

void MainWindow::loadPainting(const QString &fileName)
{
    qDebug() << QStringLiteral("Loading picture %1").arg(fileName);
}

bool MainWindow::editing() const
{
    return App::instance()->toolEditing();
}

// The flag lives on the application object, where the brushes read it.
void MainWindow::setEditing(bool on)
{
    App::instance()->setToolEditing(on);
}

void MainWindow::outputsOpen()
{
    mOutput = new GraphicsOutput();
    connect(mOutput, &GraphicsOutput::escapeEvent, this, &MainWindow::escapeEvent);
    connect(mOutput, &GraphicsOutput::fullscreenToggle, mActionFullScreen, &QAction::trigger);
    connect(mActionFullScreen, &QAction::toggled, mOutput, &GraphicsOutput::fullScreen);

    // A projector is usually the screen that is not the primary one.
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (int screen = 0; screen < screens.size(); ++screen) {
        if (screens.at(screen) != QGuiApplication::primaryScreen()) {
            mOutput->sendToScreen(screen);
            break;
        }
    }
    mOutput->show();
    App::instance()->startGlobalTimer(-1);
}

void MainWindow::onGlobalTimer(qint64 time)
{
    App *app = App::instance();
    emit app->events()->frame()->frameBegin(time);
    QOpenGLFramebufferObject *composite = nullptr;
    if (mOutput) {
        mOutput->renderNow();
        composite = mOutput->firstViewport()->compositeFramebuffer();
    }
    for (InterfaceRender *render : app->pluginManager()->renderPlugins())
        render->render(time, composite, outputWindow());
    // A forced redraw lasts exactly one tick.
    app->endRedraw();
}

void MainWindow::registerDockWidget(QDockWidget *dock)
{
    mDocks.insert(dock->windowTitle(), dock);
}

// A source is any plug-in object: its signal and slot are reached by name.
void MainWindow::addBrushSource(QObject *source)
{
    connect(source, SIGNAL(selectBrush(InterfaceTexture *)), this, SLOT(selectBrush(InterfaceTexture *)));
    connect(this, SIGNAL(selectedBrush(InterfaceTexture *)), source, SLOT(selectedBrush(InterfaceTexture *)));
}

void MainWindow::addTextureSource(QObject *source)
{
    connect(source, SIGNAL(selectTexture(InterfaceTexture *)), this, SLOT(selectTexture(InterfaceTexture *)));
    connect(this, SIGNAL(selectedTexture(InterfaceTexture *)), source, SLOT(selectedTexture(InterfaceTexture *)));
}

void MainWindow::addPresetInterface(PresetInterface *participant)
{
    mPresetParticipants.append(participant);
}

void MainWindow::addPictureInterface(PictureInterface *participant)
{
    mPictureParticipants.append(participant);
}

QWidget *MainWindow::addTexture(const QString &)
{
    return nullptr;
}

QSharedPointer<InterfaceLayer> MainWindow::findLayer(const QUuid &) const
{
    return QSharedPointer<InterfaceLayer>();
}

void MainWindow::editTool(QSharedPointer<InterfaceLayer>, QSharedPointer<InterfaceTool>)
{
}

void MainWindow::selectBrush(InterfaceTexture *source)
{
    emit selectedBrush(source);
}

void MainWindow::selectTexture(InterfaceTexture *source)
{
    emit selectedTexture(source);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A window closed twice still shuts down once.
    if (!mClosed) {
        mClosed = true;
        App *app = App::instance();
        emit app->events()->picture()->newPicture();
        app->stopGlobalTimer();
        if (mOutput)
            mOutput->close();
        for (InterfacePlugin *plugin : app->pluginManager()->plugins())
            plugin->deinitialise();
    }
    QMainWindow::closeEvent(event);
}
