#include "mainwindow.h"

#include "app/app.h"
#include "app/eventframe.h"
#include "app/eventpicture.h"
#include "interfaces/interfaceplugin.h"
#include "interfaces/interfacerender.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDockWidget>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QCoreApplication::applicationName());
    resize(1024, 640);
    App *app = App::instance();
    app->setMainWindow(this);

    // Plug-ins may register docks, sources and participants during the call.
    for (InterfacePlugin *plugin : app->pluginManager()->plugins())
        plugin->initialise(app);

    connect(app->globalTimer(), SIGNAL(frameProcess(qint64)), this, SLOT(onGlobalTimer(qint64)));
    connect(app, SIGNAL(contextInitialised()), this, SLOT(onContextInitialised()));
}

void MainWindow::setLoadFileName(const QString &fileName)
{
    mLoadFileName = fileName;
    // The context may already be up (a nested event loop at start-up): load
    // from the event loop then, as the signal would have done.
    if (App::instance()->openGLInitialised)
        QMetaObject::invokeMethod(this, "onContextInitialised", Qt::QueuedConnection);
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
    App::instance()->startGlobalTimer(-1);
}


void MainWindow::onGlobalTimer(qint64 time)
{
    emit App::instance()->events()->frame()->frameBegin(time);
    // No composed frame exists until the output viewport does.
    for (InterfaceRender *render : App::instance()->pluginManager()->renderPlugins())
        render->render(time, nullptr, outputWindow());
}

void MainWindow::registerDockWidget(QDockWidget *dock)
{
    mDocks.insert(dock->windowTitle(), dock);
}

void MainWindow::addBrushSource(QObject *source)
{
    connect(source, SIGNAL(selectBrush(InterfaceTexture*)), this, SLOT(selectBrush(InterfaceTexture*)));
    connect(this, SIGNAL(selectedBrush(InterfaceTexture*)), source, SLOT(selectedBrush(InterfaceTexture*)));
}

void MainWindow::addTextureSource(QObject *source)
{
    connect(source, SIGNAL(selectTexture(InterfaceTexture*)), this, SLOT(selectTexture(InterfaceTexture*)));
    connect(this, SIGNAL(selectedTexture(InterfaceTexture*)), source, SLOT(selectedTexture(InterfaceTexture*)));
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

void MainWindow::editTool(QSharedPointer<LayerBase>, QSharedPointer<InterfaceTool>)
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
        for (InterfacePlugin *plugin : app->pluginManager()->plugins())
            plugin->deinitialise();
    }
    QMainWindow::closeEvent(event);
}
