#include "process/programrunner.h"
#include "waituntil.h"
#include "x11/xerrortrap.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <climits>
#include <functional>

// The real program under a real window manager (openbox), on a display of its
// own: the main window, moved by the user and left there at the quit, comes
// back at the next start with its frame where it was. Its title bar is
// shorter than the 20 pixels Qt takes a title bar for when it restores a
// window near the top of the screen; a window wider than the screen comes
// back there too, and so does a window that a script's move request put at
// the screen's top left, its frame's border and title bar off the screen.
// Left mostly off the screen, or with a stored place that is
// no place on it, it comes back in view, and there again at the next start.
class TestWindowPlace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowComesBackWhereItWasLeft_data();
    void windowComesBackWhereItWasLeft();
    void windowLeftMostlyOffComesBackInView_data();
    void windowLeftMostlyOffComesBackInView();
    void unusableStoredPlaceIsNotPutBack_data();
    void unusableStoredPlaceIsNotPutBack();

private:
    // The program's main window once it is mapped, or 0.
    unsigned long waitForMainWindow() const;
    // Runs the program, has the window manager move the main window's frame
    // to the place that `placeFor` gives for the window's size, and closes it
    // there; with `wider`, the window is first made 100 pixels wider than the
    // screen. With `script`, the move is asked for as a show-control script
    // asks it, and the window itself, not its frame, goes to the place. Where
    // the frame was left, or a null point when the moved one did not get
    // within two pixels of the place.
    QPoint leaveWindowAt(ProgramRunner &runner, const std::function<QPoint(const QSize &)> &placeFor,
                         bool wider = false, bool script = false);

    QTemporaryDir mManagerFolder;
    QProcess mManager;
    Display *mDisplay = nullptr;
};

namespace {

const QString MainTitle = QStringLiteral("Quenwick v1.5.1");

// Whether a window manager runs on the display: it names its check window on
// the root (EWMH).
bool managerRuns(Display *display)
{
    XErrorTrap trap(display);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                           &after, &data)
            != Success
        || !data)
        return false;
    XFree(data);
    return items == 1;
}

} // namespace

void TestWindowPlace::initTestCase()
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        QSKIP("openbox, the window manager this test runs the program under, is not installed (scripts/setup.sh "
              "installs it)");
    mDisplay = XOpenDisplay(nullptr);
    QVERIFY(mDisplay);
    QVERIFY2(!managerRuns(mDisplay), "the test needs a display of its own, without a window manager");
    // Window titles in the smallest font: a title bar 8 pixels high.
    QFile config(mManagerFolder.filePath(QStringLiteral("rc.xml")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    QVERIFY(config.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<openbox_config xmlns=\"http://openbox.org/3.4/rc\"><theme>\n"
                         "<font place=\"ActiveWindow\"><size>1</size></font>\n"
                         "<font place=\"InactiveWindow\"><size>1</size></font>\n"
                         "</theme></openbox_config>\n")
            > 0);
    config.close();
    mManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mManager.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), config.fileName()});
    QVERIFY(mManager.waitForStarted());
    QVERIFY(waitUntil([this]() { return managerRuns(mDisplay); }));
}

void TestWindowPlace::cleanupTestCase()
{
    if (mDisplay)
        XCloseDisplay(mDisplay);
    mManager.terminate();
    mManager.waitForFinished();
}

unsigned long TestWindowPlace::waitForMainWindow() const
{
    unsigned long window = 0;
    waitUntil([&]() { return (window = ProgramRunner::findWindow(mDisplay, MainTitle)) != 0; });
    return window;
}

void TestWindowPlace::windowComesBackWhereItWasLeft_data()
{
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<bool>("wider");
    QTest::addColumn<bool>("script");
    // At the top of the screen and just below it, where the window came back
    // lower, its bottom pushed off a small screen; and lower down. A window
    // wider than the screen, as on a small one, came back 20 pixels lower,
    // and lower again at every start.
    QTest::newRow("title bar above the screen") << QPoint(1, -8) << false << false;
    QTest::newRow("at the top") << QPoint(1, 0) << false << false;
    QTest::newRow("at the top left") << QPoint(0, 0) << false << false;
    QTest::newRow("10 pixels below the top") << QPoint(1, 10) << false << false;
    QTest::newRow("inside the screen") << QPoint(300, 150) << false << false;
    QTest::newRow("wider than the screen, at the top left") << QPoint(0, 0) << true << false;
    QTest::newRow("wider than the screen, lower down") << QPoint(0, 150) << true << false;
    // A script's move puts the window's own top left corner at the place:
    // the frame's border lies a pixel off the screen's left edge. It came
    // back 20 pixels lower, and lower again at every start.
    QTest::newRow("moved by a script to the top left") << QPoint(0, 0) << false << true;
    QTest::newRow("moved by a script to the left edge, lower down") << QPoint(0, 150) << false << true;
    QTest::newRow("moved by a script to the top") << QPoint(300, 0) << false << true;
}

QPoint TestWindowPlace::leaveWindowAt(ProgramRunner &runner, const std::function<QPoint(const QSize &)> &placeFor,
                                      bool wider, bool script)
{
    if (!runner.start())
        return QPoint();
    const unsigned long window = waitForMainWindow();
    if (!window)
        return QPoint();
    if (wider) {
        const QSize size(DisplayWidth(mDisplay, DefaultScreen(mDisplay)) + 100,
                         ProgramRunner::windowSize(mDisplay, window).height());
        ProgramRunner::requestResize(mDisplay, window, size);
        if (!waitUntil([&]() { return ProgramRunner::windowSize(mDisplay, window) == size; }))
            return QPoint();
    }
    const QPoint place = placeFor(ProgramRunner::windowSize(mDisplay, window));
    const auto moved = [&]() {
        return script ? ProgramRunner::windowOrigin(mDisplay, window) : ProgramRunner::frameOrigin(mDisplay, window);
    };
    const QPoint before = moved();
    if (script)
        ProgramRunner::requestMove(mDisplay, window, place);
    else
        ProgramRunner::requestFrameMove(mDisplay, window, place);
    // Until it has moved there; a window manager may keep a pixel or two
    // more of a window on the screen.
    QPoint reached = before;
    const auto arrived = [&]() {
        reached = moved();
        return (reached == place || reached != before) && (reached - place).manhattanLength() <= 2;
    };
    if (!waitUntil(arrived))
        return QPoint();
    // The close comes after the move on the program's line to the display.
    const QPoint frame = ProgramRunner::frameOrigin(mDisplay, window);
    if (!runner.closeMainWindow() || runner.exitCode() != 0)
        return QPoint();
    return frame;
}

void TestWindowPlace::windowComesBackWhereItWasLeft()
{
    QFETCH(QPoint, place);
    QFETCH(bool, wider);
    QFETCH(bool, script);
    ProgramRunner runner;
    const QPoint left = leaveWindowAt(
        runner, [place](const QSize &) { return place; }, wider, script);
    if (script)
        QVERIFY(!left.isNull());
    else
        QCOMPARE(left, place);

    // Twice: a start that puts it back where it was left stores that place.
    for (int start = 0; start < 2; ++start) {
        QVERIFY(runner.start());
        const unsigned long window = waitForMainWindow();
        QVERIFY(window);
        // Until the frame lies where it was left, or the time is up.
        waitUntil([&]() { return ProgramRunner::frameOrigin(mDisplay, window) == left; }, 10000);
        QCOMPARE(ProgramRunner::frameOrigin(mDisplay, window), left);
        if (script)
            QCOMPARE(ProgramRunner::windowOrigin(mDisplay, window), place);
        QVERIFY(runner.closeMainWindow());
    }
}

void TestWindowPlace::windowLeftMostlyOffComesBackInView_data()
{
    // The share of the window's width past the right edge of the screen and
    // of its height past the bottom: as a window left on a screen that is
    // not there at the next start.
    QTest::addColumn<QPointF>("offScreen");
    QTest::newRow("nine tenths off to the right") << QPointF(0.9, 0);
    QTest::newRow("nine tenths off below") << QPointF(0, 0.9);
}

void TestWindowPlace::windowLeftMostlyOffComesBackInView()
{
    QFETCH(QPointF, offScreen);
    const QRect screen(0, 0, DisplayWidth(mDisplay, DefaultScreen(mDisplay)),
                       DisplayHeight(mDisplay, DefaultScreen(mDisplay)));
    ProgramRunner runner;
    const auto placeFor = [&](const QSize &size) {
        return QPoint(offScreen.x() > 0 ? screen.right() + 1 - qRound(size.width() * (1 - offScreen.x())) : 300,
                      offScreen.y() > 0 ? screen.bottom() + 1 - qRound(size.height() * (1 - offScreen.y())) : 150);
    };
    QVERIFY(!leaveWindowAt(runner, placeFor).isNull());

    QVERIFY(runner.start());
    const unsigned long window = waitForMainWindow();
    QVERIFY(window);
    // Once the window manager has framed it, at least half of it lies on the screen.
    const auto shownShare = [&]() {
        const QRect shown(ProgramRunner::windowOrigin(mDisplay, window), ProgramRunner::windowSize(mDisplay, window));
        const QRect onScreen = shown.intersected(screen);
        return double(onScreen.width()) * onScreen.height() / (double(shown.width()) * shown.height());
    };
    QVERIFY2(waitUntil([&]() { return shownShare() >= 0.5; }, 10000),
             qPrintable(QStringLiteral("%1 of the window on the screen").arg(shownShare())));
    const QPoint inView = ProgramRunner::frameOrigin(mDisplay, window);
    QVERIFY(runner.closeMainWindow());

    // Left there, it comes back there.
    QVERIFY(runner.start());
    const unsigned long again = waitForMainWindow();
    QVERIFY(again);
    waitUntil([&]() { return ProgramRunner::frameOrigin(mDisplay, again) == inView; }, 10000);
    QCOMPARE(ProgramRunner::frameOrigin(mDisplay, again), inView);
    QVERIFY(runner.closeMainWindow());
}

void TestWindowPlace::unusableStoredPlaceIsNotPutBack_data()
{
    // What the settings may hold as the frame's place after an edit, a
    // damaged file or another version.
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("far out") << QVariant(QPoint(INT_MAX, INT_MAX));
    QTest::newRow("far out the other way") << QVariant(QPoint(INT_MIN, INT_MIN));
    QTest::newRow("a text") << QVariant(QStringLiteral("somewhere"));
    QTest::newRow("a list") << QVariant(QStringList{QStringLiteral("300"), QStringLiteral("150")});
}

void TestWindowPlace::unusableStoredPlaceIsNotPutBack()
{
    QFETCH(QVariant, stored);
    const QPoint place(300, 150);
    ProgramRunner runner;
    QCOMPARE(leaveWindowAt(runner, [place](const QSize &) { return place; }), place);
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("MainWindow/FramePlace"), stored);
    }

    QVERIFY(runner.start());
    const unsigned long window = waitForMainWindow();
    QVERIFY(window);
    // The rest of the stored layout still puts it where it was left.
    waitUntil([&]() { return ProgramRunner::frameOrigin(mDisplay, window) == place; }, 10000);
    QCOMPARE(ProgramRunner::frameOrigin(mDisplay, window), place);
    QVERIFY(runner.closeMainWindow());
    QCOMPARE(runner.exitCode(), 0);
}

QTEST_MAIN(TestWindowPlace)
#include "tst_windowplace.moc"
