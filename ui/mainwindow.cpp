#include "mainwindow.h"

#include "app/app.h"
#include "app/eventframe.h"
#include "app/eventpicture.h"

#include <QCloseEvent>
#include <QDebug>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QCoreApplication::applicationName());
    resize(1024, 640);
    App *app = App::instance();
    app->setMainWindow(this);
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
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    App *app = App::instance();
    emit app->events()->picture()->newPicture();
    app->stopGlobalTimer();
    QMainWindow::closeEvent(event);
}
