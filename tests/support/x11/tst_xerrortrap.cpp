#include "process/programrunner.h"
#include "x11/xerrortrap.h"

#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

// The fixtures that read the program's windows off the X server, in a process
// without a toolkit on the display, where an X error not trapped ends the
// process: a window another client dropped after the listing, or one that
// never was, reads as no window.
class TestXErrorTrap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void goneWindowIsNotFound_data();
    void goneWindowIsNotFound();
    void errorsOfAnotherDisplayReachItsHandler();

private:
    // A mapped top-level window of this process, made by another client.
    Window makeWindow(const QString &title);

    Display *mDisplay = nullptr;
    Display *mOther = nullptr;
};

namespace {

int otherErrors = 0;

int countError(Display *, XErrorEvent *)
{
    ++otherErrors;
    return 0;
}

} // namespace

void TestXErrorTrap::initTestCase()
{
    mDisplay = XOpenDisplay(nullptr);
    mOther = XOpenDisplay(nullptr);
    QVERIFY(mDisplay && mOther);
}

void TestXErrorTrap::cleanupTestCase()
{
    if (mOther)
        XCloseDisplay(mOther);
    if (mDisplay)
        XCloseDisplay(mDisplay);
}

Window TestXErrorTrap::makeWindow(const QString &title)
{
    const Window window = XCreateSimpleWindow(mOther, DefaultRootWindow(mOther), 0, 0, 40, 30, 0, 0, 0);
    const QByteArray name = title.toUtf8();
    XStoreName(mOther, window, name.constData());
    const unsigned long pid = ::getpid();
    XChangeProperty(mOther, window, XInternAtom(mOther, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&pid), 1);
    XMapWindow(mOther, window);
    XSync(mOther, False);
    return window;
}

void TestXErrorTrap::goneWindowIsNotFound_data()
{
    QTest::addColumn<bool>("made");
    QTest::newRow("a window destroyed between the listing and the property read") << true;
    QTest::newRow("a window id that never existed") << false;
}

void TestXErrorTrap::goneWindowIsNotFound()
{
    QFETCH(bool, made);
    const QString title = QStringLiteral("Gone %1").arg(QTest::currentDataTag());
    QVector<unsigned long> listed;
    Window window = 0;
    if (made) {
        window = makeWindow(title);
        listed = ProgramRunner::topLevelWindows(mDisplay);
        QVERIFY(listed.contains(window));
        ProgramRunner::TopWindow facts;
        QVERIFY(ProgramRunner::describeWindow(mDisplay, window, facts));
        QCOMPARE(facts.title, title);
        QCOMPARE(facts.processId, qint64(::getpid()));
        QVERIFY(facts.mapped);
        XDestroyWindow(mOther, window);
        XSync(mOther, False);
    } else {
        // An id of this client's own range that no window was made with.
        window = XAllocID(mDisplay);
        listed = ProgramRunner::topLevelWindows(mDisplay) << window;
    }

    ProgramRunner::TopWindow facts;
    QVERIFY(!ProgramRunner::describeWindow(mDisplay, window, facts));
    QVERIFY(facts.title.isEmpty());
    QVERIFY(ProgramRunner::windowPixels(mDisplay, window).isNull());
    QCOMPARE(ProgramRunner::windowOrigin(mDisplay, window), QPoint());
    QCOMPARE(ProgramRunner::findWindow(mDisplay, title, listed), 0ul);
    QCOMPARE(ProgramRunner::findWindow(mDisplay, title), 0ul);
}

void TestXErrorTrap::errorsOfAnotherDisplayReachItsHandler()
{
    otherErrors = 0;
    const XErrorHandler before = XSetErrorHandler(countError);
    const Window never = XAllocID(mOther);
    {
        XErrorTrap trap(mDisplay);
        XMapWindow(mOther, never);
        XSync(mOther, False);
        QCOMPARE(otherErrors, 1);
        QVERIFY(!trap.failed());
        XMapWindow(mDisplay, XAllocID(mDisplay));
        QVERIFY(trap.failed());
        QCOMPARE(otherErrors, 1);
    }
    // The handler there before the trap is back.
    XMapWindow(mDisplay, never);
    XSync(mDisplay, False);
    QCOMPARE(otherErrors, 2);
    XSetErrorHandler(before);
}

QTEST_GUILESS_MAIN(TestXErrorTrap)
#include "tst_xerrortrap.moc"
