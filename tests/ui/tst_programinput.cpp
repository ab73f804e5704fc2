#include "filebytes.h"
#include "process/brushpicture.h"
#include "process/hungfolder.h"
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
#include <X11/keysym.h>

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
    void brushImagesOfAWatchedFolderStayOffTheGuiThread();

private:
    Window findWindow(const QString &title) const;
    // The window's contents as the X server has them.
    QImage grab(Window window) const;
    QPoint origin(Window window) const;
    // Button 1 held from one screen point to another, in small steps.
    void stroke(const QPoint &from, const QPoint &to);
    // Starts the program and waits until its main window shows the empty
    // picture, its output moved aside: the picture's area on the screen.
    void click(const QPoint &at);
    void pressKey(unsigned long keysym);
    QRect startShowingPicture(ProgramRunner &runner, const QStringList &arguments, Window &main);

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

void TestProgramInput::click(const QPoint &at)
{
    XErrorTrap trap(mDisplay);
    XTestFakeMotionEvent(mDisplay, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
    XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
    XSync(mDisplay, False);
}

void TestProgramInput::pressKey(unsigned long keysym)
{
    XErrorTrap trap(mDisplay);
    const KeyCode key = XKeysymToKeycode(mDisplay, keysym);
    XTestFakeKeyEvent(mDisplay, key, True, CurrentTime);
    XTestFakeKeyEvent(mDisplay, key, False, CurrentTime);
    XSync(mDisplay, False);
    QTest::qWait(100);
}

QRect TestProgramInput::startShowingPicture(ProgramRunner &runner, const QStringList &arguments, Window &main)
{
    runner.environment().insert(QStringLiteral("DISPLAY"), mDisplayName);
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue("FirstRun", false);
        // The Roller: a strip along the stroke, ended by the release.
        settings.setValue("MainWindow/Tool", 1);
    }
    if (!runner.start(arguments))
        return QRect();
    Window output = 0;
    if (!waitUntil([&]() {
            main = findWindow(MainTitle);
            output = findWindow(OutputTitle);
            return main && output;
        })) {
        return QRect();
    }
    // Without a window manager both windows open in the top-left corner.
    ProgramRunner::moveWindow(mDisplay, output, QPoint(1000, 100));
    if (!waitUntil([&]() { return origin(output) == QPoint(1000, 100); }))
        return QRect();

    // Until the main window has repainted where the output covered it: the
    // same picture area twice in a row, inside the window and shaped as the
    // output is (a window not painted yet, or the output's black still over
    // it, gives a larger area of another shape).
    const QSize size = ProgramRunner::windowSize(mDisplay, output);
    if (size.isEmpty())
        return QRect();
    const double outputAspect = double(size.width()) / size.height();
    QRect picture;
    if (!waitUntil([&]() {
            const QRect previous = picture;
            QTest::qWait(200);
            const QImage shot = grab(main);
            picture = blackArea(shot);
            return picture == previous && picture.width() > 200 && picture.height() > 100
                && shot.rect().adjusted(1, 1, -1, -1).contains(picture)
                && qAbs(double(picture.width()) / picture.height() - outputAspect) < 0.03 * outputAspect;
        }))
        return QRect();
    return picture.translated(origin(main));
}

void TestProgramInput::strokesInBothWindowsReachTheOutput()
{
    ProgramRunner runner;
    Window main = 0;
    const QRect picture = startShowingPicture(runner, {}, main);
    QVERIFY(!picture.isEmpty());
    const Window output = findWindow(OutputTitle);
    const QSize size = ProgramRunner::windowSize(mDisplay, output);
    auto inWorkArea = [&](double x, double y) {
        return picture.topLeft() + QPoint(int(x * picture.width()), int(y * picture.height()));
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

// The brush library's image and a picture's lie in a folder whose every
// call from the program's GUI thread is recorded: the library's tiles are
// made, the picture's shape draws with its brush image, a click on the
// library's tile picks its image and a stroke draws with it, and none of it
// touches a file there from the GUI thread.
void TestProgramInput::brushImagesOfAWatchedFolderStayOffTheGuiThread()
{
    HungFolder watched;
    QVERIFY(watched.isValid());
    ProgramRunner runner;
    watched.watchGuiThreadFor(runner.environment());
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::black);
    const QString libraryImage = watched.filePath(QStringLiteral("library.png"));
    const QString pictureImage = watched.filePath(QStringLiteral("picture.png"));
    QVERIFY(image.save(libraryImage) && image.save(pictureImage));
    // The library's tile shows a thumbnail of a colour nothing else has.
    const QColor tileColour(255, 0, 255);
    QImage thumbnail(50, 50, QImage::Format_RGB32);
    thumbnail.fill(tileColour);
    QVERIFY(QDir().mkpath(runner.dataFolder()));
    QVERIFY(writeFileBytes(runner.dataFolder() + "/brushes.dat", brushLibraryNaming(libraryImage, thumbnail)));
    // The picture's shape draws in a clear colour: the picture shows black.
    const QString show = runner.root() + "/show.qnk";
    QVERIFY(writeFileBytes(show, pictureDrawingWith(pictureImage, QString(), "#00ffffff")));

    Window main = 0;
    const QRect picture = startShowingPicture(runner, {show}, main);
    QVERIFY(!picture.isEmpty());
    QVERIFY2(runner.waitForLog("Unloading Brush: " + pictureImage), "the picture's brush image was not read");
    // The docks start hidden: the Window menu's first entry shows the Brushes dock.
    click(origin(main) + QPoint(111, 10));
    QTest::qWait(300);
    pressKey(XK_Down);
    pressKey(XK_Return);
    QRect tile;
    QVERIFY2(waitUntil([&]() {
                 const QImage shot = grab(main);
                 tile = QRect();
                 for (int y = 0; y < shot.height(); ++y) {
                     for (int x = 0; x < shot.width(); ++x) {
                         if (QColor(shot.pixel(x, y)) == tileColour)
                             tile |= QRect(x, y, 1, 1);
                     }
                 }
                 return tile.width() >= 40 && tile.height() >= 40;
             }),
             "the library's tile is not shown");
    click(origin(main) + tile.center());
    QVERIFY2(runner.waitForLog("Unloading Brush: " + libraryImage), "the library's brush image was not picked");
    // A stroke draws a shape with the brush image picked.
    const QRect shown = blackArea(grab(main)).translated(origin(main));
    stroke(shown.topLeft() + QPoint(shown.width() / 5, shown.height() / 2),
           shown.topLeft() + QPoint(shown.width() * 4 / 5, shown.height() / 2));

    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit());
    QCOMPARE(runner.exitCode(), 0);
    QVERIFY2(watched.guiThreadCalls().isEmpty(), qPrintable(watched.guiThreadCalls().join(QLatin1Char('\n'))));
}

QUENWICK_TEST_MAIN_WITH(QGuiApplication, TestProgramInput)
#include "tst_programinput.moc"
