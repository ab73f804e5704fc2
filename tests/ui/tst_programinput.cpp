#include "process/programrunner.h"
#include "testenvironment.h"
#include "waituntil.h"
#include "x11/xerrortrap.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSettings>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <csignal>

// The real program driven from outside as a user would: pointer strokes sent
// through the XTest extension to the work area and to the output window
// draw Roller strips, which the output window then shows. The program runs
// on an X server of its own, so no other test's window takes the pointer.
class TestProgramInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void strokesInBothWindowsReachTheOutput();

private:
    Window findWindow(const QString &title) const;
    // The window's contents as the X server has them.
    QImage grab(Window window) const;
    QPoint origin(Window window) const;
    // Button 1 held from one screen point to another, in small steps.
    void stroke(const QPoint &from, const QPoint &to);

    QProcess mServer;
    QString mDisplayName;
    Display *mDisplay = nullptr;
};

namespace {

const QString MainTitle = QStringLiteral("Quenwick v1.5.1");
const QString OutputTitle = QStringLiteral("Quenwick - Output");

bool isBlack(QRgb pixel)
{
    return qRed(pixel) < 8 && qGreen(pixel) < 8 && qBlue(pixel) < 8;
}

// The picture in the work area: the rows and columns of the largest black
// area (the empty picture over the grey work area).
QRect blackArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        int start = 0;
        for (int x = 0; x <= image.width(); ++x) {
            if (x < image.width() && isBlack(image.pixel(x, y)))
                continue;
            if (x - start > 200)
                area |= QRect(start, y, x - start, 1);
            start = x + 1;
        }
    }
    return area;
}

} // namespace

void TestProgramInput::initTestCase()
{
    int number = 400 + int(QCoreApplication::applicationPid() % 400);
    while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    mDisplayName = QStringLiteral(":%1").arg(number);
    mServer.start(QStringLiteral("Xvfb"),
                  {mDisplayName, "-screen", "0", "1920x1080x24", "+extension", "GLX", "-nolisten", "tcp"});
    QVERIFY(mServer.waitForStarted());
    QVERIFY(waitUntil([this]() {
        mDisplay = XOpenDisplay(mDisplayName.toLatin1().constData());
        return mDisplay;
    }));
    int event, error, major, minor;
    QVERIFY(XTestQueryExtension(mDisplay, &event, &error, &major, &minor));
}

void TestProgramInput::cleanupTestCase()
{
    if (mDisplay)
        XCloseDisplay(mDisplay);
    mServer.terminate();
    mServer.waitForFinished();
}

Window TestProgramInput::findWindow(const QString &title) const
{
    return ProgramRunner::findWindow(mDisplay, title);
}

QImage TestProgramInput::grab(Window window) const
{
    return ProgramRunner::windowPixels(mDisplay, window);
}

QPoint TestProgramInput::origin(Window window) const
{
    return ProgramRunner::windowOrigin(mDisplay, window);
}

void TestProgramInput::stroke(const QPoint &from, const QPoint &to)
{
    XErrorTrap trap(mDisplay);
    XTestFakeMotionEvent(mDisplay, -1, from.x(), from.y(), CurrentTime);
    XSync(mDisplay, False);
    QTest::qWait(50);
    XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
    const int steps = 40;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + (to - from) * step / steps;
        XTestFakeMotionEvent(mDisplay, -1, at.x(), at.y(), CurrentTime);
        XSync(mDisplay, False);
        QTest::qWait(15);
    }
    XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
    XSync(mDisplay, False);
    QTest::qWait(100);
}

void TestProgramInput::strokesInBothWindowsReachTheOutput()
{
    ProgramRunner runner;
    runner.environment().insert(QStringLiteral("DISPLAY"), mDisplayName);
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue("FirstRun", false);
        // The Roller: a strip along the stroke, ended by the release.
        settings.setValue("MainWindow/Tool", 1);
    }
    QVERIFY(runner.start());
    Window main = 0;
    Window output = 0;
    QVERIFY(waitUntil([&]() {
        main = findWindow(MainTitle);
        output = findWindow(OutputTitle);
        return main && output;
    }));
    // Without a window manager both windows open in the top-left corner.
    ProgramRunner::moveWindow(mDisplay, output, QPoint(1000, 100));
    QVERIFY(waitUntil([&]() { return origin(output) == QPoint(1000, 100); }));

    // Until the main window has repainted where the output covered it: the
    // same picture area twice in a row, inside the window and shaped as the
    // output is (a window not painted yet, or the output's black still over
    // it, gives a larger area of another shape).
    const QSize size = ProgramRunner::windowSize(mDisplay, output);
    QVERIFY(!size.isEmpty());
    const double outputAspect = double(size.width()) / size.height();
    QRect picture;
    QVERIFY(waitUntil([&]() {
        const QRect previous = picture;
        QTest::qWait(200);
        const QImage shot = grab(main);
        picture = blackArea(shot);
        return picture == previous && picture.width() > 200 && picture.height() > 100
            && shot.rect().adjusted(1, 1, -1, -1).contains(picture)
            && qAbs(double(picture.width()) / picture.height() - outputAspect) < 0.03 * outputAspect;
    }));
    const QPoint mainOrigin = origin(main);
    auto inWorkArea = [&](double x, double y) {
        return mainOrigin + picture.topLeft() + QPoint(int(x * picture.width()), int(y * picture.height()));
    };
    stroke(inWorkArea(0.2, 0.3), inWorkArea(0.8, 0.3));

    auto inOutput = [&](double x, double y) {
        return QPoint(1000, 100) + QPoint(int(x * size.width()), int(y * size.height()));
    };
    stroke(inOutput(0.2, 0.7), inOutput(0.8, 0.7));

    // The next ticks show both strips on the output, and nothing between them.
    auto at = [&size](const QImage &image, double x, double y) {
        return image.pixel(int(x * size.width()), int(y * size.height()));
    };
    QImage shown;
    QVERIFY(waitUntil([&]() {
        shown = grab(output);
        return !isBlack(at(shown, 0.5, 0.3)) && !isBlack(at(shown, 0.5, 0.7));
    }));
    QVERIFY(isBlack(at(shown, 0.5, 0.5)));
    QVERIFY(isBlack(at(shown, 0.05, 0.05)));
    QVERIFY(isBlack(at(shown, 0.9, 0.3)));

    // The drawing is unsaved: a termination signal ends the program without asking.
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit());
    QCOMPARE(runner.exitCode(), 0);
}

QUENWICK_TEST_MAIN_WITH(QGuiApplication, TestProgramInput)
#include "tst_programinput.moc"
