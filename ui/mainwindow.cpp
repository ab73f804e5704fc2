/*
 * Builds the main window and wires its parts: the form's panels, an OutputControl for the output
 * window, a BrushControl, an InputRoad that turns input into shapes, and a FrameDriver ticked by
 * the global timer. The constructor registers picture participants, preset participants and brush
 * and texture sources in fixed orders, and restores the tool types and dock layout from settings.
 * It keeps the undo actions, tool actions and colour buttons in step with their sources.
 * outputsOpen creates the output and connects its input, and a picture named before OpenGL is up
 * loads once the context is. Closing asks about unsaved work and video conversion, then stores the
 * layout and libraries and shuts the parts down, while terminate forces that path past any open
 * dialog.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "app/app.h"
#include "app/events/eventlayer.h"
#include "app/events/eventpicture.h"
#include "app/webaddress.h"
#include "interfaces/interfaceplugin.h"
#include "interfaces/interfacetexture.h"
#include "panels/brushsettings/mappingwidget.h"
#include "panels/brushsettings/strokewidget.h"
#include "panels/colour/colourcalculator.h"
#include "panels/layers/layerwidget.h"
#include "panels/library/brushwidget.h"
#include "panels/library/gradientwidget.h"
#include "panels/library/texturewidget.h"
#include "panels/startup/latestnewsform.h"
#include "panels/startup/preferences.h"
#include "panels/startup/startupdialog.h"
#include "panels/startup/wizardstart.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapecommands/commandcolourchoose.h"
#include "ui/document/picturedocument.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareadisplaygl.h"
#include "ui/workarea/workareaviewport.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>

namespace {

const char *const SettingsGroup = "MainWindow";
// Written at the head of each preset record this window saves; presetLoad reads it but accepts any
// value.
const quint32 MainPresetVersion = 100;
// The news is fetched this long after the first frame.
const int NewsDelayMs = 3000;
// The longest the work area waits for the output's first frame at start-up.
const int HeldWorkAreaMs = 1000;

// A stored tool type; a value that names no tool reads as the Brush.
ToolType toolTypeSetting(const QSettings &settings, const QString &key)
{
    // A missing key reads as 0 and is then checked like any stored value; a value above Edit, for
    // example, becomes the Brush.
    const int value = settings.value(key, 0).toInt();
    const bool known = value >= int(ToolType::Brush) && value <= int(ToolType::Edit);
    return known ? ToolType(value) : ToolType::Brush;
}

QString colourStyleSheet(const QColor &colour)
{
    // Only red, green and blue go into the sheet, so a colour's alpha never shows on the button.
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
    mDockPlacement = new DockPlacement(this, mUi->menuWindow);
    // The colour base starts as the panel's own, and showColour replaces it later.
    mColourBase = mUi->mColourCalculator->base();
    // The document calls startPicture for a new picture. The participant list is passed by
    // address, so the panels appended below are seen too.
    mPicture = new PictureDocument(
        this, &mPictureParticipants, [this] { startPicture(); }, this);
    connect(mPicture, &PictureDocument::pathChanged, this, &MainWindow::updateWindowTitle);
    connect(mPicture, &PictureDocument::loadFinished, this, &MainWindow::pictureLoaded);
    // The media the new picture shares with the one it replaces stay open.
    connect(mPicture, &PictureDocument::pictureReplaced, mUi->mTextureWidget, &TextureWidget::carryTextures);
    connect(mPicture, &PictureDocument::loadFinished, mUi->mTextureWidget, &TextureWidget::releaseCarried);
    // The library panels come first, then the layers, then the plug-ins.
    addPictureInterface(mUi->mBrushWidget);
    addPictureInterface(mUi->mGradientWidget);
    addPictureInterface(mUi->mTextureWidget);
    addPictureInterface(mUi->mLayerWidget);

    setUpUndo();
    findColourButtons();
    // The box is made here and handed to the InputRoad built in createParts.
    QDoubleSpinBox *lineWidth = addLineWidthBox();
    updateWindowTitle();

    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    // The stroke dock must exist before createParts, which hands mStrokeWidget to the input road's
    // form.
    addStrokeDock();
    // createParts makes mOutput, mBrushControl, mInputRoad and mFrameDriver, and every use of them
    // below relies on it running first.
    createParts(lineWidth);
    // Preset records go in this order: the window's own, then the panels'.
    addPresetInterface(this);
    addPresetInterface(mUi->mBrushWidget);
    addPresetInterface(mUi->mGradientWidget);
    addPresetInterface(mUi->mMappingWidget);
    addPresetInterface(mStrokeWidget);
    addPresetInterface(mUi->mTextureWidget);
    // The library panels are sources of the brush image and texture, registered
    // here, not by the panels: the form makes them before the brush control exists.
    addBrushSource(mUi->mBrushWidget);
    addTextureSource(mUi->mGradientWidget);
    addTextureSource(mUi->mTextureWidget);
    registerFormDocks();
    // The tool group must exist before updateToolType, which reads its checked action.
    setUpToolGroup();
    // Restored without finishing anything; updateToolType then checks the action that matches.
    mInputRoad->restoreToolTypes(toolTypeSetting(settings, QStringLiteral("Tool")),
                                 toolTypeSetting(settings, QStringLiteral("ToolPrev")));
    updateToolType();
    // Any change of the current layer or of the layer set ends the shape being edited first.
    connect(app->events()->layer(), &EventLayer::layerAboutToChange, mInputRoad, &InputRoad::escapeEvent);
    // Checked means the mesh subdivides as cubic, so cubic is the default.
    mUi->actionLinBez->setChecked(true);

    initialisePlugins();
    mDockPlacement->restore(settings);
    // A Plug-ins menu left empty after initialisation is deleted and its pointer set to null, so
    // any later use of it must check for null first.
    if (mUi->menuPlugins->isEmpty()) {
        delete mUi->menuPlugins;
        mUi->menuPlugins = nullptr;
    }
    // The brush starts with the colour the panel shows, so the first colour
    // choice undoes to it.
    mainBrush().setColor1(mUi->mColourCalculator->colour());
    setForegroundButtonColour(mUi->mColourCalculator->colour());
    if (mBackgroundColourButton)
        mBackgroundColourButton->setStyleSheet(colourStyleSheet(app->backgroundColour()));
    // On first run, the brush, texture and colour docks are shown and the Roller tool is chosen.
    if (app->firstRun())
        showFirstRunDocks();
    settings.endGroup();

    {
        // Only shows the option; Alt held now must not store its inverse.
        const QSignalBlocker blocker(mUi->actionShowEditControls);
        mUi->actionShowEditControls->setChecked(app->showEditControls());
    }
    // Brush images are read from the brushes folder under the application directory.
    mUi->mBrushWidget->loadBrushes(QDir(app->applicationDir().filePath(QStringLiteral("brushes"))));
    mUi->mTextureWidget->loadTextures();
    mUi->mGradientWidget->loadGradients();
    // Window shortcuts: Space toggles the Edit tool, and Delete deletes or cancels while this
    // window is active.
    auto *space = new QShortcut(QKeySequence(tr("Space")), this);
    space->setContext(Qt::WindowShortcut);
    connect(space, &QShortcut::activated, this, &MainWindow::editToggle);
    auto *erase = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    erase->setContext(Qt::WindowShortcut);
    connect(erase, &QShortcut::activated, mInputRoad, &InputRoad::deleteTool);

    connect(app->globalTimer(), &GlobalTimer::frameProcess, mFrameDriver, &FrameDriver::tick);
    // A picture named before the context is up waits in mLoadFileName until this signal arrives.
    connect(app, &App::contextInitialised, this, &MainWindow::onContextInitialised);
}

MainWindow::~MainWindow()
{
    // Stored at the close, while every dock still showed; a window deleted
    // without a close stores it now.
    if (!mClosed)
        storeLayout();
    delete mUi;
    // Closed, not deleted, while the program runs: it goes last, with its context.
    mOutput->deleteWindow();
}

void MainWindow::storeLayout()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    mDockPlacement->store(settings);
    // The tool types are stored as ints and read back by toolTypeSetting, which maps unknown
    // values to the Brush.
    settings.setValue(QStringLiteral("Tool"), int(mInputRoad->toolType()));
    settings.setValue(QStringLiteral("ToolPrev"), int(mInputRoad->previousToolType()));
    settings.endGroup();
}

void MainWindow::setUpUndo()
{
    QUndoStack *stack = App::instance()->undoStack();
    mUi->mUndoStack->setStack(stack);
    connect(stack, &QUndoStack::canUndoChanged, this, &MainWindow::onCanUndoChange);
    connect(stack, &QUndoStack::canRedoChanged, this, &MainWindow::onCanRedoChange);
    connect(stack, &QUndoStack::undoTextChanged, this, &MainWindow::onUndoTextChange);
    connect(stack, &QUndoStack::redoTextChanged, this, &MainWindow::onRedoTextChange);
    // The actions are set once from the stack's present state, because the signals only report
    // later changes.
    onCanUndoChange(stack->canUndo());
    onCanRedoChange(stack->canRedo());
    onUndoTextChange(stack->undoText());
    onRedoTextChange(stack->redoText());
}

void MainWindow::findColourButtons()
{
    // Buttons are found by the action they carry; when several carry it, the last one found wins.
    // The colour setters check for a button before styling it.
    for (QToolButton *button : findChildren<QToolButton *>()) {
        if (button->actions().contains(mUi->actionForegroundColour))
            mForegroundColourButton = button;
        if (button->actions().contains(mUi->actionBackgroundColour))
            mBackgroundColourButton = button;
    }
}

QDoubleSpinBox *MainWindow::addLineWidthBox()
{
    auto *box = new QDoubleSpinBox(this);
    box->setObjectName(QStringLiteral("mLineWidthBox"));
    // The width ranges from 0.5 to 50 in steps of 1 and starts at 30; the box stays disabled until
    // a line shape is shown in it.
    box->setRange(0.5, 50.0);
    box->setSingleStep(1.0);
    box->setValue(30.0);
    box->setEnabled(false);
    mUi->mToolBar->addSeparator();
    mUi->mToolBar->addWidget(new QLabel(tr("Line Width:"), this));
    mUi->mToolBar->addWidget(box);
    return box;
}

void MainWindow::createParts(QDoubleSpinBox *lineWidth)
{
    mOutput = new OutputControl(this, mUi->mStatusBar);
    // Each size entry is connected to setOutputResolution, which uses the entry's own text as the
    // size.
    for (QAction *entry : mOutput->setUpSetSizeMenu(mUi->menuSetSize))
        connect(entry, &QAction::triggered, this, &MainWindow::setOutputResolution);
    mOutput->setUpScreenActions(
        {mUi->actionSendOutputToScreen0, mUi->actionSendOutputToScreen1, mUi->actionSendOutputToScreen2});
    connect(mUi->actionSendOutputToScreen1, &QAction::triggered, this, [this]() { sendOutputToScreen(1); });
    connect(mUi->actionSendOutputToScreen2, &QAction::triggered, this, [this]() { sendOutputToScreen(2); });
    connect(mUi->actionSaveImage, &QAction::triggered, this, &MainWindow::saveImage);

    mBrushControl = new BrushControl(mUi->mMappingWidget, mOutput, mUi->mWorkArea, mUi->actionClearBrush,
                                     mUi->actionClearTexture, this);
    connect(mBrushControl, &BrushControl::selectedBrush, this, &MainWindow::selectedBrush);
    connect(mBrushControl, &BrushControl::selectedTexture, this, &MainWindow::selectedTexture);
    connect(mUi->mColourCalculator, &ColourCalculator::colorSelected, this, &MainWindow::colorPicked);

    InputRoad::Form form;
    form.workArea = mUi->mWorkArea;
    form.colours = mUi->mColourCalculator;
    form.mapping = mUi->mMappingWidget;
    form.stroke = mStrokeWidget;
    form.lineWidth = lineWidth;
    form.done = mUi->actionToolDone;
    form.cancel = mUi->actionToolCancel;
    form.cubicMesh = mUi->actionLinBez;
    mInputRoad = new InputRoad(this, mBrushControl, mOutput, form, this);
    connect(mInputRoad, &InputRoad::updateOutput, this, &MainWindow::updateOutput);

    mFrameDriver = new FrameDriver(mOutput, mUi->mLayerWidget, mUi->mWorkArea, mUi->mStatusBar, this);
    connect(mOutput, &OutputControl::screenshotRequested, mFrameDriver, &FrameDriver::requestScreenshot);
    connect(mPicture, &PictureDocument::pictureReplaced, mOutput, &OutputControl::holdPicture);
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
    // Each tool action is paired with one tool type; updateToolType checks the action paired with
    // the road's type.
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
    for (const auto &entry : qAsConst(mToolActions))
        mToolGroup->addAction(entry.first);
}

void MainWindow::chooseTool(ToolType type)
{
    mInputRoad->setToolType(type);
    // Called by name, no action was triggered: the menus still show the tool.
    updateToolType();
}

void MainWindow::initialisePlugins()
{
    App *app = App::instance();
    app->pluginManager()->initialisePlugins(app);
}

void MainWindow::showFirstRunDocks()
{
    mDockPlacement->showDocked({mUi->mBrushDockWidget, mUi->mTextureDockWidget, mUi->mColourCalculatorDockWidget});
    // trigger runs the action's handlers as a click would, rather than only checking it.
    mUi->actionRoller->trigger();
}

QWindow *MainWindow::outputWindow() const
{
    return mOutput->output();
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
    // Copied and cleared before loading, so a second signal does not load the same picture twice.
    const QString fileName = mLoadFileName;
    mLoadFileName.clear();
    loadPainting(fileName);
}

bool MainWindow::loadPainting(const QString &fileName)
{
    qDebug() << QStringLiteral("Loading picture %1").arg(fileName);
    return mPicture->loadAndTell(fileName);
}

void MainWindow::pictureLoaded(const QString &fileName, bool loaded)
{
    if (loaded) {
        qInfo().noquote() << QStringLiteral("Picture %1 loaded").arg(fileName);
        // The outputs, should they open only now, show it.
        mStartPictureLoaded = true;
    } else {
        qWarning().noquote() << QStringLiteral("Picture %1 not loaded").arg(fileName);
    }
}

void MainWindow::updateWindowTitle()
{
    const QString path = mPicture->path();
    // With no picture path, the title is the application name and version; otherwise it is the
    // path in brackets.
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
        if (entry.second == mInputRoad->toolType())
            entry.first->setChecked(true);
    }
}

void MainWindow::editToggle()
{
    mInputRoad->toggleEdit();
    updateToolType();
}

bool MainWindow::startupDialogDue() const
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("StartupDialog"));
    // Due when the stored version differs from the running one, or when AlwaysShow is set, which
    // reads as true when never stored.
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
    // Stored after the dialog closes, so the dialog is due again only while AlwaysShow stays set
    // or after the version changes.
    settings.setValue(QStringLiteral("LastVersion"), QCoreApplication::applicationVersion());
    settings.setValue(QStringLiteral("AlwaysShow"), dialog.alwaysShow());
}

void MainWindow::on_actionPreferences_triggered()
{
    auto *preferences = new Preferences(this);
    // Not modal, and deleted when closed, so each trigger opens a new window.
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

    GraphicsOutput *output = mOutput->create();
    // UniqueConnection keeps the work area's samples from arriving twice should outputsOpen run
    // again.
    if (WorkAreaViewport *view = mUi->mWorkArea->viewport()) {
        view->setViewport(mOutput->viewport());
        connect(view, &WorkAreaViewport::inputEvent, mInputRoad, &InputRoad::inputEvent, Qt::UniqueConnection);
    }
    // Samples from the output window and from the work area both reach the same input road.
    connect(output, &GraphicsOutput::inputEvent, mInputRoad, &InputRoad::inputEvent);
    connect(output, &GraphicsOutput::escapeEvent, mInputRoad, &InputRoad::escapeEvent);
    connect(output, &GraphicsOutput::fullscreenToggle, mUi->actionOutputFullScreenToggle, &QAction::trigger);
    // The work area's display can bring OpenGL up, and so read the picture
    // named on the command line, while the start-up dialog is open: the
    // outputs then show that picture instead of starting a new one.
    if (!mStartPictureLoaded) {
        mUi->mLayerWidget->newPainting();
        App::instance()->undoStack()->clear();
    }
    // Fetches the news and shows itself when there is a new story; it goes
    // with the window. Only a while after the first frame: the network (its
    // bearer plug-ins, OpenSSL) is set up when it is first used, and the
    // start-up does not wait for it.
    // The work area draws once the output has shown its first frame, or a
    // second on, should the output not show.
    if (WorkAreaDisplayGL *display = mUi->mWorkArea->displayGL()) {
        // Held, the work area does not draw until it is released, either by the output's first
        // frame or by the timer, whichever comes first.
        display->setHeld(true);
        const auto release = [display]() { display->setHeld(false); };
        connect(output, &GraphicsOutput::firstFrameShown, display, release);
        QTimer::singleShot(HeldWorkAreaMs, display, release);
    }
    connect(output, &GraphicsOutput::firstFrameShown, this, [this]() {
        QTimer::singleShot(NewsDelayMs, this, [this]() {
            // The window may have closed during the delay, and then no news form is made.
            if (!mClosed)
                new LatestNewsForm(this);
        });
    });
    mOutput->show();
}

void MainWindow::showColour(const QColor &colour, const QColor &base)
{
    mColourBase = base;
    mUi->mColourCalculator->showChoice(colour, base);
    setForegroundButtonColour(colour);
}

// A source is any plug-in object: its signal and slot are reached by name.
void MainWindow::addBrushSource(QObject *source)
{
    // String-based connections accept any QObject with these signatures, and a mismatch shows only
    // at run time, as a warning.
    connect(source, SIGNAL(selectBrush(InterfaceTexture *)), this, SLOT(selectBrush(InterfaceTexture *)));
    connect(this, SIGNAL(selectedBrush(InterfaceTexture *)), source, SLOT(selectedBrush(InterfaceTexture *)));
}

void MainWindow::addTextureSource(QObject *source)
{
    connect(source, SIGNAL(selectTexture(InterfaceTexture *)), this, SLOT(selectTexture(InterfaceTexture *)));
    connect(this, SIGNAL(selectedTexture(InterfaceTexture *)), source, SLOT(selectedTexture(InterfaceTexture *)));
}

void MainWindow::setOutputResolution()
{
    // sender() is the triggered size entry, and its text is the size passed on.
    if (auto *entry = qobject_cast<QAction *>(sender()))
        mOutput->setOutputSize(entry->text());
}

void MainWindow::screenCountChanged(int count)
{
    // The screens are counted where the actions are set.
    Q_UNUSED(count)
    mOutput->updateScreenActions();
}

void MainWindow::screenResized(int screen)
{
    Q_UNUSED(screen)
}

void MainWindow::oscColourL(const QString &path, const QVariantList &values)
{
    Q_UNUSED(path)
    Q_UNUSED(values)
}

void MainWindow::previewRender(QPainter &painter)
{
    Q_UNUSED(painter)
}

void MainWindow::addPresetInterface(PresetInterface *participant)
{
    mUi->mPresetWidget->addPresetInterface(participant);
}

const QList<PresetInterface *> &MainWindow::presetParticipants() const
{
    return mUi->mPresetWidget->participants();
}

// Record: this window's id, then MainPresetVersion, then the brush's first colour.
void MainWindow::presetSave(QDataStream *stream)
{
    *stream << id() << quint32(MainPresetVersion) << brush().colour1();
}

// Reads the version and then the colour; the id written before them is not read here.
void MainWindow::presetLoad(QDataStream *stream)
{
    // Any version: the record has not changed since its first.
    quint32 version = 0;
    QColor colour;
    *stream >> version >> colour;
    // A short or damaged record leaves the brush as it is.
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

QWidget *MainWindow::addTexture(const QString &fileName)
{
    return mUi->mTextureWidget->loadTexture(fileName);
}

QSharedPointer<InterfaceLayer> MainWindow::findLayer(const QUuid &uuid) const
{
    return mUi->mLayerWidget->findLayer(uuid);
}

void MainWindow::newImage()
{
    App *app = App::instance();
    // A clean undo stack counts as no unsaved changes; otherwise No is the default answer.
    if (!app->undoStack()->isClean()) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, tr("Unsaved Changes"), tr("You have unsaved changes, are you sure you want to start a new painting?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    mPicture->newPicture();
}

void MainWindow::startPicture()
{
    App *app = App::instance();
    app->requestRedraw();
    if (GraphicsOutput *output = mOutput->output())
        output->clear();
    mUi->mLayerWidget->newPainting();
    // The history is cleared after the layers are rebuilt, so the new picture starts with nothing
    // to undo.
    app->undoStack()->clear();
    mFrameDriver->dropScreenshot();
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

void MainWindow::on_actionForegroundColour_triggered()
{
    const QColor colour = QColorDialog::getColor(brush().colour1(), this, QString());
    if (colour.isValid())
        colorPicked(colour);
}

void MainWindow::on_actionBackgroundColour_triggered()
{
    const QColor colour = QColorDialog::getColor(brush().colour1(), this, QString());
    if (!colour.isValid())
        return;
    App *app = App::instance();
    // With an output window, its setter takes the colour; without one, the application stores it.
    if (GraphicsOutput *output = mOutput->output())
        output->setBackgroundColour(colour);
    else
        app->setBackgroundColour(colour);
    if (mBackgroundColourButton)
        mBackgroundColourButton->setStyleSheet(colourStyleSheet(colour));
    app->requestRedraw();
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
    // Empty text means nothing to undo; for example, the text "Draw" shows as "Undo Draw".
    mUi->actionUndo->setText(text.isEmpty() ? tr("Can't Undo") : tr("Undo %1").arg(text));
}

void MainWindow::onRedoTextChange(const QString &text)
{
    mUi->actionRedo->setText(text.isEmpty() ? tr("Can't Redo") : tr("Redo %1").arg(text));
}

void MainWindow::on_actionMesh_toggled(bool on)
{
    // The mesh grid actions can be used only while the Mesh tool is on.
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
    // Set first: confirmQuit, confirmStopConversion and saveLibraries read it and then ask
    // nothing.
    mTerminating = true;
    // Innermost first; each caller sees its dialog cancelled.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        // A modal widget that stays open after being closed ends the loop, which would otherwise
        // repeat forever.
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
        // With Save, the window closes once the picture is written.
        const bool goOn = mPicture->confirmDiscard(tr("You have unsaved changes, are you sure you want to quit?"),
                                                   [this]() { close(); });
        // A termination while the question was open goes on without its answer.
        if (!mTerminating)
            return goOn;
    }
    // When terminating, unsaved work is discarded without asking and only logged.
    if (!App::instance()->undoStack()->isClean())
        qInfo() << "Unsaved changes discarded";
    return true;
}

bool MainWindow::confirmStopConversion()
{
    TextureWidget *textures = mUi->mTextureWidget;
    // With no conversion running there is nothing to ask.
    if (!textures->isConverting())
        return true;
    if (!mTerminating) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, tr("Quit"),
            tr("A video is being converted. Stop the conversion and quit? The part converted so far is kept."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // A termination while the question was open goes on without its answer.
        if (answer != QMessageBox::Yes && !mTerminating)
            return false;
    }
    // The conversion is stopped whether the user agreed or a termination went past the question.
    textures->stopConversion();
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A window closed twice still shuts down once.
    if (mClosed) {
        event->accept();
        return;
    }
    // The output's keep-on-top is dropped so the questions can show above it, and put back if the
    // close is refused.
    const bool onTop = mOutput->keptOnTop();
    mOutput->setKeepOnTop(false);
    if (!confirmQuit() || !confirmStopConversion()) {
        event->ignore();
        mOutput->setKeepOnTop(onTop);
        return;
    }
    // Set before the steps below, so a second close and the destructor skip them.
    mClosed = true;
    emit quitting();
    // Before anything hides: the floating docks open now are open at the next start.
    storeLayout();
    // Before anything of the close that could wait, so that nothing stored is lost.
    saveLibraries();

    App *app = App::instance();
    mUi->mLayerWidget->clear();
    app->undoStack()->clear();
    emit app->events()->picture()->newPicture();
    // The timer stops before the outputs close, so no frame is ticked into a closing output.
    app->stopGlobalTimer();
    outputClose();
    for (InterfacePlugin *plugin : app->pluginManager()->plugins())
        plugin->deinitialise();
    event->accept();
}

void MainWindow::saveLibraries()
{
    QStringList failed;
    if (!mUi->mTextureWidget->saveTextures())
        failed.append(tr("textures"));
    if (!mUi->mBrushWidget->saveBrushes())
        failed.append(tr("brush images"));
    if (!mUi->mGradientWidget->saveGradients())
        failed.append(tr("gradients"));
    // The log says why; the user hears that something was not kept.
    if (failed.isEmpty() || mTerminating)
        return;
    // The names are joined into one phrase: two failures give "textures and brush images", and
    // three give "textures, brush images and gradients".
    const QString last = failed.takeLast();
    const QString named = failed.isEmpty() ? last : tr("%1 and %2").arg(failed.join(tr(", ")), last);
    QMessageBox::warning(this, tr("Libraries Not Saved"),
                         tr("The library of %1 could not be saved; the log says why.").arg(named));
}

void MainWindow::enterEvent(QEvent *event)
{
    // Entering the main window marks the output's cursor inactive, so sampleTarget stops
    // hit-testing under the pointer.
    if (GraphicsViewport *viewport = mOutput->viewport())
        viewport->setCursorActive(false);
    QMainWindow::enterEvent(event);
}

void MainWindow::colorPicked(const QColor &colour)
{
    // Pushed with the panel's current base, so the colour choice can be undone.
    App::instance()->undoStack()->push(new CommandColourChoose(this, colour, mUi->mColourCalculator->base()));
}

void MainWindow::rotateView(int degrees)
{
    mUi->mWorkArea->setRotation(degrees);
}

void MainWindow::on_actionEditMapping_triggered(bool checked)
{
    // Unchecking always returns to Editor mode, from Masking as well.
    mUi->mWorkArea->setEditMode(checked ? EditMode::Mapping : EditMode::Editor);
}

void MainWindow::on_actionAbout_triggered()
{
    const QString name = QCoreApplication::applicationName();
    const QString domain = QCoreApplication::organizationDomain();
    // The product link carries a query that marks the about box as where it was opened from.
    QUrl product = webAddress("ProductPage", QStringLiteral("https://%1/quenwick").arg(domain));
    product.setQuery(QStringLiteral("utm_source=qnk&utm_medium=about"));
    static const char *const credits[][2] = {{"Anti-Grain Geometry", "http://www.antigrain.com"},
                                             {"FFmpeg", "https://ffmpeg.org"},
                                             {"Eigen", "https://eigen.tuxfamily.org"},
                                             {"Spout", "https://spout.zeal.co"},
                                             {"Syphon", "http://syphon.v002.info"}};
    QString creditList;
    // Each credit fills one line with its name and a link that shows its own target as text.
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
