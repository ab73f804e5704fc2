#include "app/app.h"
#include "app/events/eventpicture.h"
#include "app/events/globaltimer.h"
#include "app/pooltasks.h"
#include "filedialoganswer.h"
#include "interfaces/interfaceplugin.h"
#include "media/testtexture.h"
#include "openoutputs.h"
#include "panels/startup/latestnewsform.h"
#include "panels/startup/preferences.h"
#include "panels/startup/startupdialog.h"
#include "panels/startup/wizardstart.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "testenvironment.h"
#include "ui/document/picturedocument.h"
#include "ui/mainwindow.h"
#include "ui/outputcontrol.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareadisplaygl.h"
#include "ui/workarea/workareaviewport.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSemaphore>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoCommand>
#include <QtConcurrent>

#include <algorithm>
#include <functional>

// The main window: what its construction leaves in the settings, menus,
// docks and tools, the outputs it opens, its frame driver's screenshots and
// the order in which it closes, with the questions answered by timers.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void titleAndSetSizeEntries();
    void windowMenuListsEveryDockInTitleOrder();
    void firstRunShowsThreeDocksAndTakesTheRoller();
    void docksShownFromTheWindowMenuFitTheScreen();
    void storedToolIsChecked_data();
    void storedToolIsChecked();
    void editToggleReturnsToThePreviousTool();
    void destructorStoresLayoutAndTools();
    void layoutIsRestored();
    void dockLayoutComesBackAfterAQuit_data();
    void dockLayoutComesBackAfterAQuit();
    void undoActionsFollowTheStack();
    void timerMenuSetsTheTimeStep_data();
    void timerMenuSetsTheTimeStep();
    void screenActionsFollowTheScreens();
    void workAreaDrawsAfterTheOutputsFirstFrame_data();
    void workAreaDrawsAfterTheOutputsFirstFrame();
    void startupDialogWhenDue_data();
    void startupDialogWhenDue();
    void optionsWizardAndNews();
    void closeRunsInOrder();
    void unsavedChangesQuestion_data();
    void unsavedChangesQuestion();
    void terminateAsksNothing();
    void outputCloseStopsTheTicks();
    void outputClosedByTheUserKeepsTheShowGoing_data();
    void outputClosedByTheUserKeepsTheShowGoing();
    void statusLineAndStatisticsEverySecond();
    void ticksUpdateTheTextures_data();
    void ticksUpdateTheTextures();
    void decodesStartedInTheLayerSyncFinishBeforeRendering();
    void screenshot_data();
    void screenshot();
    void screenshotWrittenAfterTheTick();
    void ticksWithoutChangesComposeNothing();
    void uncoveredOutputIsNotComposedAgain();
    void saveImageAsksForTheFile();
    void saveImageStartFolder_data();
    void saveImageStartFolder();
    void setSizeResizesTheOutput();
    void backgroundColourDialog();

private:
    QTemporaryDir mPluginFolder;
};

namespace {

App *app()
{
    return App::instance();
}

// Messages of the test plug-in ("plugin <file> <call>"), noted with what the
// window showed at that moment.
QStringList pluginCalls;
// The times of the test plug-in's render calls.
QStringList renderTimes;
MainWindow *observedWindow = nullptr;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith("plugin ") && !message.contains(" render ")) {
        QString call = message.section(' ', 2);
        if (observedWindow) {
            call += observedWindow->outputWindow() ? " with output" : " without output";
            if (QFileInfo::exists(App::instance()->dataDir().absoluteFilePath("textures.ini")))
                call += ", texture library saved";
        }
        pluginCalls << call;
    } else if (message.startsWith("plugin ")) {
        renderTimes << message.section(' ', 3);
    }
    previousHandler(type, context, message);
}

// Notes every update with its time and mode.
class CountingTexture : public TestTexture
{
public:
    void update(qint64 time, bool async) override { updates << QStringLiteral("%1%2").arg(time).arg(async ? "a" : ""); }
    QStringList updates;
};

class EditStep : public QUndoCommand
{
public:
    EditStep()
        : QUndoCommand("Edit step")
    {
    }
};

QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QString("-") : action->text());
    return texts;
}

// When the work area first drew at start-up, and when the output first
// showed a frame, in ms since the outputs opened; -1 until then.
QElapsedTimer startupClock;
qint64 workAreaPaintMs = -1;
qint64 outputFrameMs = -1;

void noteWorkAreaPaint(void *)
{
    if (workAreaPaintMs < 0)
        workAreaPaintMs = startupClock.elapsed();
}

// Keeps a window from ever drawing (as an output the window system never
// shows): no expose or repaint request reaches it.
class NoDrawing : public QObject
{
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest;
    }
};

} // namespace

void TestMainWindow::initTestCase()
{
    QVERIFY(QDir(mPluginFolder.path()).mkdir("plugins"));
    QVERIFY(QFile::copy(TEST_PLUGIN_DIR "/libtst_plugin_entryrender.so", mPluginFolder.filePath("plugins/test.so")));
    app()->pluginManager()->addPath(mPluginFolder.filePath("plugins"));
    app()->pluginManager()->loadPlugins();
    QCOMPARE(app()->pluginManager()->plugins().size(), 1);
    previousHandler = qInstallMessageHandler(recordMessage);
}

void TestMainWindow::init()
{
    QSettings().clear();
    QSettings().setValue("FirstRun", false);
    app()->undoStack()->clear();
    pluginCalls.clear();
}

void TestMainWindow::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler);
    app()->pluginManager()->unloadPlugins();
}

void TestMainWindow::titleAndSetSizeEntries()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QString("Quenwick v1.5.1"));
    QCOMPARE(actionTexts(window.findChild<QMenu *>("menuSetSize")),
             QStringList({"320x240", "640x480", "800x600", "1024x768", "-", "720x480", "720x576", "-", "1280x720",
                          "1920x1080"}));
    // Nothing added to the Plugins menu: it is gone.
    QVERIFY(!window.findChild<QMenu *>("menuPlugins"));
    QCOMPARE(pluginCalls, QStringList{"initialise"});
}

void TestMainWindow::windowMenuListsEveryDockInTitleOrder()
{
    MainWindow window;
    const QStringList titles = {"Brushes", "Colour", "Gradients", "Layers",   "Mapping",
                                "Presets", "Stroke", "Test dock", "Textures", "Undo"};
    QCOMPARE(actionTexts(window.findChild<QMenu *>("menuWindow")), titles);
    QCOMPARE(window.docks().keys(), titles);
    // Form docks and the stroke dock keep the object names that store their places.
    for (const char *name :
         {"mUndoDockWidget", "mLayerDockWidget", "mBrushDockWidget", "mGradientDockWidget", "mMappingDockWidget",
          "mTextureDockWidget", "mColourCalculatorDockWidget", "mPresetDockWidget", "StrokeDockWidget"}) {
        auto *dock = window.findChild<QDockWidget *>(name);
        QVERIFY2(dock && window.docks().value(dock->windowTitle()) == dock, name);
        QVERIFY2(dock->widget(), name);
        QVERIFY2(dock->isHidden() && dock->isFloating(), name);
    }
}

void TestMainWindow::firstRunShowsThreeDocksAndTakesTheRoller()
{
    QSettings().remove("FirstRun");
    MainWindow window;
    window.show();
    QStringList shown;
    for (QDockWidget *dock : window.docks()) {
        if (!dock->isHidden()) {
            QVERIFY(!dock->isFloating());
            shown << dock->objectName();
        }
    }
    QCOMPARE(shown, QStringList({"mBrushDockWidget", "mColourCalculatorDockWidget", "mTextureDockWidget"}));
    QCOMPARE(window.toolType(), ToolType::Roller);
    QVERIFY(window.findChild<QAction *>("actionRoller")->isChecked());
}

void TestMainWindow::docksShownFromTheWindowMenuFitTheScreen()
{
    QSettings().remove("FirstRun");
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect screen = window.screen()->availableGeometry();
    for (QAction *entry : window.findChild<QMenu *>("menuWindow")->actions()) {
        if (entry->isChecked())
            continue;
        entry->trigger();
        // Settled: the window's layout has set its minimum size, and the
        // window system has the window's size.
        QTRY_VERIFY2(window.minimumSize() == window.layout()->totalMinimumSize()
                         && window.windowHandle()->geometry() == window.geometry(),
                     qPrintable(entry->text()));
        QVERIFY2(screen.contains(window.frameGeometry()),
                 qPrintable(QString("%1: %2x%3 at %4,%5")
                                .arg(entry->text())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())));
    }
    for (QDockWidget *dock : window.docks()) {
        QVERIFY2(dock->toggleViewAction()->isChecked(), qPrintable(dock->windowTitle()));
        QVERIFY2(!dock->isFloating(), qPrintable(dock->windowTitle()));
    }
    // Each dock shows within the window, once laid out, or shares its place
    // as a tab.
    for (QDockWidget *dock : window.docks()) {
        if (window.tabifiedDockWidgets(dock).isEmpty())
            QTRY_VERIFY2(window.rect().contains(dock->geometry()), qPrintable(dock->windowTitle()));
    }
}

void TestMainWindow::storedToolIsChecked_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("checked");
    QTest::newRow("none stored: Brush") << -1 << "actionBrush";
    QTest::newRow("Quad") << 2 << "actionQuad";
    QTest::newRow("Edit") << 12 << "actionEdit";
    QTest::newRow("Pixels has no action") << 4 << "";
    QTest::newRow("no such tool: Brush") << 99 << "actionBrush";
}

void TestMainWindow::storedToolIsChecked()
{
    QFETCH(int, stored);
    QFETCH(QString, checked);
    if (stored >= 0)
        QSettings().setValue("MainWindow/Tool", stored);
    MainWindow window;
    QStringList found;
    for (QAction *action : window.findChildren<QAction *>()) {
        if (action->actionGroup() && action->isChecked())
            found << action->objectName();
    }
    QCOMPARE(found, checked.isEmpty() ? QStringList() : QStringList{checked});
}

void TestMainWindow::editToggleReturnsToThePreviousTool()
{
    MainWindow window;
    window.findChild<QAction *>("actionBezier")->trigger();
    QCOMPARE(window.toolType(), ToolType::Bezier);
    window.editToggle();
    QCOMPARE(window.toolType(), ToolType::Edit);
    QVERIFY(window.findChild<QAction *>("actionEdit")->isChecked());
    window.editToggle();
    QCOMPARE(window.toolType(), ToolType::Bezier);
    QVERIFY(window.findChild<QAction *>("actionBezier")->isChecked());
}

void TestMainWindow::destructorStoresLayoutAndTools()
{
    auto *window = new MainWindow();
    window->findChild<QAction *>("actionQuad")->trigger();
    window->editToggle();
    delete window;
    QSettings settings;
    settings.beginGroup("MainWindow");
    QCOMPARE(settings.value("Tool").toInt(), 12);
    QCOMPARE(settings.value("ToolPrev").toInt(), 2);
    QVERIFY(!settings.value("State").toByteArray().isEmpty());
    QVERIFY(!settings.value("Geometry").toByteArray().isEmpty());
}

void TestMainWindow::layoutIsRestored()
{
    auto *first = new MainWindow();
    first->show();
    QDockWidget *layers = first->findChild<QDockWidget *>("mLayerDockWidget");
    layers->setFloating(false);
    layers->show();
    delete first;

    // Restored after the Window menu hid and floated every dock.
    MainWindow second;
    second.show();
    layers = second.findChild<QDockWidget *>("mLayerDockWidget");
    QVERIFY(!layers->isHidden());
    QVERIFY(!layers->isFloating());
    QCOMPARE(second.dockWidgetArea(layers), Qt::RightDockWidgetArea);
    QVERIFY(second.findChild<QDockWidget *>("mUndoDockWidget")->isHidden());
}

void TestMainWindow::dockLayoutComesBackAfterAQuit_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("floating");
    QTest::newRow("form dock floating") << "Layers" << true;
    QTest::newRow("plug-in dock floating") << "Test dock" << true;
    QTest::newRow("plug-in dock docked") << "Test dock" << false;
    // Registered once the window is up, as a plug-in may do.
    QTest::newRow("late plug-in dock floating") << "Late dock" << true;
    QTest::newRow("late plug-in dock docked") << "Late dock" << false;
}

void TestMainWindow::dockLayoutComesBackAfterAQuit()
{
    // The user's layout at a quit through the window's close, as the program
    // ends, is the layout of the next start.
    QFETCH(QString, title);
    QFETCH(bool, floating);
    const QRect placed(120, 140, 480, 400);
    const auto registerLate = [&title](MainWindow *window) {
        if (title == QLatin1String("Late dock"))
            app()->registerDockWidget(new QDockWidget(title, window));
    };
    {
        auto *first = new MainWindow();
        registerLate(first);
        first->show();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QDockWidget *dock = first->docks().value(title);
        QVERIFY(dock);
        dock->setFloating(floating);
        dock->show();
        if (!floating)
            first->addDockWidget(Qt::BottomDockWidgetArea, dock);
        QVERIFY(QTest::qWaitForWindowExposed(dock));
        // Placed once the window system has shown it, so that no late answer
        // to its first placement undoes this one.
        if (floating) {
            dock->setGeometry(placed);
            QTRY_COMPARE(dock->windowHandle()->size(), placed.size());
        }
        QVERIFY(first->close());
        delete first;
    }
    MainWindow second;
    registerLate(&second);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QDockWidget *dock = second.docks().value(title);
    QVERIFY(dock);
    QVERIFY(!dock->isHidden());
    QCOMPARE(dock->isFloating(), floating);
    if (floating)
        QCOMPARE(dock->size(), placed.size());
    else
        QCOMPARE(second.dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    // The others stay as they were: hidden.
    for (QDockWidget *other : second.docks()) {
        if (other != dock)
            QVERIFY2(other->isHidden(), qPrintable(other->windowTitle()));
    }
}

void TestMainWindow::undoActionsFollowTheStack()
{
    MainWindow window;
    QAction *undo = window.findChild<QAction *>("actionUndo");
    QAction *redo = window.findChild<QAction *>("actionRedo");
    QCOMPARE(undo->text(), QString("Can't Undo"));
    QVERIFY(!undo->isEnabled());
    app()->undoStack()->push(new EditStep());
    QCOMPARE(undo->text(), QString("Undo Edit step"));
    QVERIFY(undo->isEnabled());
    undo->trigger();
    QCOMPARE(undo->text(), QString("Can't Undo"));
    QCOMPARE(redo->text(), QString("Redo Edit step"));
    redo->trigger();
    QCOMPARE(app()->undoStack()->index(), 1);
    QVERIFY(!redo->isEnabled());
}

void TestMainWindow::timerMenuSetsTheTimeStep_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<qint64>("step");
    QTest::newRow("25 FPS") << "action25_FPS" << qint64(40);
    QTest::newRow("5 FPS") << "action5_FPS" << qint64(200);
    QTest::newRow("real time") << "actionReal_Time" << qint64(0);
}

void TestMainWindow::timerMenuSetsTheTimeStep()
{
    QFETCH(QString, action);
    QFETCH(qint64, step);
    MainWindow window;
    QVERIFY(openOutputs(window));
    app()->setGlobalTimeStep(7);
    window.findChild<QAction *>(action)->trigger();
    QCOMPARE(app()->globalTimeStep(), step);
    QVERIFY(app()->mainTimer()->isActive());
    QCOMPARE(app()->mainTimer()->interval(), app()->mainTimerDelay());
    QVERIFY(window.close());
    app()->setGlobalTimeStep(0);
}

void TestMainWindow::screenActionsFollowTheScreens()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    // One screen under the test display.
    QCOMPARE(QGuiApplication::screens().size(), 1);
    QVERIFY(window.findChild<QAction *>("actionSendOutputToScreen0")->isEnabled());
    QVERIFY(!window.findChild<QAction *>("actionSendOutputToScreen1")->isEnabled());
    QVERIFY(!window.findChild<QAction *>("actionSendOutputToScreen2")->isEnabled());
    // Screen 0 places the output centred at half the screen's size.
    window.findChild<QAction *>("actionSendOutputToScreen0")->trigger();
    const QRect screen = QGuiApplication::screens().first()->geometry();
    QTRY_COMPARE(window.graphicsOutput()->size(), screen.size() / 2);
    QVERIFY(window.close());
}

void TestMainWindow::workAreaDrawsAfterTheOutputsFirstFrame_data()
{
    QTest::addColumn<bool>("outputShows");
    QTest::newRow("the output shows a frame") << true;
    QTest::newRow("the output never shows") << false;
}

// At start-up the projector's picture comes first: the work area draws once
// the output has shown its first frame, or a second on without one.
void TestMainWindow::workAreaDrawsAfterTheOutputsFirstFrame()
{
    QFETCH(bool, outputShows);
    QSettings settings;
    TestEnvironment::markStartupDialogSeen(settings);
    MainWindow window;
    window.show();
    WorkArea *workArea = window.findChild<WorkArea *>();
    QVERIFY(QTest::qWaitForWindowExposed(workArea->displayGL()));
    workAreaPaintMs = -1;
    outputFrameMs = -1;
    workArea->viewport()->setPaintCallback(noteWorkAreaPaint, nullptr);
    startupClock.start();
    window.outputsOpen();
    GraphicsOutput *output = window.graphicsOutput();
    // The window system shows the output from the event loop on, so nothing
    // has shown yet.
    QCOMPARE(workAreaPaintMs, -1);
    connect(output, &GraphicsOutput::firstFrameShown, this, []() { outputFrameMs = startupClock.elapsed(); });
    NoDrawing noDrawing;
    if (!outputShows) {
        // Nor do the ticks draw it.
        output->installEventFilter(&noDrawing);
        app()->stopGlobalTimer();
    }
    QTRY_VERIFY_WITH_TIMEOUT(workAreaPaintMs >= 0 && (outputFrameMs >= 0 || !outputShows), 20000);
    workArea->viewport()->setPaintCallback(nullptr, nullptr);
    const QString times = QStringLiteral("work area %1 ms, output %2 ms").arg(workAreaPaintMs).arg(outputFrameMs);
    if (outputShows)
        QCOMPARE(outputFrameMs >= 0, true);
    else
        QCOMPARE(outputFrameMs, -1);
    // Not before the output's frame, unless a second passed first (a loaded
    // machine may take that long to show it).
    const qint64 release = outputFrameMs >= 0 ? qMin<qint64>(outputFrameMs, 1000) : 1000;
    QVERIFY2(workAreaPaintMs >= release, qPrintable(times));
    QVERIFY(window.close());
}

void TestMainWindow::startupDialogWhenDue_data()
{
    QTest::addColumn<QString>("lastVersion");
    QTest::addColumn<QVariant>("alwaysShow");
    QTest::addColumn<bool>("shown");
    QTest::newRow("first start") << QString() << QVariant() << true;
    QTest::newRow("same version, always show") << "1.5.1" << QVariant(true) << true;
    QTest::newRow("same version, not again") << "1.5.1" << QVariant(false) << false;
    QTest::newRow("another version, not again: shown all the same") << "1.4.0" << QVariant(false) << true;
}

void TestMainWindow::startupDialogWhenDue()
{
    QFETCH(QString, lastVersion);
    QFETCH(QVariant, alwaysShow);
    QFETCH(bool, shown);
    QSettings settings;
    if (!lastVersion.isEmpty())
        settings.setValue("StartupDialog/LastVersion", lastVersion);
    if (alwaysShow.isValid())
        settings.setValue("StartupDialog/AlwaysShow", alwaysShow);

    MainWindow window;
    QString seen;
    answerNext<StartupDialog>(&window, [&seen](StartupDialog *dialog) {
        seen = dialog->windowTitle();
        // Not to be shown again.
        dialog->setAlwaysShow(false);
        dialog->accept();
    });
    window.show();
    window.outputsOpen();
    QVERIFY(window.outputWindow());
    QCOMPARE(seen, shown ? QString("Welcome to Quenwick") : QString());
    QCOMPARE(settings.value("StartupDialog/LastVersion").toString(), shown ? "1.5.1" : lastVersion);
    if (shown)
        QCOMPARE(settings.value("StartupDialog/AlwaysShow").toBool(), false);
    window.close();
}

// Options opens a window of its own, not modal; the wizard runs modally from
// the Help menu; opening the outputs starts the news dialog, which stays
// hidden until a story comes.
void TestMainWindow::optionsWizardAndNews()
{
    MainWindow window;
    QSettings settings;
    TestEnvironment::markStartupDialogSeen(settings);
    window.show();
    window.outputsOpen();
    // Nothing of the network is made before the first frame is shown.
    const QList<QObject *> objects = window.findChildren<QObject *>();
    QVERIFY(std::none_of(objects.begin(), objects.end(), [](QObject *object) {
        return QByteArray(object->metaObject()->className()) == "QNetworkAccessManager";
    }));
    QVERIFY(!window.findChild<LatestNewsForm *>());
    QSignalSpy firstFrame(window.graphicsOutput(), &GraphicsOutput::firstFrameShown);
    QVERIFY(firstFrame.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<LatestNewsForm *>(), 30000);
    auto *news = window.findChild<LatestNewsForm *>();
    QVERIFY(!news->isVisible());

    window.findChild<QAction *>("actionPreferences")->trigger();
    auto *options = window.findChild<Preferences *>();
    QVERIFY(options && options->isVisible() && options->isWindow());
    QCOMPARE(options->windowModality(), Qt::NonModal);
    QCOMPARE(options->windowTitle(), QString("Options"));

    QAction *wizardAction = window.findChild<QAction *>("actionStartUpWizard");
    QVERIFY(window.findChild<QMenu *>("menu_Help")->actions().contains(wizardAction));
    bool modal = false;
    answerNext<WizardStart>(&window, [&modal](WizardStart *wizard) {
        modal = wizard->isModal();
        wizard->accept();
    });
    wizardAction->trigger();
    QVERIFY(modal);
    window.close();
}

void TestMainWindow::closeRunsInOrder()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    QVERIFY(app()->mainTimer()->isActive());
    QSignalSpy ticks(app()->globalTimer(), &GlobalTimer::frameProcess);
    QVERIFY(ticks.wait());
    app()->undoStack()->push(new EditStep());
    app()->undoStack()->setClean();

    QStringList order;
    connect(app()->events()->picture(), &EventPicture::newPicture, &window, [&order]() {
        order << QString("new picture, undo steps %1, timer %2")
                     .arg(app()->undoStack()->count())
                     .arg(app()->mainTimer()->isActive() ? "running" : "stopped");
    });
    // The texture library is saved before anything of the close that could
    // wait, the plug-ins' end included.
    const QString library = app()->dataDir().absoluteFilePath("textures.ini");
    QFile::remove(library);
    window.addTexture(QStringLiteral("clip.mp4"));
    observedWindow = &window;
    pluginCalls.clear();
    QVERIFY(window.close());
    observedWindow = nullptr;
    order << pluginCalls;
    QCOMPARE(order,
             QStringList(
                 {"new picture, undo steps 0, timer running", "deinitialise without output, texture library saved"}));
    QVERIFY(QFileInfo::exists(library));
    QVERIFY(!app()->mainTimer()->isActive());
    QVERIFY(!window.outputWindow());
    // Closed once: a second close does nothing more.
    QVERIFY(window.close());
    QCOMPARE(pluginCalls, QStringList{"deinitialise without output, texture library saved"});
}

void TestMainWindow::unsavedChangesQuestion_data()
{
    // The answer; with Save, the name given to Save As (none: cancelled).
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Yes: closes") << int(QMessageBox::Yes) << QString() << true;
    QTest::newRow("Cancel: stays") << int(QMessageBox::Cancel) << QString() << false;
    QTest::newRow("Save, Save As cancelled: stays") << int(QMessageBox::Save) << QString() << false;
    QTest::newRow("Save under a name: closes once written") << int(QMessageBox::Save) << "saved.qnk" << true;
}

void TestMainWindow::unsavedChangesQuestion()
{
    QFETCH(int, answer);
    QFETCH(QString, name);
    QFETCH(bool, closes);

    MainWindow window;
    QVERIFY(openOutputs(window));
    auto *output = window.graphicsOutput();
    window.findChild<QAction *>("actionKeep_output_on_top")->trigger();
    QVERIFY(output->flags().testFlag(Qt::WindowStaysOnTopHint));
    app()->undoStack()->push(new EditStep());
    pluginCalls.clear();

    QString seen;
    answerMessageBox(&window, QMessageBox::StandardButton(answer), &seen);
    // Save opens Save As for a picture that has no file yet, once its folder
    // was looked at: it is cancelled, or given a name.
    QTemporaryDir folder;
    const QString file = folder.filePath(name);
    if (answer == QMessageBox::Save)
        answerFileDialog(&window, name.isEmpty() ? QString() : file);
    // With Save, the window closes only once the picture is written.
    QCOMPARE(window.close(), closes && answer != QMessageBox::Save);
    QTRY_VERIFY_WITH_TIMEOUT(!window.picture()->isSaving(), 30000);
    QCOMPARE(seen, QString("Unsaved Changes: You have unsaved changes, are you sure you want to quit?"));
    QCOMPARE(QFileInfo(file).isFile(), !name.isEmpty());
    QCOMPARE(window.outputWindow() == nullptr, closes);
    QCOMPARE(app()->undoStack()->count(), closes ? 0 : 1);
    QCOMPARE(pluginCalls, closes ? QStringList{"deinitialise"} : QStringList());
    if (!closes) {
        // The output stays on top again, and the ticks go on.
        QVERIFY(output->flags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(app()->mainTimer()->isActive());
        app()->undoStack()->clear();
        QVERIFY(window.close());
    }
}

void TestMainWindow::terminateAsksNothing()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    app()->undoStack()->push(new EditStep());
    pluginCalls.clear();
    // A dialog is open when the termination comes: it is dismissed, and the
    // question about unsaved changes is never asked.
    QString seen;
    answerNext<QMessageBox>(&window, [&window, &seen](QMessageBox *box) {
        seen = box->windowTitle();
        QTest::ignoreMessage(QtInfoMsg, "Unsaved changes discarded");
        window.terminate();
    });
    QMessageBox::information(&window, "Open", "A dialog");
    QCOMPARE(seen, QString("Open"));
    QVERIFY(!window.isVisible());
    QVERIFY(!window.outputWindow());
    QVERIFY(!app()->mainTimer()->isActive());
    QCOMPARE(pluginCalls, QStringList{"deinitialise"});
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::outputCloseStopsTheTicks()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    window.outputClose();
    QVERIFY(!window.outputWindow());
    QVERIFY(!app()->mainTimer()->isActive());
    // A tick that comes all the same (a plug-in's own timer) finds no output and draws nothing.
    window.frameDriver()->tick(1000);
    QVERIFY(window.close());
}

void TestMainWindow::outputClosedByTheUserKeepsTheShowGoing_data()
{
    QTest::addColumn<QString>("comeBack");
    QTest::newRow("Set Size") << "800x600";
    QTest::newRow("Full Screen") << "Full Screen";
}

// A click on the output window's close button: the window goes, not the
// show. The ticks go on composing the picture (the work area shows it, Save
// Image saves it), and the Output menu brings the window back where it was.
void TestMainWindow::outputClosedByTheUserKeepsTheShowGoing()
{
    QFETCH(QString, comeBack);
    QSettings().setValue("FullScreenMessage", true);
    MainWindow window;
    QVERIFY(openOutputs(window));
    GraphicsOutput *output = window.graphicsOutput();
    GraphicsViewport *viewport = output->firstViewport();
    QTRY_VERIFY(output->isExposed());
    const QRect place = output->geometry();
    QScreen *screen = output->screen();
    // The close the window system sends on that click.
    QVERIFY(output->close());
    QVERIFY(!output->isVisible());
    QCOMPARE(window.graphicsOutput(), output);
    QVERIFY(app()->mainTimer()->isActive());
    QVERIFY2(window.statusBar()->currentMessage().contains("Set Size"),
             qPrintable(window.statusBar()->currentMessage()));

    const int composed = viewport->compositions();
    const QColor background = app()->backgroundColour();
    app()->setBackgroundColour(Qt::red);
    QTRY_VERIFY(viewport->compositions() > composed);
    QTemporaryDir folder;
    const QString shot = folder.filePath("shot.png");
    window.requestScreenshot(shot);
    QTRY_VERIFY(QFileInfo::exists(shot));
    const QImage image(shot);
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red));

    QList<QAction *> entries = window.findChildren<QAction *>();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&comeBack](const QAction *action) { return action->text() != comeBack; }),
                  entries.end());
    QCOMPARE(entries.size(), 1);
    entries.first()->trigger();
    QVERIFY(output->isVisible());
    QTRY_VERIFY(output->isExposed());
    QCOMPARE(output->screen(), screen);
    if (comeBack == "Full Screen") {
        QVERIFY(output->windowStates().testFlag(Qt::WindowFullScreen));
    } else {
        QTRY_COMPARE(output->size(), QSize(800, 600));
        QCOMPARE(output->position(), place.topLeft());
    }
    app()->setBackgroundColour(background);
    QVERIFY(window.close());
}

void TestMainWindow::statusLineAndStatisticsEverySecond()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    app()->recordStatistic("decode", 5);
    app()->recordStatistic("decode", 7);
    QTest::ignoreMessage(QtDebugMsg, "\"decode: 2 12\"");
    QTRY_VERIFY_WITH_TIMEOUT(window.statusBar()->currentMessage().startsWith("FPS: "), 3000);
    QVERIFY(QRegularExpression("^FPS: \\d+ - TPS: \\d+ - TBS: \\d+$")
                .match(window.statusBar()->currentMessage())
                .hasMatch());
    QVERIFY(app()->statistics().isEmpty());
    QVERIFY(window.close());
}

void TestMainWindow::ticksUpdateTheTextures_data()
{
    QTest::addColumn<int>("batch");
    QTest::addColumn<bool>("async");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all, in the background") << 0 << true << QStringList({"10a 20a", "10a 20a", "10a 20a"});
    QTest::newRow("batch 0: all") << 0 << false << QStringList({"10 20", "10 20", "10 20"});
    QTest::newRow("batch 1: two at a time, from index 1") << 1 << false << QStringList({"20", "10 20", "10"});
}

void TestMainWindow::ticksUpdateTheTextures()
{
    QFETCH(int, batch);
    QFETCH(bool, async);
    QFETCH(QStringList, expected);
    MainWindow window;
    CountingTexture textures[3];
    for (CountingTexture &texture : textures)
        app()->addUpdatingTexture(&texture);
    app()->setBatchTextures(batch);
    app()->setAsyncTextures(async);
    window.frameDriver()->tick(10);
    window.frameDriver()->tick(20);
    for (CountingTexture &texture : textures)
        app()->removeUpdatingTexture(&texture);
    app()->setBatchTextures(0);
    app()->setAsyncTextures(false);

    QStringList found;
    for (const CountingTexture &texture : textures)
        found << texture.updates.join(' ');
    QCOMPARE(found, expected);
}

// A layer switched off elsewhere reaches its check box in the layer sync,
// where decode work starts; the tick waits for it before the output renders.
void TestMainWindow::decodesStartedInTheLayerSyncFinishBeforeRendering()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    app()->stopGlobalTimer();
    const QSharedPointer<Layer> layer = app()->currentLayer().dynamicCast<Layer>();
    QVERIFY(layer);
    layer->setEnabled(false);
    QAtomicInt decoded = 0;
    auto *tree = window.findChild<QTreeWidget *>("mTreeLayer");
    QVERIFY(tree);
    const QMetaObject::Connection start = connect(tree, &QTreeWidget::itemChanged, [&decoded]() {
        // Long enough to be still running when the output renders, were it not waited for.
        app()->addDecodeFuture(QtConcurrent::run([&decoded]() {
            QThread::msleep(200);
            decoded = 1;
        }));
    });
    window.frameDriver()->tick(1000);
    disconnect(start);
    QCOMPARE(int(decoded), 1);
    QCOMPARE(app()->pendingDecodeCount(), 0);
    QVERIFY(window.close());
}

void TestMainWindow::screenshot_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("written");
    // What the status bar and, for a failure, a box say: the whole text, or
    // its start when the system's words follow.
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("warnings");
    QTest::newRow("png") << "shot.png" << true << "Screenshot saved as %1" << 0;
    QTest::newRow("jpg") << "shot.jpg" << true << "Screenshot saved as %1" << 0;
    QTest::newRow("no extension") << "shot" << false
                                  << "Couldn't save the screenshot %1: the file name has no image extension" << 1;
    QTest::newRow("unknown extension") << "shot.qnk" << false
                                       << "Couldn't save the screenshot %1: the file name has no image extension" << 1;
    // The output says why, then the main window.
    QTest::newRow("missing folder") << "missing/shot.png" << false << "Couldn't save the screenshot %1: " << 2;
    QTest::newRow("folder that is a file") << "file/shot.png" << false << "Couldn't save the screenshot %1: " << 2;
}

void TestMainWindow::screenshot()
{
    QFETCH(QString, fileName);
    QFETCH(bool, written);
    QFETCH(QString, message);
    QFETCH(int, warnings);

    QTemporaryDir folder;
    QFile file(folder.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString path = folder.filePath(fileName);
    MainWindow window;
    QVERIFY(openOutputs(window));
    for (int warning = 0; warning < warnings; ++warning)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Couldn't save"));
    window.requestScreenshot(path);
    const QString expected = message.arg(path);
    QTRY_VERIFY2(window.statusBar()->currentMessage().startsWith(expected),
                 qPrintable(window.statusBar()->currentMessage()));
    const QString shown = window.statusBar()->currentMessage();
    QCOMPARE(QFileInfo::exists(path), written);
    if (written)
        QCOMPARE(QImage(path).size(), window.graphicsOutput()->size());
    // What the user asked for and did not get is told in a box too.
    QStringList boxes;
    for (const QMessageBox *box : window.findChildren<QMessageBox *>())
        boxes << box->text();
    QCOMPARE(boxes, written ? QStringList() : QStringList{shown});
    // The statistics line leaves the message alone for a while.
    QTest::qWait(1200);
    QCOMPARE(window.statusBar()->currentMessage(), shown);
    QVERIFY(window.close());
}

// The frame is read in the tick, and the file service writes it: with every
// file thread busy, the tick returns and nothing is written yet.
void TestMainWindow::screenshotWrittenAfterTheTick()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    app()->stopGlobalTimer();
    QSemaphore held;
    QSemaphore release;
    const int threads = PoolTasks::pool()->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        PoolTasks::start([&held, &release]() {
            held.release();
            release.acquire();
        });
    }
    QVERIFY(held.tryAcquire(threads, 30000));
    QTemporaryDir folder;
    const QString path = folder.filePath("shot.png");
    window.requestScreenshot(path);
    window.frameDriver()->tick(1000);
    const bool writtenInTick = QFileInfo::exists(path);
    release.release(threads);
    QVERIFY(!writtenInTick);
    QTRY_COMPARE(window.statusBar()->currentMessage(), QStringLiteral("Screenshot saved as %1").arg(path));
    QCOMPARE(QImage(path).size(), window.graphicsOutput()->size());
    QVERIFY(window.close());
}

void TestMainWindow::ticksWithoutChangesComposeNothing()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    // Ticks by hand; the first one shows what the start left to show.
    app()->stopGlobalTimer();
    GraphicsViewport *viewport = window.graphicsOutput()->firstViewport();
    window.frameDriver()->tick(1000);
    const int composed = viewport->compositions();
    renderTimes.clear();
    for (qint64 time : {1020, 1040, 1060})
        window.frameDriver()->tick(time);
    QCOMPARE(viewport->compositions(), composed);
    // Render plug-ins still run on every tick, with the last composite.
    QCOMPARE(renderTimes, (QStringList{"1020", "1040", "1060"}));

    // A screenshot's tick composes the picture again.
    QTemporaryDir folder;
    window.requestScreenshot(folder.filePath("shot.png"));
    window.frameDriver()->tick(1080);
    QCOMPARE(viewport->compositions(), composed + 1);
    QTRY_VERIFY(QFileInfo::exists(folder.filePath("shot.png")));
    window.frameDriver()->tick(1100);
    QCOMPARE(viewport->compositions(), composed + 1);
    QVERIFY(window.close());
}

void TestMainWindow::uncoveredOutputIsNotComposedAgain()
{
    // A window of another program over the output, then gone: the window
    // system asks for the output's pixels again (an expose, sent here as X
    // would send it: on a display shared with other tests, windows over the
    // output may hide it whole). The picture has not changed; its composite
    // is drawn to the window as it is. Old code composed the picture again at
    // each such expose: beside other programs, ticks seemed to compose what
    // had not changed.
    MainWindow window;
    QVERIFY(openOutputs(window));
    app()->stopGlobalTimer();
    GraphicsOutput *output = window.graphicsOutput();
    GraphicsViewport *viewport = output->firstViewport();
    window.frameDriver()->tick(1000);
    QVERIFY(output->isExposed());
    const int composed = viewport->compositions();

    QExposeEvent uncovered(QRegion(QRect(QPoint(), output->size())));
    QCoreApplication::sendEvent(output, &uncovered);
    QCOMPARE(viewport->compositions(), composed);
    window.frameDriver()->tick(1020);
    QCOMPARE(viewport->compositions(), composed);
    QVERIFY(window.close());
}

void TestMainWindow::saveImageAsksForTheFile()
{
    QTemporaryDir folder;
    QSettings().setValue("ImageSaveDir", folder.path());
    MainWindow window;
    QVERIFY(openOutputs(window));
    QString suggested;
    answerNext<FileDialog>(&window, [&suggested](FileDialog *dialog) {
        suggested = QDir(dialog->folder()).filePath(dialog->findChild<QLineEdit *>("mFileName")->text());
        dialog->accept();
    });
    window.findChild<QAction *>("actionSaveImage")->trigger();
    QTRY_VERIFY(!suggested.isEmpty());
    const QFileInfo file(suggested);
    QCOMPARE(file.absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    QVERIFY2(QRegularExpression("^Quenwick\\.\\d{4}-\\d\\d-\\d\\d\\.\\d\\d-\\d\\d-\\d\\d\\.png$")
                 .match(file.fileName())
                 .hasMatch(),
             qPrintable(file.fileName()));
    QTRY_VERIFY(file.exists());
    QCOMPARE(QSettings().value("ImageSaveDir").toString(), file.absolutePath());
    QVERIFY(window.close());
}

void TestMainWindow::saveImageStartFolder_data()
{
    // remembered: "" none, "kept" an existing folder, "gone" one removed since.
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("picturesFolder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first save: pictures folder") << "" << true << "pictures";
    QTest::newRow("first save, no pictures folder: home") << "" << false << "home";
    QTest::newRow("remembered folder") << "kept" << true << "remembered";
    QTest::newRow("remembered folder gone: pictures folder") << "gone" << true << "pictures";
}

void TestMainWindow::saveImageStartFolder()
{
    QFETCH(QString, remembered);
    QFETCH(bool, picturesFolder);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString rememberedPath = root.filePath("last");
    if (remembered == "kept")
        QVERIFY(QDir().mkpath(rememberedPath));
    if (!remembered.isEmpty())
        QSettings().setValue("ImageSaveDir", rememberedPath);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QDir(pictures).removeRecursively();
    if (picturesFolder)
        QVERIFY(QDir().mkpath(pictures));
    MainWindow window;
    QString suggested;
    window.outputControl()->setImageFileQuestion([&suggested](const QString &suggestion) {
        suggested = suggestion;
        return QString();
    });
    window.findChild<QAction *>("actionSaveImage")->trigger();
    QTRY_VERIFY(!suggested.isEmpty());
    const QMap<QString, QString> folders{
        {"pictures", pictures}, {"home", QDir::homePath()}, {"remembered", rememberedPath}};
    QCOMPARE(QFileInfo(suggested).absolutePath(), QDir(folders.value(expected)).absolutePath());
    // Nothing chosen: nothing remembered.
    QCOMPARE(QSettings().value("ImageSaveDir").toString(), remembered.isEmpty() ? QString() : rememberedPath);
    QDir(pictures).removeRecursively();
}

void TestMainWindow::setSizeResizesTheOutput()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    auto *output = window.graphicsOutput();
    output->hide();
    for (QAction *action : window.findChild<QMenu *>("menuSetSize")->actions()) {
        if (action->text() == "800x600")
            action->trigger();
    }
    QVERIFY(output->isVisible());
    QTRY_COMPARE(output->size(), QSize(800, 600));
    QVERIFY(window.close());
}

void TestMainWindow::backgroundColourDialog()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    answerNext<QColorDialog>(&window, [](QColorDialog *dialog) {
        dialog->setCurrentColor(QColor(10, 20, 30));
        dialog->accept();
    });
    window.findChild<QAction *>("actionBackgroundColour")->trigger();
    QCOMPARE(app()->backgroundColour(), QColor(10, 20, 30, 0));
    QCOMPARE(QSettings().value("GraphicsOutput/BackgroundColour").value<QColor>(), QColor(10, 20, 30, 0));
    QToolButton *button = nullptr;
    for (QToolButton *candidate : window.findChildren<QToolButton *>()) {
        if (candidate->defaultAction() == window.findChild<QAction *>("actionBackgroundColour"))
            button = candidate;
    }
    QVERIFY(button);
    QCOMPARE(button->styleSheet(), QString("background-color: rgb( 10, 20, 30 );"));
    QVERIFY(window.close());
}

QUENWICK_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
