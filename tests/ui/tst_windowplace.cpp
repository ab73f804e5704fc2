#include "process/programrunner.h"
#include "waituntil.h"
#include "x11/xerrortrap.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// The real program under a real window manager (openbox), on a display of its
// own: the main window, moved by the user and left there at the quit, comes
// back at the next start with its frame where it was. Its title bar is
// shorter than the 20 pixels Qt takes a title bar for when it restores a
// window near the top of the screen.
class TestWindowPlace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowComesBackWhereItWasLeft_data();
    void windowComesBackWhereItWasLeft();

private:
    // The program's main window once it is mapped, or 0.
    unsigned long waitForMainWindow() const;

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
    // At the top of the screen and just below it, where the window came back
    // lower, its bottom pushed off a small screen; and lower down.
    QTest::newRow("title bar above the screen") << QPoint(1, -8);
    QTest::newRow("at the top") << QPoint(1, 0);
    QTest::newRow("10 pixels below the top") << QPoint(1, 10);
    QTest::newRow("inside the screen") << QPoint(300, 150);
}

void TestWindowPlace::windowComesBackWhereItWasLeft()
{
    QFETCH(QPoint, place);
    ProgramRunner runner;
    QVERIFY(runner.start());
    unsigned long window = waitForMainWindow();
    QVERIFY(window);
    ProgramRunner::requestFrameMove(mDisplay, window, place);
    QVERIFY(waitUntil([&]() { return ProgramRunner::frameOrigin(mDisplay, window) == place; }));
    // The close comes after the move on the program's line to the display.
    QVERIFY(runner.closeMainWindow());
    QCOMPARE(runner.exitCode(), 0);

    QVERIFY(runner.start());
    window = waitForMainWindow();
    QVERIFY(window);
    // Until the frame lies where it was left, or the time is up.
    waitUntil([&]() { return ProgramRunner::frameOrigin(mDisplay, window) == place; }, 10000);
    QCOMPARE(ProgramRunner::frameOrigin(mDisplay, window), place);
    QVERIFY(runner.closeMainWindow());
}

QTEST_MAIN(TestWindowPlace)
#include "tst_windowplace.moc"
