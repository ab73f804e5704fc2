#include "app/app.h"
#include "layerpaneltestapp.h"
#include "panels/layers/layerwidget.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/tools/tooltype.h"
#include "process/programrunner.h"
#include "shapes/pictureshapes.h"
#include "testenvironment.h"
#include "textureshare.h"
#include "ui/document/picturefile.h"
#include "ui_spoutform.h"
#include "waituntil.h"
#include "x11/xerrortrap.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QListWidget>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

using share::ShareDirectory;
using share::ShareReceiver;
using share::ShareSender;

// The real program with its Spout plug-in in one process and this test as
// another program of the machine, driven from outside as a user would: the
// box "Send output via Spout" and the sender list are clicked through the
// XTest extension in the Spout dock, which the settings leave floating where
// the user put it. The test receives the program's output through the
// sharing layer and sends pictures of its own to it.
class TestSpoutProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void outputArrivesUprightInAnotherProcess();
    void senderOfThisProcessShowsOnTheOutput();
    void killedSenderLeavesTheList();
    void dockLayoutComesBackAtTheNextStart_data();
    void dockLayoutComesBackAtTheNextStart();
    void redoneShapeFindsItsSenderAgain();

private:
    // The picture: red everywhere, blue over the upper left quarter.
    void savePicture(const QString &path);
    // Where the Spout dock's parts lie, from a dock of the same form laid out here.
    void measureDock();
    // Adds the dock to the window, floating at DockGeometry, and waits until it shows there.
    static void showFloating(QMainWindow &window, QDockWidget *dock);
    // Starts the program with the Spout dock floating at DockGeometry and the
    // tool given; once the dock shows its check box, true.
    bool startProgram(ProgramRunner &runner, const QStringList &arguments, ToolType tool = ToolType::Roller);
    // The first mapped window of that title, or 0.
    unsigned long findWindow(const QString &title) const;
    QImage grab(unsigned long window) const;
    QPoint origin(unsigned long window) const;
    void click(const QPoint &at);
    // Control and the key, to the window given the keyboard focus.
    void pressControlKey(unsigned long window, unsigned long keysym);
    // Makes the sender "Test colours" and sends the two colours, one above the
    // other, five times a second, as long as the sender is made.
    static bool sendHalves(ShareSender &sender, QTimer &beat);
    // Sends the halves as sendHalves does, starts the program with the
    // full-screen quad as its tool and the output on, picks the dock's first
    // sender and covers the output with a quad of it.
    bool drawQuadOfFirstSender(ShareSender &sender, QTimer &beat, ProgramRunner &runner, unsigned long &dock);
    // Clicks the box and waits until the program sends.
    bool switchOutputOn(unsigned long dock);
    // Whether the dock's first list row holds a name: dark text on the light
    // list, or with a darkest of 200, the current row's highlight too.
    bool firstRowHasText(unsigned long dock, int darkest = 100, int index = 0) const;
    // The program's newest output frame; false until one has arrived.
    bool receiveOutput(QImage &frame);

    QTemporaryDir mFolder;
    Display *mDisplay = nullptr;
    QByteArray mDockState;
    QPoint mCheckBoxCentre;
    QRect mFirstRow;
    ShareReceiver mReceiver;
};

namespace {

const QSize PictureSize(160, 120);
const QRect DockGeometry(1480, 760, 400, 300);
// The version the main window gives its saved state.
const int MainWindowStateVersion = 0;
const QString OutputTitle = QStringLiteral("Quenwick - Output");
// The test sender's colours, of its upper and lower halves.
const QColor UpperColour(40, 200, 90);
const QColor LowerColour(200, 60, 120);

bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) <= 2 && qAbs(qGreen(pixel) - colour.green()) <= 2
        && qAbs(qBlue(pixel) - colour.blue()) <= 2;
}

QString describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel)).arg(qAlpha(pixel));
}

} // namespace

void TestSpoutProgram::initTestCase()
{
    // A directory of this test's own, which the program is given too.
    qputenv("QUENWICK_SHARE_DIRECTORY", QByteArray("qnk-test-program-") + QByteArray::number(::getpid()));
    {
        ShareSender probe;
        errno = 0;
        if (!probe.create("Probe", 1, 1))
            QSKIP(qPrintable(QStringLiteral("Shared memory (/dev/shm) cannot be used here: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    }
    mDisplay = XOpenDisplay(nullptr);
    QVERIFY(mDisplay);
    int event, error, major, minor;
    QVERIFY(XTestQueryExtension(mDisplay, &event, &error, &major, &minor));
    savePicture(mFolder.filePath("halves.qnk"));
    measureDock();
}

void TestSpoutProgram::cleanupTestCase()
{
    mReceiver.release();
    ShareDirectory::removeAll();
    if (mDisplay)
        XCloseDisplay(mDisplay);
}

void TestSpoutProgram::savePicture(const QString &path)
{
    GraphicsOutput output;
    output.resize(PictureSize);
    output.show();
    QVERIFY(QTest::qWaitForWindowExposed(&output));
    output.renderNow();
    LayerWidget panel;
    static_cast<LayerPanelTestApp *>(App::instance())->mPanel = &panel;
    panel.newPainting();
    panel.clear();
    QSharedPointer<Layer> back(new Layer());
    back->setObjectName("Back");
    panel.addLayer(back, 1, 0, 0);
    back->addTool(colourPolygon(QRectF(0, 0, 1, 1), Qt::red, PictureSize));
    QSharedPointer<Layer> corner(new Layer());
    corner->setObjectName("Corner");
    panel.addLayer(corner, 2, 0, 0);
    corner->addTool(colourPolygon(QRectF(0, 0, 0.5, 0.5), Qt::blue, PictureSize));
    QVERIFY(PictureFile::save(path, {&panel}));
    // The layers go with the panel and need the output's context.
    output.renderNow();
    panel.clear();
    static_cast<LayerPanelTestApp *>(App::instance())->mPanel = nullptr;
}

void TestSpoutProgram::measureDock()
{
    QMainWindow window;
    auto *dock = new QDockWidget(QStringLiteral("Spout"), &window);
    dock->setObjectName(QStringLiteral("SpoutDockWidget"));
    auto *form = new QWidget;
    Ui::SpoutForm layout;
    layout.setupUi(form);
    dock->setWidget(form);
    showFloating(window, dock);
    if (QTest::currentTestFailed())
        return;
    mDockState = window.saveState(MainWindowStateVersion);
    QCheckBox *box = layout.mSpoutOutput;
    QListWidget *list = layout.mSpoutList;
    // Where the box's indicator is, at its left end.
    const int side = box->height();
    mCheckBoxCentre = box->mapTo(dock, QPoint(side / 2, side / 2));
    new QListWidgetItem(QStringLiteral("A sender"), list);
    const QRect row = list->visualItemRect(list->item(0));
    mFirstRow = QRect(list->viewport()->mapTo(dock, row.topLeft()), row.size());
    delete dock;
}

void TestSpoutProgram::showFloating(QMainWindow &window, QDockWidget *dock)
{
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    // Floated while hidden: a dock not hidden shows as it floats, at a size
    // of its own, and the window system may still be resizing it when the
    // state is saved.
    dock->hide();
    dock->setFloating(true);
    dock->setGeometry(DockGeometry);
    dock->show();
    QVERIFY(QTest::qWaitForWindowExposed(dock));
    QCOMPARE(dock->geometry(), DockGeometry);
}

bool TestSpoutProgram::startProgram(ProgramRunner &runner, const QStringList &arguments, ToolType tool)
{
    // The program shares where this process does: in the same runtime folder, under the test's directory.
    runner.environment().insert(QStringLiteral("QUENWICK_SHARE_DIRECTORY"), ShareDirectory::name().c_str());
    runner.environment().insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    {
        // A returning user's: the Spout dock left open and floating, and the last tool.
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue("FirstRun", false);
        settings.setValue("MainWindow/State", mDockState);
        settings.setValue("MainWindow/Tool", int(tool));
        // White draws a texture as it is: the brush colour tints it.
        settings.setValue("ColourHarmony/Colour", QColor(Qt::white));
    }
    if (!runner.start(arguments))
        return false;
    unsigned long dock = 0;
    // Until the dock is painted: the box's indicator is light.
    return waitUntil([&]() {
        dock = findWindow(QStringLiteral("Spout"));
        const QImage shot = dock ? grab(dock) : QImage();
        return !shot.isNull() && shot.size() == DockGeometry.size() && qGray(shot.pixel(mCheckBoxCentre)) > 200;
    });
}

unsigned long TestSpoutProgram::findWindow(const QString &title) const
{
    return ProgramRunner::findWindow(mDisplay, title);
}

QImage TestSpoutProgram::grab(unsigned long window) const
{
    return ProgramRunner::windowPixels(mDisplay, window);
}

QPoint TestSpoutProgram::origin(unsigned long window) const
{
    return ProgramRunner::windowOrigin(mDisplay, window);
}

void TestSpoutProgram::click(const QPoint &at)
{
    XErrorTrap trap(mDisplay);
    XTestFakeMotionEvent(mDisplay, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
    XSync(mDisplay, False);
}

void TestSpoutProgram::pressControlKey(unsigned long window, unsigned long keysym)
{
    XErrorTrap trap(mDisplay);
    XSetInputFocus(mDisplay, window, RevertToParent, CurrentTime);
    const KeyCode control = XKeysymToKeycode(mDisplay, XK_Control_L);
    const KeyCode key = XKeysymToKeycode(mDisplay, keysym);
    XTestFakeKeyEvent(mDisplay, control, True, CurrentTime);
    XTestFakeKeyEvent(mDisplay, key, True, CurrentTime);
    XTestFakeKeyEvent(mDisplay, key, False, CurrentTime);
    XTestFakeKeyEvent(mDisplay, control, False, CurrentTime);
    XSync(mDisplay, False);
}

bool TestSpoutProgram::sendHalves(ShareSender &sender, QTimer &beat)
{
    QImage halves(32, 16, QImage::Format_RGBA8888);
    halves.fill(LowerColour);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            halves.setPixelColor(x, y, UpperColour);
    connect(&beat, &QTimer::timeout,
            [&sender, halves]() { sender.sendPixels(halves.constBits(), std::size_t(halves.bytesPerLine())); });
    beat.start(200);
    return sender.create("Test colours", 32, 16);
}

bool TestSpoutProgram::drawQuadOfFirstSender(ShareSender &sender, QTimer &beat, ProgramRunner &runner,
                                             unsigned long &dock)
{
    // The full-screen quad as the last tool: a click in the output covers it.
    if (!sendHalves(sender, beat) || !startProgram(runner, {}, ToolType::FSQ))
        return false;
    dock = findWindow(QStringLiteral("Spout"));
    if (!switchOutputOn(dock) || !waitUntil([&]() { return firstRowHasText(dock); }))
        return false;
    click(origin(dock) + mFirstRow.center());
    // The output window away from the main window, which opens in the same corner.
    unsigned long output = 0;
    if (!waitUntil([&]() { return (output = findWindow(OutputTitle)) != 0; }))
        return false;
    ProgramRunner::moveWindow(mDisplay, output, QPoint(1000, 100));
    if (!waitUntil([&]() { return origin(output) == QPoint(1000, 100); }))
        return false;
    const QSize size = ProgramRunner::windowSize(mDisplay, output);
    if (size.isEmpty())
        return false;
    click(QPoint(1000, 100) + QPoint(size.width() / 2, size.height() / 2));
    return true;
}

bool TestSpoutProgram::switchOutputOn(unsigned long dock)
{
    click(origin(dock) + mCheckBoxCentre);
    return waitUntil([]() {
        share::SenderInfo info;
        return ShareDirectory::findSender("Quenwick", info);
    });
}

bool TestSpoutProgram::firstRowHasText(unsigned long dock, int darkest, int index) const
{
    const QImage shot = grab(dock);
    if (shot.isNull())
        return false;
    const QRect row = mFirstRow.translated(0, mFirstRow.height() * index).intersected(shot.rect());
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            if (qGray(shot.pixel(x, y)) < darkest)
                return true;
    return false;
}

bool TestSpoutProgram::receiveOutput(QImage &frame)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    if (!mReceiver.open("Quenwick", width, height) || !mReceiver.receivePixels(pixels, width, height))
        return false;
    frame = QImage(pixels.data(), int(width), int(height), QImage::Format_RGBA8888).copy();
    return true;
}

void TestSpoutProgram::outputArrivesUprightInAnotherProcess()
{
    ProgramRunner runner;
    const QString picture = mFolder.filePath("halves.qnk");
    QVERIFY(startProgram(runner, {picture}));
    QVERIFY(runner.waitForLog(QStringLiteral("Picture %1 loaded").arg(picture)));
    QVERIFY(switchOutputOn(findWindow(QStringLiteral("Spout"))));

    // The program's sender holds the name against a second one.
    ShareSender rival;
    QVERIFY(!rival.create("Quenwick", 4, 4));

    // Until a frame shows the picture: the first ones may come before it.
    QImage frame;
    const auto expected = [&frame](int x, int y) {
        return x < frame.width() / 2 && y < frame.height() / 2 ? QColor(Qt::blue) : QColor(Qt::red);
    };
    QVERIFY2(waitUntil([&]() {
                 return receiveOutput(frame) && near(frame.pixel(frame.width() / 4, frame.height() / 4), Qt::blue)
                     && near(frame.pixel(3 * frame.width() / 4, 3 * frame.height() / 4), Qt::red);
             }),
             qPrintable(frame.isNull()
                            ? QStringLiteral("no frame")
                            : QStringLiteral("upper left %1, lower right %2")
                                  .arg(describe(frame.pixel(frame.width() / 4, frame.height() / 4)))
                                  .arg(describe(frame.pixel(3 * frame.width() / 4, 3 * frame.height() / 4)))));
    // Every pixel, the upper left quarter blue (row 0 is the top row), apart
    // from the quarter's edges, where the rasteriser may take either side.
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (qAbs(x - frame.width() / 2) <= 1 || qAbs(y - frame.height() / 2) <= 1)
                continue;
            QVERIFY2(near(frame.pixel(x, y), expected(x, y)),
                     qPrintable(QStringLiteral("pixel %1, %2 of %3 x %4 is %5")
                                    .arg(x)
                                    .arg(y)
                                    .arg(frame.width())
                                    .arg(frame.height())
                                    .arg(describe(frame.pixel(x, y)))));
        }
    }
    // The output window shows it the same way up.
    const QImage shown = runner.grabWindow([](const QString &title) { return title == OutputTitle; });
    QVERIFY(!shown.isNull());
    QVERIFY(near(shown.pixel(shown.width() / 4, shown.height() / 4), Qt::blue));
    QVERIFY(near(shown.pixel(shown.width() / 4, 3 * shown.height() / 4), Qt::red));

    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit());
    mReceiver.release();
}

void TestSpoutProgram::senderOfThisProcessShowsOnTheOutput()
{
    // A sender of this process, sending a frame of two colours, one above the
    // other, five times a second.
    ShareSender sender;
    QTimer beat;
    ProgramRunner runner;
    unsigned long dock = 0;
    QVERIFY(drawQuadOfFirstSender(sender, beat, runner, dock));

    QImage frame;
    QVERIFY2(waitUntil([&]() {
                 return receiveOutput(frame) && near(frame.pixel(frame.width() / 2, frame.height() / 4), UpperColour);
             }),
             qPrintable(frame.isNull() ? QStringLiteral("no frame")
                                       : describe(frame.pixel(frame.width() / 2, frame.height() / 4))));
    // The quad shows the sender's frame over the whole output, upright: every
    // pixel of one half or the other, apart from the rows where the texture's
    // filtering blends the two (a texel's height about the middle).
    const int blend = frame.height() / 16 + 2;
    for (int y = 0; y < frame.height(); ++y) {
        if (qAbs(y - frame.height() / 2) <= blend)
            continue;
        for (int x = 0; x < frame.width(); ++x)
            QVERIFY2(near(frame.pixel(x, y), y < frame.height() / 2 ? UpperColour : LowerColour),
                     qPrintable(QStringLiteral("pixel %1, %2 is %3").arg(x).arg(y).arg(describe(frame.pixel(x, y)))));
    }

    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit());
    mReceiver.release();
}

void TestSpoutProgram::killedSenderLeavesTheList()
{
    ProgramRunner runner;
    QVERIFY(startProgram(runner, {}));
    const unsigned long dock = findWindow(QStringLiteral("Spout"));
    QVERIFY(!firstRowHasText(dock));

    QProcess other;
    other.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sharesendexample"),
                {QStringLiteral("Passer-by"), QStringLiteral("100000")});
    QVERIFY(other.waitForStarted());
    QVERIFY(waitUntil([&]() { return firstRowHasText(dock); }));
    other.kill();
    QVERIFY(other.waitForFinished());
    QVERIFY(waitUntil([&]() { return !firstRowHasText(dock); }));

    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit());
}

void TestSpoutProgram::dockLayoutComesBackAtTheNextStart_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("objectName");
    QTest::newRow("the Spout plug-in's dock") << "Spout"
                                              << "SpoutDockWidget";
    QTest::newRow("a dock of the window's form") << "Layers"
                                                 << "mLayerDockWidget";
}

void TestSpoutProgram::dockLayoutComesBackAtTheNextStart()
{
    // A user left the dock open and floating; the program quit by its
    // window's close shows it there again at the next start, twice over.
    QFETCH(QString, title);
    QFETCH(QString, objectName);
    QByteArray state;
    {
        QMainWindow window;
        auto *dock = new QDockWidget(title, &window);
        dock->setObjectName(objectName);
        dock->setWidget(new QWidget);
        showFloating(window, dock);
        if (QTest::currentTestFailed())
            return;
        state = window.saveState(MainWindowStateVersion);
    }
    ProgramRunner runner;
    runner.environment().insert(QStringLiteral("QUENWICK_SHARE_DIRECTORY"), ShareDirectory::name().c_str());
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue("FirstRun", false);
        settings.setValue("MainWindow/State", state);
    }
    for (const char *start : {"first start", "next start", "the start after"}) {
        QVERIFY2(runner.start(), start);
        QVERIFY2(waitUntil([&]() {
                     const unsigned long dock = findWindow(title);
                     return dock && grab(dock).size() == DockGeometry.size();
                 }),
                 start);
        QVERIFY2(runner.closeMainWindow(), start);
    }
}

void TestSpoutProgram::redoneShapeFindsItsSenderAgain()
{
    ShareSender sender;
    QTimer beat;
    ProgramRunner runner;
    unsigned long dock = 0;
    QVERIFY(drawQuadOfFirstSender(sender, beat, runner, dock));
    QImage frame;
    const auto showsSender = [&]() {
        return receiveOutput(frame) && near(frame.pixel(frame.width() / 2, frame.height() / 4), UpperColour)
            && near(frame.pixel(frame.width() / 2, 3 * frame.height() / 4), LowerColour);
    };
    QVERIFY(waitUntil(showsSender));

    // Undone: the output no longer shows the sender.
    unsigned long main = 0;
    QVERIFY(waitUntil([&]() {
        main = ProgramRunner::findWindow(mDisplay, QStringLiteral("Quenwick v1.5.1"));
        return main != 0;
    }));
    pressControlKey(main, XK_z);
    {
        XErrorTrap trap(mDisplay);
        XRaiseWindow(mDisplay, dock);
    }
    QVERIFY(waitUntil([&]() { return receiveOutput(frame) && !showsSender(); }));
    // Another sender picked for the brush; the first one gone and dropped
    // from the list (no brush uses it), then back under its name and picked again.
    ShareSender other;
    QVERIFY(other.create("Other colours", 32, 16));
    QVERIFY(waitUntil([&]() { return firstRowHasText(dock, 200, 1); }));
    click(origin(dock) + mFirstRow.translated(0, mFirstRow.height()).center());
    beat.stop();
    sender.release();
    QVERIFY(waitUntil([&]() { return !firstRowHasText(dock, 200, 1); }));
    QVERIFY(sender.create("Test colours", 32, 16));
    beat.start(200);
    QVERIFY(waitUntil([&]() { return firstRowHasText(dock, 200, 1); }));
    click(origin(dock) + mFirstRow.translated(0, mFirstRow.height()).center());
    // Redone: the shape shows the sender again.
    pressControlKey(main, XK_y);
    QVERIFY2(waitUntil(showsSender),
             qPrintable(frame.isNull() ? QStringLiteral("no frame")
                                       : describe(frame.pixel(frame.width() / 2, frame.height() / 4))));

    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit());
    mReceiver.release();
}

QUENWICK_TEST_MAIN_WITH(LayerPanelTestApp, TestSpoutProgram)
#include "tst_spoutprogram.moc"
