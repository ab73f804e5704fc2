#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "app/app.h"
#include "app/eventframe.h"
#include "app/eventlayer.h"
#include "app/eventpicture.h"
#include "app/webaddress.h"
#include "interfaces/interfacelayer.h"
#include "interfaces/interfaceplugin.h"
#include "interfaces/interfacerender.h"
#include "interfaces/interfacetexture.h"
#include "panels/colourcalculator.h"
#include "panels/latestnewsform.h"
#include "panels/layerwidget.h"
#include "panels/mappingwidget.h"
#include "panels/preferences.h"
#include "panels/startupdialog.h"
#include "panels/strokewidget.h"
#include "panels/wizardstart.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/commandcolourchoose.h"
#include "picture/tools/commandduplicate.h"
#include "picture/tools/commandtoolcancel.h"
#include "picture/tools/commandtoolcreate.h"
#include "picture/tools/commandtooldelete.h"
#include "picture/tools/commandtoolend.h"
#include "picture/tools/commandtoolmeshgrid.h"
#include "picture/tools/commandtoolmove.h"
#include "picture/tools/toolbezier.h"
#include "picture/tools/toolbrush.h"
#include "picture/tools/toolfsq.h"
#include "picture/tools/toolline.h"
#include "picture/tools/toolmesh.h"
#include "picture/tools/toolpolygon.h"
#include "picture/tools/toolquad.h"
#include "picture/tools/tooltristrip.h"
#include "textures/texture.h"
#include "ui/brushpreview.h"
#include "ui/picturedocument.h"
#include "ui/workarea.h"
#include "ui/workareaviewport.h"

#include <QAbstractSlider>
#include <QActionGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>

namespace {

const char *const SettingsGroup = "MainWindow";
const int StateVersion = 0;
const quint32 MainPresetVersion = 100;
// How long a notice in the status bar holds off the statistics line.
const qint64 NoticeMs = 5000;

// A stored tool type; a value that names no tool reads as the Brush.
ToolType toolTypeSetting(const QSettings &settings, const QString &key)
{
    const int value = settings.value(key, 0).toInt();
    const bool known = value >= int(ToolType::Brush) && value <= int(ToolType::Edit);
    return known ? ToolType(value) : ToolType::Brush;
}

QString colourStyleSheet(const QColor &colour)
{
    return QStringLiteral("background-color: rgb( %1, %2, %3 );")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue());
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , mUi(new Ui::MainWindow)
{
    App *app = App::instance();
    app->setMainWindow(this);
    mUi->setupUi(this);
    mPicture = new PictureDocument(
        this, &mPictureParticipants, [this] { startPicture(); }, this);
    connect(mPicture, &PictureDocument::pathChanged, this, &MainWindow::updateWindowTitle);
    // The library panels come first, once they exist; then the layers; then the plug-ins.
    addPictureInterface(mUi->mLayerWidget);

    setUpUndo();
    findColourButtons();
    setUpLineWidthBox();
    setUpSetSizeMenu();
    setUpTimerMenu();
    setUpRotationMenu();
    setUpMeshActions();
    updateWindowTitle();

    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    setUpScreenActions();
    connectPanels();
    addStrokeDock();
    // Preset records go in this order: the window's own, then the panels'.
    addPresetInterface(this);
    addPresetInterface(mUi->mMappingWidget);
    addPresetInterface(mStrokeWidget);
    registerFormDocks();
    setUpToolGroup();
    mToolType = toolTypeSetting(settings, QStringLiteral("Tool"));
    mPreviousToolType = toolTypeSetting(settings, QStringLiteral("ToolPrev"));
    updateToolType();
    // Any change of the current layer or of the layer set ends the shape being edited first.
    connect(app->events()->layer(), &EventLayer::layerAboutToChange, this, &MainWindow::escapeEvent);
    mUi->actionLinBez->setChecked(true);
    // The layer panel's opacity slider also sets the brush's alpha.
    if (auto *opacity = findChild<QAbstractSlider *>(QStringLiteral("mOpacity")))
        connect(opacity, &QAbstractSlider::valueChanged, this, &MainWindow::opacityChanged);

    initialisePlugins();
    buildWindowMenu();
    restoreState(settings.value(QStringLiteral("State")).toByteArray(), StateVersion);
    restoreGeometry(settings.value(QStringLiteral("Geometry")).toByteArray());
    if (mUi->menuPlugins->isEmpty()) {
        delete mUi->menuPlugins;
        mUi->menuPlugins = nullptr;
    }
    if (mForegroundColourButton)
        setForegroundButtonColour(mUi->mColourCalculator->colour());
    if (mBackgroundColourButton)
        mBackgroundColourButton->setStyleSheet(colourStyleSheet(app->backgroundColour()));
    if (app->firstRun())
        showFirstRunDocks();
    settings.endGroup();

    {
        // Only shows the option; Alt held now must not store its inverse.
        const QSignalBlocker blocker(mUi->actionShowEditControls);
        mUi->actionShowEditControls->setChecked(app->showEditControls());
    }
    auto *space = new QShortcut(QKeySequence(tr("Space")), this);
    space->setContext(Qt::WindowShortcut);
    connect(space, &QShortcut::activated, this, &MainWindow::editToggle);
    auto *erase = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    erase->setContext(Qt::WindowShortcut);
    connect(erase, &QShortcut::activated, this, &MainWindow::deleteTool);

    connect(app->globalTimer(), &GlobalTimer::frameProcess, this, &MainWindow::onGlobalTimer);
    connect(app, &App::contextInitialised, this, &MainWindow::onContextInitialised);
}

MainWindow::~MainWindow()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    settings.setValue(QStringLiteral("Geometry"), saveGeometry());
    settings.setValue(QStringLiteral("State"), saveState(StateVersion));
    settings.setValue(QStringLiteral("Tool"), int(mToolType));
    settings.setValue(QStringLiteral("ToolPrev"), int(mPreviousToolType));
    settings.endGroup();
    delete mUi;
    // Closed, not deleted, while the program runs: it goes last, with its context.
    delete mOutputOwner;
}

void MainWindow::setUpUndo()
{
    QUndoStack *stack = App::instance()->undoStack();
    mUi->mUndoStack->setStack(stack);
    connect(stack, &QUndoStack::canUndoChanged, this, &MainWindow::onCanUndoChange);
    connect(stack, &QUndoStack::canRedoChanged, this, &MainWindow::onCanRedoChange);
    connect(stack, &QUndoStack::undoTextChanged, this, &MainWindow::onUndoTextChange);
    connect(stack, &QUndoStack::redoTextChanged, this, &MainWindow::onRedoTextChange);
    onCanUndoChange(stack->canUndo());
    onCanRedoChange(stack->canRedo());
    onUndoTextChange(stack->undoText());
    onRedoTextChange(stack->redoText());
}

void MainWindow::findColourButtons()
{
    for (QToolButton *button : findChildren<QToolButton *>()) {
        if (button->actions().contains(mUi->actionForegroundColour))
            mForegroundColourButton = button;
        if (button->actions().contains(mUi->actionBackgroundColour))
            mBackgroundColourButton = button;
    }
}

void MainWindow::setUpLineWidthBox()
{
    mLineWidthBox = new QDoubleSpinBox(this);
    mLineWidthBox->setObjectName(QStringLiteral("mLineWidthBox"));
    mLineWidthBox->setRange(0.5, 50.0);
    mLineWidthBox->setSingleStep(1.0);
    mLineWidthBox->setValue(30.0);
    mLineWidthBox->setEnabled(false);
    connect(mLineWidthBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &MainWindow::lineWidthChanged);
    mUi->mToolBar->addSeparator();
    mUi->mToolBar->addWidget(new QLabel(tr("Line Width:"), this));
    mUi->mToolBar->addWidget(mLineWidthBox);
}

void MainWindow::setUpSetSizeMenu()
{
    static const char *const sizes[] = {"320x240", "640x480", "800x600", "1024x768", nullptr,
                                        "720x480", "720x576", nullptr,   "1280x720", "1920x1080"};
    for (const char *size : sizes) {
        if (!size) {
            mUi->menuSetSize->addSeparator();
            continue;
        }
        QAction *action = mUi->menuSetSize->addAction(QLatin1String(size));
        connect(action, &QAction::triggered, this, &MainWindow::setOutputResolution);
    }
}

void MainWindow::setUpTimerMenu()
{
    // Global time per tick: the wall clock, or a fixed step in ms.
    const QList<QPair<QAction *, qint64>> steps = {
        {mUi->actionReal_Time, 0}, {mUi->action25_FPS, 40}, {mUi->action5_FPS, 200}};
    for (const auto &step : steps) {
        const qint64 stepMs = step.second;
        connect(step.first, &QAction::triggered, this, [stepMs]() {
            App *app = App::instance();
            app->setGlobalTimeStep(stepMs);
            app->startGlobalTimer(-1);
        });
    }
}

QList<QAction *> MainWindow::screenActions() const
{
    return {mUi->actionSendOutputToScreen0, mUi->actionSendOutputToScreen1, mUi->actionSendOutputToScreen2};
}

void MainWindow::setUpScreenActions()
{
    const QList<QAction *> actions = screenActions();
    for (int screen = 0; screen < actions.size(); ++screen)
        connect(actions.at(screen), &QAction::triggered, this, [this, screen]() { sendOutputToScreen(screen); });
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    connect(gui, &QGuiApplication::screenAdded, this, &MainWindow::updateScreenActions);
    connect(gui, &QGuiApplication::screenRemoved, this, &MainWindow::updateScreenActions);
}

void MainWindow::connectPanels()
{
    MappingWidget *mapping = mUi->mMappingWidget;
    connect(mUi->mColourCalculator, &ColourCalculator::colorSelected, this, &MainWindow::colorPicked);
    connect(mapping, &MappingWidget::cycleSpeedChanged, this, &MainWindow::cycleSpeedUpdate);
    connect(mapping, &MappingWidget::cyclePeriodChanged, this, &MainWindow::cyclePeriodUpdate);
    connect(mapping, &MappingWidget::mapModeChanged, this, &MainWindow::mapModeUpdate);
    mBrush.setSpeedX(mapping->cycleSpeed());
    mBrush.setPeriodX(mapping->cyclePeriod());
    mBrush.setTexMapMode1(mapping->texMapMode());
    connect(mapping, &MappingWidget::mappingUpdated, this, &MainWindow::onMappingUpdated);
    connect(mapping, &MappingWidget::previewUpdated, this, &MainWindow::previewUpdate);
}

void MainWindow::addStrokeDock()
{
    auto *dock = new QDockWidget(tr("Stroke"), this);
    dock->setObjectName(QStringLiteral("StrokeDockWidget"));
    mStrokeWidget = new StrokeWidget();
    mStrokeWidget->setObjectName(QStringLiteral("StrokeWidget"));
    dock->setWidget(mStrokeWidget);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    registerDockWidget(dock);
}

void MainWindow::registerFormDocks()
{
    const QList<QDockWidget *> docks = {
        mUi->mBrushDockWidget,   mUi->mColourCalculatorDockWidget, mUi->mGradientDockWidget, mUi->mLayerDockWidget,
        mUi->mMappingDockWidget, mUi->mPresetDockWidget,           mUi->mTextureDockWidget,  mUi->mUndoDockWidget};
    for (QDockWidget *dock : docks)
        registerDockWidget(dock);
}

void MainWindow::setUpToolGroup()
{
    mToolActions = {
        {mUi->actionBrush, ToolType::Brush},   {mUi->actionRoller, ToolType::Roller},
        {mUi->actionQuad, ToolType::Quad},     {mUi->actionPolygon, ToolType::Polygon},
        {mUi->actionLines, ToolType::Lines},   {mUi->actionPath, ToolType::Path},
        {mUi->actionLoop, ToolType::Loop},     {mUi->actionRays, ToolType::Rays},
        {mUi->actionBezier, ToolType::Bezier}, {mUi->actionMesh, ToolType::Mesh},
        {mUi->actionFSQ, ToolType::FSQ},       {mUi->actionEdit, ToolType::Edit},
    };
    mToolGroup = new QActionGroup(this);
    mToolGroup->setExclusive(true);
    for (const auto &entry : qAsConst(mToolActions)) {
        mToolGroup->addAction(entry.first);
        const ToolType type = entry.second;
        // The shape being edited is finished before the tool changes.
        connect(entry.first, &QAction::triggered, this, [this, type]() {
            escapeEvent();
            mToolType = type;
        });
    }
}

void MainWindow::initialisePlugins()
{
    App *app = App::instance();
    app->pluginManager()->initialisePlugins(app);
}

void MainWindow::buildWindowMenu()
{
    // The map is ordered by title, by character code.
    for (QDockWidget *dock : qAsConst(mDocks)) {
        dock->hide();
        dock->setFloating(true);
        mUi->menuWindow->addAction(dock->toggleViewAction());
    }
}

void MainWindow::showFirstRunDocks()
{
    for (QDockWidget *dock : {mUi->mBrushDockWidget, mUi->mTextureDockWidget, mUi->mColourCalculatorDockWidget}) {
        dock->setFloating(false);
        dock->show();
    }
    mUi->actionRoller->trigger();
}

QWindow *MainWindow::outputWindow() const
{
    return mOutputWindow;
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
    mStartPictureLoaded = loadPainting(fileName);
}

bool MainWindow::loadPainting(const QString &fileName)
{
    qDebug() << QStringLiteral("Loading picture %1").arg(fileName);
    const bool loaded = mPicture->loadPainting(fileName);
    if (loaded)
        qInfo().noquote() << QStringLiteral("Picture %1 loaded").arg(fileName);
    else
        qWarning().noquote() << QStringLiteral("Picture %1 not loaded").arg(fileName);
    return loaded;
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

void MainWindow::updateWindowTitle()
{
    const QString path = mPicture->path();
    if (path.isEmpty())
        setWindowTitle(
            QStringLiteral("%1 v%2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
    else
        setWindowTitle(QStringLiteral("[%1]").arg(path));
}

void MainWindow::updateToolType()
{
    if (QAction *checked = mToolGroup->checkedAction())
        checked->setChecked(false);
    for (const auto &entry : qAsConst(mToolActions)) {
        if (entry.second == mToolType)
            entry.first->setChecked(true);
    }
}

void MainWindow::editToggle()
{
    escapeEvent();
    if (mToolType == ToolType::Edit) {
        mToolType = mPreviousToolType;
    } else {
        mPreviousToolType = mToolType;
        mToolType = ToolType::Edit;
    }
    updateToolType();
}

bool MainWindow::startupDialogDue() const
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("StartupDialog"));
    return settings.value(QStringLiteral("LastVersion")).toString() != QCoreApplication::applicationVersion()
        || settings.value(QStringLiteral("AlwaysShow"), true).toBool();
}

void MainWindow::on_actionShowStartupDialog_triggered()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("StartupDialog"));
    StartupDialog dialog(this);
    dialog.setAlwaysShow(settings.value(QStringLiteral("AlwaysShow"), true).toBool());
    dialog.exec();
    settings.setValue(QStringLiteral("LastVersion"), QCoreApplication::applicationVersion());
    settings.setValue(QStringLiteral("AlwaysShow"), dialog.alwaysShow());
}

void MainWindow::on_actionPreferences_triggered()
{
    auto *preferences = new Preferences(this);
    preferences->setAttribute(Qt::WA_DeleteOnClose);
    preferences->setWindowFlag(Qt::Window);
    preferences->setWindowTitle(tr("Options"));
    preferences->show();
}

void MainWindow::on_actionStartUpWizard_triggered()
{
    WizardStart wizard(this);
    wizard.exec();
}

void MainWindow::outputsOpen()
{
    if (startupDialogDue())
        on_actionShowStartupDialog_triggered();
    // Terminated while the dialog was open.
    if (mClosed)
        return;

    mOutputWindow = new GraphicsOutput();
    mOutputOwner = mOutputWindow;
    mOutputViewport = mOutputWindow->firstViewport();
    if (WorkAreaViewport *view = mUi->mWorkArea->viewport()) {
        view->setViewport(mOutputViewport);
        connect(view, &WorkAreaViewport::inputEvent, this, &MainWindow::inputEvent, Qt::UniqueConnection);
    }
    connect(mOutputWindow, &GraphicsOutput::inputEvent, this, &MainWindow::inputEvent);
    connect(mOutputWindow, &GraphicsOutput::escapeEvent, this, &MainWindow::escapeEvent);
    connect(mOutputWindow, &GraphicsOutput::fullscreenToggle, mUi->actionOutputFullScreenToggle, &QAction::trigger);
    // The work area's display can bring OpenGL up, and so read the picture
    // named on the command line, while the start-up dialog is open: the
    // outputs then show that picture instead of starting a new one.
    if (!mStartPictureLoaded) {
        mUi->mLayerWidget->newPainting();
        App::instance()->undoStack()->clear();
    }

    updateScreenActions();
    // A projector is usually the screen that is not the primary one.
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (int screen = 0; screen < screens.size(); ++screen) {
        if (screens.at(screen) != QGuiApplication::primaryScreen()) {
            mOutputWindow->sendToScreen(screen);
            break;
        }
    }
    mOutputWindow->show();
    App::instance()->startGlobalTimer(-1);
    // Fetches the news and shows itself when there is a new story; it goes with the window.
    new LatestNewsForm(this);
}

void MainWindow::outputClose()
{
    if (!mOutputWindow)
        return;
    // No tick may reach a forgotten output.
    App::instance()->stopGlobalTimer();
    mOutputWindow->close();
    mOutputWindow = nullptr;
    mOutputViewport = nullptr;
}

void MainWindow::onGlobalTimer(qint64 time)
{
    App *app = App::instance();
    mFrameStatistics.tickStarted(App::wallClock());
    app->resetFrameCounters();
    emit app->events()->frame()->frameBegin(time);

    updateTextures(time);
    // No decode step may run while the layers and the output are drawn.
    app->waitForDecodes();
    if (mOutputViewport)
        mUi->mLayerWidget->syncLayerTree(mOutputViewport->rootLayer().dynamicCast<Layer>());
    app->clearFinishedDecodes();
    if (mOutputWindow)
        mOutputWindow->renderNow();

    const qint64 now = App::wallClock();
    renderPlugins(time);
    reportStatistics(now);
    mFrameStatistics.accumulate(app->frameTriangles(), app->frameTextureBytes());
    takePendingScreenshot();
    // A forced redraw lasts exactly one tick.
    app->endRedraw();
    refreshWorkArea();
}

void MainWindow::updateTextures(qint64 time)
{
    App *app = App::instance();
    // A copy: an update may add or remove textures.
    const QList<Texture *> textures = app->updatingTextures();
    const bool async = app->asyncTextures();
    for (int index : mTextureBatch.next(textures.size(), app->batchTextures()))
        textures.at(index)->update(time, async);
}

void MainWindow::renderPlugins(qint64 time)
{
    QOpenGLFramebufferObject *composite = mOutputViewport ? mOutputViewport->compositeFramebuffer() : nullptr;
    for (InterfaceRender *render : App::instance()->pluginManager()->renderPlugins())
        render->render(time, composite, mOutputWindow);
}

void MainWindow::reportStatistics(qint64 now)
{
    const QString line = mFrameStatistics.report(now);
    if (line.isEmpty())
        return;
    if (now >= mNoticeUntil)
        mUi->mStatusBar->showMessage(line);
    for (const StatisticEntry &entry : App::instance()->takeStatistics())
        qDebug() << QStringLiteral("%1: %2 %3").arg(entry.name).arg(entry.count).arg(entry.sum);
}

void MainWindow::takePendingScreenshot()
{
    if (mScreenshotPath.isEmpty())
        return;
    const QString path = mScreenshotPath;
    mScreenshotPath.clear();
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    QString problem;
    if (!mOutputWindow)
        problem = tr("Couldn't save the screenshot %1: there is no output window").arg(path);
    else if (!QImageWriter::supportedImageFormats().contains(suffix))
        problem = tr("Couldn't save the screenshot %1: the file name has no image extension").arg(path);
    else if (!mOutputWindow->saveImage(path))
        problem = tr("Couldn't save the screenshot %1").arg(path);
    if (problem.isEmpty()) {
        showNotice(tr("Screenshot saved as %1").arg(path));
        return;
    }
    qWarning().noquote() << problem;
    showNotice(problem);
}

void MainWindow::showNotice(const QString &text)
{
    mUi->mStatusBar->showMessage(text, int(NoticeMs));
    mNoticeUntil = App::wallClock() + NoticeMs;
}

void MainWindow::refreshWorkArea()
{
    if (!mOutputViewport || !mUi->mWorkArea->isVisible())
        return;
    bool changed = mOutputViewport->toolDecorationChanged();
    // The OpenGL display shows the picture too: it follows each new
    // composite, a brush preview (which may move) every tick, and in mapping
    // the brush's textures while any texture plays.
    if (mUi->mWorkArea->displayGL()) {
        const WorkAreaViewport *view = mUi->mWorkArea->viewport();
        changed = changed || mOutputViewport->compositions() != mWorkAreaCompositions
            || (view && view->hasPaintCallback())
            || (mUi->mWorkArea->editMode() == EditMode::Mapping && !App::instance()->updatingTextures().isEmpty());
        mWorkAreaCompositions = mOutputViewport->compositions();
    }
    if (!changed)
        return;
    mUi->mWorkArea->updateDisplay();
    mOutputViewport->setToolDecorationChanged(false);
}

void MainWindow::showColour(const QColor &colour)
{
    mUi->mColourCalculator->setColour(colour);
}

void MainWindow::markToolDecoration()
{
    if (mOutputViewport)
        mOutputViewport->setToolDecorationChanged();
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
    mUi->mPresetWidget->addPresetInterface(participant);
}

const QList<PresetInterface *> &MainWindow::presetParticipants() const
{
    return mUi->mPresetWidget->participants();
}

void MainWindow::presetSave(QDataStream *stream)
{
    *stream << id() << quint32(MainPresetVersion) << mBrush.colour1();
}

void MainWindow::presetLoad(QDataStream *stream)
{
    // Any version: the record has not changed since its first.
    quint32 version = 0;
    QColor colour;
    *stream >> version >> colour;
    if (stream->status() != QDataStream::Ok)
        return;
    if (!colour.isValid()) {
        qWarning() << "The preset's colour is not valid; the brush keeps its own";
        return;
    }
    // An undoable colour choice, as the colour panel's.
    colorPicked(colour);
}

void MainWindow::addPictureInterface(PictureInterface *participant)
{
    mPictureParticipants.append(participant);
}

QWidget *MainWindow::addTexture(const QString &)
{
    return nullptr;
}

QSharedPointer<InterfaceLayer> MainWindow::findLayer(const QUuid &uuid) const
{
    return mUi->mLayerWidget->findLayer(uuid);
}

void MainWindow::selectBrush(InterfaceTexture *source)
{
    mBrush.setTexture0(source ? source->texture() : QSharedPointer<Texture>());
    mUi->actionClearBrush->setEnabled(source);
    emit selectedBrush(source);
}

void MainWindow::selectTexture(InterfaceTexture *source)
{
    mBrush.setTexture1(source ? source->texture() : QSharedPointer<Texture>());
    mUi->actionClearTexture->setEnabled(source);
    emit selectedTexture(source);
}

void MainWindow::on_actionClearBrush_triggered()
{
    selectBrush(nullptr);
}

void MainWindow::on_actionClearTexture_triggered()
{
    selectTexture(nullptr);
}

void MainWindow::newImage()
{
    App *app = App::instance();
    if (!app->undoStack()->isClean()) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, tr("Unsaved Changes"), tr("You have unsaved changes, are you sure you want to start a new painting?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    startPicture();
}

void MainWindow::startPicture()
{
    App *app = App::instance();
    app->requestRedraw();
    if (mOutputWindow)
        mOutputWindow->clear();
    mUi->mLayerWidget->newPainting();
    app->undoStack()->clear();
    // The title follows the cleared path.
    mPicture->clearPath();
    mScreenshotPath.clear();
    emit app->events()->picture()->newPicture();
}

void MainWindow::on_actionSavePainting_triggered()
{
    mPicture->save();
}

void MainWindow::on_actionSavePaintingAs_triggered()
{
    mPicture->saveAs();
}

void MainWindow::on_actionLoadPainting_triggered()
{
    mPicture->open();
}

void MainWindow::saveImage()
{
    QSettings settings;
    const QString folder = settings.value(QStringLiteral("ImageSaveDir")).toString();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd.hh-mm-ss"));
    const QString suggestion = QDir(folder).filePath(QStringLiteral("Quenwick.%1.png").arg(stamp));
    const QString fileName =
        QFileDialog::getSaveFileName(this, tr("Save Image..."), suggestion, tr("Image Files (*.png *.jpg *.bmp)"));
    if (fileName.isEmpty())
        return;
    requestScreenshot(fileName);
    settings.setValue(QStringLiteral("ImageSaveDir"), QFileInfo(fileName).absolutePath());
}

void MainWindow::requestScreenshot(const QString &fileName)
{
    mScreenshotPath = fileName;
    // The next tick composes the picture for it, changed or not.
    if (mOutputWindow)
        mOutputWindow->requestFrame();
}

void MainWindow::setOutputResolution()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action || !mOutputWindow)
        return;
    const QStringList parts = action->text().split(QLatin1Char('x'));
    if (parts.size() != 2)
        return;
    bool widthOk = false;
    bool heightOk = false;
    const int width = parts.first().toInt(&widthOk);
    const int height = parts.last().toInt(&heightOk);
    if (!widthOk || !heightOk)
        return;
    mOutputWindow->show();
    mOutputWindow->resize(width, height);
}

void MainWindow::sendOutputToScreen(int screen)
{
    if (mOutputWindow)
        mOutputWindow->sendToScreen(screen);
}

void MainWindow::updateScreenActions()
{
    const int count = QGuiApplication::screens().size();
    const QList<QAction *> actions = screenActions();
    for (int screen = 0; screen < actions.size(); ++screen)
        actions.at(screen)->setEnabled(screen < count);
}

void MainWindow::on_actionOutputFullScreenToggle_triggered(bool on)
{
    if (mOutputWindow)
        mOutputWindow->fullScreen(on);
}

void MainWindow::on_actionKeep_output_on_top_triggered(bool on)
{
    if (mOutputWindow)
        mOutputWindow->setFlag(Qt::WindowStaysOnTopHint, on);
}

void MainWindow::on_actionForegroundColour_triggered()
{
    const QColor colour = QColorDialog::getColor(mBrush.colour1(), this, QString());
    if (colour.isValid())
        colorPicked(colour);
}

void MainWindow::on_actionBackgroundColour_triggered()
{
    const QColor colour = QColorDialog::getColor(mBrush.colour1(), this, QString());
    if (!colour.isValid())
        return;
    App *app = App::instance();
    if (mOutputWindow)
        mOutputWindow->setBackgroundColour(colour);
    else
        app->setBackgroundColour(colour);
    if (mBackgroundColourButton)
        mBackgroundColourButton->setStyleSheet(colourStyleSheet(colour));
    app->requestRedraw();
}

void MainWindow::applyMapping()
{
    const MappingWidget *mapping = mUi->mMappingWidget;
    if (const QSharedPointer<Texture> texture = mBrush.texture1())
        mBrush.setTexMat1(QMatrix4x4(mapping->transform(texture->textureSize())));
    // Panel index 0 Repeat, 1 Clamp, 2 Mirror.
    const GLenum wrapModes[] = {GL_REPEAT, GL_CLAMP, GL_MIRRORED_REPEAT};
    if (mapping->wrapX() >= 0 && mapping->wrapX() < 3)
        mBrush.setWrapX(wrapModes[mapping->wrapX()]);
    if (mapping->wrapY() >= 0 && mapping->wrapY() < 3)
        mBrush.setWrapY(wrapModes[mapping->wrapY()]);
}

void MainWindow::prepareBrush()
{
    mBrush.setStartTime(App::instance()->globalTime());
    mBrush.updateDataTime();
    applyMapping();
}

void MainWindow::previewUpdate(bool on)
{
    WorkAreaViewport *view = mUi->mWorkArea->viewport();
    if (on) {
        if (view)
            view->setPaintCallback(&MainWindow::paintBrushPreview, this);
    } else {
        if (view)
            view->setPaintCallback(nullptr, nullptr);
        if (mOutputWindow)
            mOutputWindow->setPaintCallback(nullptr, nullptr);
    }
    mUi->mWorkArea->updateDisplay();
}

void MainWindow::paintBrushPreview(void *window)
{
    auto *self = static_cast<MainWindow *>(window);
    self->drawBrushPreview(self->mOutputViewport);
}

void MainWindow::drawBrushPreview(GraphicsViewport *viewport)
{
    prepareBrush();
    BrushPreview::draw(mBrush, viewport);
}

void MainWindow::onMappingUpdated()
{
    applyMapping();
    redrawCurrentTool();
}

void MainWindow::cycleSpeedUpdate(double speed)
{
    mBrush.setSpeedX(speed);
}

void MainWindow::cyclePeriodUpdate(double period)
{
    mBrush.setPeriodX(period);
    redrawCurrentTool();
}

void MainWindow::mapModeUpdate(TexMapMode mode)
{
    mBrush.setTexMapMode1(mode);
    redrawCurrentTool();
}

void MainWindow::redrawCurrentTool()
{
    if (!mOutputViewport)
        return;
    if (const QSharedPointer<Tool> shape = WorkAreaViewport::currentLayerShape())
        shape->redraw(mOutputViewport->rect().size());
}

void MainWindow::setForegroundButtonColour(const QColor &colour)
{
    if (mForegroundColourButton)
        mForegroundColourButton->setStyleSheet(colourStyleSheet(colour));
}

void MainWindow::on_actionOpenDataFolder_triggered()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(App::instance()->dataDir().absolutePath()));
}

void MainWindow::on_actionAbout_Qt_triggered()
{
    QMessageBox::aboutQt(this, tr("About Qt"));
}

void MainWindow::on_actionUndo_triggered()
{
    App::instance()->undoStack()->undo();
}

void MainWindow::on_actionRedo_triggered()
{
    App::instance()->undoStack()->redo();
}

void MainWindow::onCanUndoChange(bool canUndo)
{
    mUi->actionUndo->setEnabled(canUndo);
}

void MainWindow::onCanRedoChange(bool canRedo)
{
    mUi->actionRedo->setEnabled(canRedo);
}

void MainWindow::onUndoTextChange(const QString &text)
{
    mUi->actionUndo->setText(text.isEmpty() ? tr("Can't Undo") : tr("Undo %1").arg(text));
}

void MainWindow::onRedoTextChange(const QString &text)
{
    mUi->actionRedo->setText(text.isEmpty() ? tr("Can't Redo") : tr("Redo %1").arg(text));
}

void MainWindow::on_actionMesh_toggled(bool on)
{
    for (QAction *action :
         {mUi->actionMeshDivideX, mUi->actionMeshDivideY, mUi->actionMeshMultiplyX, mUi->actionMeshMultiplyY})
        action->setEnabled(on);
}

void MainWindow::on_actionShowEditControls_toggled(bool on)
{
    App::instance()->setShowEditControls(on);
}

void MainWindow::terminate()
{
    mTerminating = true;
    // Innermost first; each caller sees its dialog cancelled.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;
    }
    // Inside a close already under way (its question just dismissed) this
    // does nothing, and that close goes on without asking.
    close();
}

bool MainWindow::confirmQuit()
{
    if (!mTerminating) {
        const bool goOn = mPicture->confirmDiscard(tr("You have unsaved changes, are you sure you want to quit?"));
        // A termination while the question was open goes on without its answer.
        if (!mTerminating)
            return goOn;
    }
    if (!App::instance()->undoStack()->isClean())
        qInfo() << "Unsaved changes discarded";
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A window closed twice still shuts down once.
    if (mClosed) {
        event->accept();
        return;
    }
    const bool onTop = mOutputWindow && mOutputWindow->flags().testFlag(Qt::WindowStaysOnTopHint);
    on_actionKeep_output_on_top_triggered(false);
    if (!confirmQuit()) {
        event->ignore();
        on_actionKeep_output_on_top_triggered(onTop);
        return;
    }
    mClosed = true;

    App *app = App::instance();
    mUi->mLayerWidget->clear();
    app->undoStack()->clear();
    emit app->events()->picture()->newPicture();
    app->stopGlobalTimer();
    outputClose();
    for (InterfacePlugin *plugin : app->pluginManager()->plugins())
        plugin->deinitialise();
    event->accept();
}

QSharedPointer<LayerBase> MainWindow::modeLayer(bool inMapping) const
{
    App *app = App::instance();
    QSharedPointer<InterfaceLayer> layer;
    switch (mUi->mWorkArea->editMode()) {
    case EditMode::Editor:
        layer = app->currentLayer();
        break;
    case EditMode::Mapping:
        if (inMapping)
            layer = app->currentLayer();
        break;
    case EditMode::Masking:
        layer = app->selectedLayerMask();
        break;
    }
    return qSharedPointerDynamicCast<LayerBase>(layer);
}

QSharedPointer<Tool> MainWindow::currentShape(const QSharedPointer<LayerBase> &layer)
{
    if (!layer || !layer->hasCurrentTool())
        return QSharedPointer<Tool>();
    return qSharedPointerDynamicCast<Tool>(layer->currentTool());
}

void MainWindow::inputEvent(InputPoint sample)
{
    if (!mOutputViewport) {
        mLastInput = sample;
        return;
    }
    const bool press1 = sample.button1() && !mLastInput.button1();
    const bool press2 = sample.button2() && !mLastInput.button2();
    const bool release1 = !sample.button1() && mLastInput.button1();
    App *app = App::instance();
    if (press1 || press2)
        app->beginPress();

    // Mapping mode edits mapping points in the work area itself.
    const QSharedPointer<LayerBase> layer = modeLayer(false);
    if (!layer)
        return;
    sample.mLayer = layer;
    // The output's cross follows the pointer, and so do the work area's handles.
    mOutputViewport->setCursorPosition(sample.mPosition);
    mOutputViewport->setToolDecorationChanged();

    const QSharedPointer<Tool> target = sampleTarget(layer, sample);
    if (target != app->selectedShape()) {
        app->setSelectedShape(target);
        updateLineWidthBox(target);
    }
    if (!dragTool(sample, press1, target))
        editWithSample(layer, sample, press1, release1, target);

    if (mLastInput.button1() && !sample.button1())
        layer->setUpdate(true);
    mLastInput = sample;
}

QSharedPointer<Tool> MainWindow::sampleTarget(const QSharedPointer<LayerBase> &layer, const InputPoint &sample) const
{
    if (editing()) {
        if (const QSharedPointer<Tool> shape = currentShape(layer))
            return shape;
    }
    // Only while the pointer is over the picture.
    if (!mOutputViewport->cursorActive())
        return QSharedPointer<Tool>();
    if (const QSharedPointer<Tool> dragged = mDraggedTool.toStrongRef())
        return dragged;
    return WorkAreaViewport::toolAt(layer, sample.mPosition, true);
}

bool MainWindow::dragTool(const InputPoint &sample, bool press1, const QSharedPointer<Tool> &target)
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (press1 && modifiers.testFlag(Qt::ShiftModifier))
        mDraggedTool = target;
    else if (!sample.button1())
        mDraggedTool.clear();

    const QSharedPointer<Tool> dragged = mDraggedTool.toStrongRef();
    if (!sample.button1() || !dragged)
        return false;
    QPointF delta = sample.mPosition - mLastInput.mPosition;
    if (!press1 && !delta.isNull()) {
        // Ctrl moves finely.
        if (modifiers.testFlag(Qt::ControlModifier))
            delta *= 0.1;
        App::instance()->undoStack()->push(new CommandToolMove(dragged, delta));
    }
    return true;
}

// The three cases are taken in order, each seeing the editing state the one
// before left: a press that finds the edited shape gone starts a new one.
void MainWindow::editWithSample(const QSharedPointer<LayerBase> &layer, const InputPoint &sample, bool press1,
                                bool release1, const QSharedPointer<Tool> &target)
{
    if (editing()) {
        const QSharedPointer<Tool> shape = currentShape(layer);
        setEditing(shape && shape->inputEvent(sample, mLastInput));
        if (shape)
            layer->setUpdate(true);
        if (!editing())
            setDoneCancelEnabled(false, false);
    }
    if (!editing() && release1 && mToolType == ToolType::Edit) {
        // Signed: a clock that went back is no double click.
        const qint64 sinceRelease = sample.mTime - mLastReleaseTime;
        if (target && sinceRelease < qint64(QApplication::doubleClickInterval())) {
            App::instance()->editTool(layer, target);
            App::instance()->setSelectedShape(QSharedPointer<InterfaceTool>());
        }
        mLastReleaseTime = sample.mTime;
    }
    if (!editing() && press1 && mToolType != ToolType::Edit)
        startShape(layer, sample);
}

void MainWindow::startShape(const QSharedPointer<LayerBase> &layer, const InputPoint &sample)
{
    prepareBrush();
    mBrush.setColor1(mUi->mColourCalculator->colour());
    mBrush.setOriginInput(sample.mPosition);
    mUi->mMappingWidget->prepareForTool(mToolType);
    // Strokes end with the release: there is nothing to finish or cancel.
    const bool stroke = mToolType == ToolType::Brush || mToolType == ToolType::Roller;
    setDoneCancelEnabled(!stroke, !stroke);
    App::instance()->undoStack()->push(creationCommand(layer));
    const QSharedPointer<Tool> shape = currentShape(layer);
    setEditing(shape && shape->inputEvent(sample, mLastInput));
    layer->setUpdate(true);
    updateLineWidthBox(shape);
}

QUndoCommand *MainWindow::creationCommand(const QSharedPointer<LayerBase> &layer) const
{
    switch (mToolType) {
    case ToolType::Brush:
        return new CommandToolBrushDraw(layer, mBrush, mStrokeWidget->strokeSettings());
    case ToolType::Roller:
        return new CommandToolTriStripDraw(layer, mBrush, mStrokeWidget->strokeSettings());
    case ToolType::Quad:
        return new CommandToolQuadDraw(layer, mBrush);
    case ToolType::Polygon:
        return new CommandToolPolygonStart(layer, mBrush);
    case ToolType::Pixels:
    case ToolType::Lines:
    case ToolType::Path:
    case ToolType::Loop:
    case ToolType::Rays:
        return new CommandToolLineStart(layer, mBrush, ToolLine::LineType(int(mToolType) - int(ToolType::Pixels)),
                                        mLineWidthBox->value());
    case ToolType::Bezier:
        return new CommandToolBezierStart(layer, mBrush);
    case ToolType::Mesh:
        return new CommandToolMeshStart(layer, mBrush);
    case ToolType::FSQ:
    case ToolType::Edit:
        break;
    }
    return new CommandToolFSQ(layer, mBrush);
}

void MainWindow::setDoneCancelEnabled(bool done, bool cancel)
{
    mUi->actionToolDone->setEnabled(done);
    mUi->actionToolCancel->setEnabled(cancel);
}

void MainWindow::updateLineWidthBox(const QSharedPointer<Tool> &shape)
{
    const auto *line = qobject_cast<ToolLine *>(shape.data());
    mLineWidthBox->setEnabled(line);
    if (!line)
        return;
    // Showing a shape's width changes no shape.
    const QSignalBlocker blocker(mLineWidthBox);
    mLineWidthBox->setValue(line->lineWidth());
}

void MainWindow::lineWidthChanged(double width)
{
    if (auto *line = qobject_cast<ToolLine *>(currentShape(modeLayer(true)).data()))
        line->setLineWidth(width);
}

void MainWindow::escapeEvent()
{
    if (!editing())
        return;
    const QSharedPointer<LayerBase> layer = modeLayer(true);
    if (currentShape(layer))
        App::instance()->undoStack()->push(new CommandToolEnd(this, layer));
}

void MainWindow::escapeEvent2()
{
    const QSharedPointer<LayerBase> layer = modeLayer(true);
    const QSharedPointer<Tool> shape = currentShape(layer);
    if (!shape)
        return;
    shape->finishEditing();
    layer->setUpdate(true);
    markToolDecoration();
    // The finished shape keeps the record; the brush goes on with a copy.
    mBrush.detach();
    setEditing(false);
    setDoneCancelEnabled(false, false);
    mLineWidthBox->setEnabled(false);
}

void MainWindow::on_actionToolDone_triggered()
{
    setDoneCancelEnabled(false, false);
    escapeEvent();
}

void MainWindow::on_actionToolCancel_triggered()
{
    setDoneCancelEnabled(false, false);
    if (!editing())
        return;
    const QSharedPointer<LayerBase> layer = modeLayer(true);
    if (!currentShape(layer))
        return;
    App::instance()->undoStack()->push(new CommandToolCancel(this, layer));
    App::instance()->setSelectedShape(QSharedPointer<InterfaceTool>());
    layer->setUpdate(true);
    mUi->mWorkArea->updateDisplay();
    setEditing(false);
}

void MainWindow::resumeCancelledEditing()
{
    setEditing(true);
    setDoneCancelEnabled(true, true);
    mUi->mWorkArea->updateDisplay();
}

void MainWindow::deleteTool()
{
    if (editing()) {
        on_actionToolCancel_triggered();
        return;
    }
    App *app = App::instance();
    const QSharedPointer<LayerBase> layer = modeLayer(false);
    const QSharedPointer<Tool> shape = app->selectedShape();
    if (!layer || !shape)
        return;
    app->undoStack()->push(new CommandToolDelete(layer, shape));
    // A shape off the picture shows no outline.
    app->setSelectedShape(QSharedPointer<InterfaceTool>());
}

void MainWindow::editTool(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> shape)
{
    auto *base = dynamic_cast<LayerBase *>(layer.data());
    if (!base || !shape)
        return;
    App *app = App::instance();
    if (qSharedPointerDynamicCast<Layer>(layer))
        app->setCurrentLayer(layer);
    else
        app->setSelectedLayerMask(layer);
    // The panels now edit the shape's own brush.
    mBrush.setBrushData(shape->brush());
    base->editTool(shape);
    setEditing(true);
    setDoneCancelEnabled(true, false);
    mUi->mWorkArea->updateDisplay();
}

void MainWindow::enterEvent(QEvent *event)
{
    if (mOutputViewport)
        mOutputViewport->setCursorActive(false);
    QMainWindow::enterEvent(event);
}

void MainWindow::colorPicked(const QColor &colour)
{
    App::instance()->undoStack()->push(new CommandColourChoose(this, colour));
    mBrush.setColor1(colour);
    setForegroundButtonColour(colour);
}

void MainWindow::oscInput(const QString &, const QVariantList &values)
{
    if (values.size() != 2 || !mOutputViewport)
        return;
    mOutputViewport->setCursorActive(true);
    const qint64 now = App::wallClock();
    InputPoint sample(mOutputViewport, values.at(0).toFloat(), values.at(1).toFloat(), mRemoteButton, false, now);
    const bool down = sample.button1() || sample.button2();
    if (down && !mRemoteButtonWasDown)
        mRemotePressTime = now;
    mRemoteButtonWasDown = down;
    sample.mSeconds = now / 1000.0;
    sample.mPressSeconds = (now - mRemotePressTime) / 1000.0;
    sample.mPressure = 1.0;
    inputEvent(sample);
}

void MainWindow::oscButtonLeft(const QString &, const QVariantList &values)
{
    if (values.size() == 1)
        mRemoteButton = values.at(0).toFloat() > 0;
}

void MainWindow::setUpMeshActions()
{
    const QList<QPair<QAction *, CommandToolMeshGrid::Change>> changes = {
        {mUi->actionMeshDivideX, CommandToolMeshGrid::SubdivideX},
        {mUi->actionMeshDivideY, CommandToolMeshGrid::SubdivideY},
        {mUi->actionMeshMultiplyX, CommandToolMeshGrid::UnSubDivideX},
        {mUi->actionMeshMultiplyY, CommandToolMeshGrid::UnSubDivideY}};
    for (const auto &entry : changes) {
        const CommandToolMeshGrid::Change change = entry.second;
        connect(entry.first, &QAction::triggered, this, [this, change]() { changeMesh(change); });
    }
}

// The current layer's mesh in every mode of the work area.
void MainWindow::changeMesh(CommandToolMeshGrid::Change change)
{
    const QSharedPointer<ToolMesh> mesh = qSharedPointerDynamicCast<ToolMesh>(WorkAreaViewport::currentLayerShape());
    if (!mesh)
        return;
    QUndoCommand *command = nullptr;
    if (change == CommandToolMeshGrid::SubdivideX || change == CommandToolMeshGrid::SubdivideY)
        command =
            new CommandToolMeshGrid(change, mesh, mUi->actionLinBez->isChecked() ? ToolMesh::Cubic : ToolMesh::Linear);
    else
        command = new CommandToolMeshGrid(change, mesh);
    App::instance()->undoStack()->push(command);
}

void MainWindow::setUpRotationMenu()
{
    const QList<QPair<QAction *, int>> rotations = {{mUi->actionNo_Rotation, 0},
                                                    {mUi->actionRotate_90_degrees, 90},
                                                    {mUi->actionRotate_180_degrees, 180},
                                                    {mUi->actionRotate_270_degrees, 270}};
    for (const auto &rotation : rotations) {
        const int degrees = rotation.second;
        connect(rotation.first, &QAction::triggered, mUi->mWorkArea,
                [this, degrees]() { mUi->mWorkArea->setRotation(degrees); });
    }
}

void MainWindow::on_actionDuplicate_triggered()
{
    App *app = App::instance();
    const QSharedPointer<InterfaceLayer> layer = app->currentLayer();
    const QSharedPointer<Tool> shape = app->selectedShape();
    if (layer && shape)
        app->undoStack()->push(new CommandDuplicate(layer, {shape}));
}

void MainWindow::on_actionEditMapping_triggered(bool checked)
{
    mUi->mWorkArea->setEditMode(checked ? EditMode::Mapping : EditMode::Editor);
}

void MainWindow::opacityChanged(int value)
{
    QColor colour = mBrush.colour1();
    colour.setAlpha(value);
    mBrush.setColor1(colour);
}

void MainWindow::oscColourR(const QString &, const QVariantList &values)
{
    setColourComponent(values, &QColor::setRedF);
}

void MainWindow::oscColourG(const QString &, const QVariantList &values)
{
    setColourComponent(values, &QColor::setGreenF);
}

void MainWindow::oscColourB(const QString &, const QVariantList &values)
{
    setColourComponent(values, &QColor::setBlueF);
}

void MainWindow::oscColourA(const QString &, const QVariantList &values)
{
    setColourComponent(values, &QColor::setAlphaF);
}

void MainWindow::setColourComponent(const QVariantList &values, void (QColor::*setComponent)(qreal))
{
    if (values.size() != 1)
        return;
    QColor colour = mBrush.colour1();
    // QColor warns about values outside 0..1 and ignores them.
    (colour.*setComponent)(qBound(0.0, values.at(0).toDouble(), 1.0));
    showColour(colour);
    mBrush.setColor1(colour);
    setForegroundButtonColour(colour);
}

void MainWindow::on_actionAbout_triggered()
{
    const QString name = QCoreApplication::applicationName();
    const QString domain = QCoreApplication::organizationDomain();
    QUrl product = webAddress("ProductPage", QStringLiteral("https://%1/quenwick").arg(domain));
    product.setQuery(QStringLiteral("utm_source=qnk&utm_medium=about"));
    static const char *const credits[][2] = {{"Anti-Grain Geometry", "http://www.antigrain.com"},
                                             {"FFmpeg", "https://ffmpeg.org"},
                                             {"Eigen", "https://eigen.tuxfamily.org"},
                                             {"Spout", "https://spout.zeal.co"},
                                             {"Syphon", "http://syphon.v002.info"}};
    QString creditList;
    for (const auto &credit : credits)
        creditList +=
            QStringLiteral("%1 - <a href=\"%2\">%2</a><br/>").arg(QLatin1String(credit[0]), QLatin1String(credit[1]));
    const QString text = tr("<p><b>%1 v%2</b></p><p>Written by %3</p><p><a href=\"%4\">%5</a></p>"
                            "<p><strong>Uses open source software:</strong><br/><br/>%6</p>")
                             .arg(name, QCoreApplication::applicationVersion(), QCoreApplication::organizationName(),
                                  product.toString(), domain, creditList);
    QMessageBox::about(this, tr("About %1").arg(name), text);
}

void MainWindow::on_actionGo_to_web_site_triggered()
{
    QUrl site = webAddress("WebSite", QStringLiteral("https://%1").arg(QCoreApplication::organizationDomain()));
    site.setQuery(QStringLiteral("utm_source=qnk&utm_medium=help-menu"));
    QDesktopServices::openUrl(site);
}

void MainWindow::on_actionFacebook_triggered()
{
    QDesktopServices::openUrl(webAddress("Facebook", QStringLiteral("https://www.facebook.com/vaskmere")));
}

void MainWindow::on_actionTwitter_triggered()
{
    QDesktopServices::openUrl(webAddress("Twitter", QStringLiteral("https://twitter.com/vaskmere")));
}

void MainWindow::on_actionGoogle_triggered()
{
    QDesktopServices::openUrl(webAddress("Google", QStringLiteral("https://plus.google.com/+vaskmere")));
}
