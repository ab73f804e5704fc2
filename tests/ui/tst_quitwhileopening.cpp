#include "filebytes.h"
#include "media/testmedia.h"
#include "pipefile.h"
#include "process/programrunner.h"
#include "process/quitclock.h"
#include "x11/xerrortrap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>

#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

// The real program quit while the files of its picture are still opening on
// the thread pool, as a user quits right after loading a show: its windows
// go at once and the process ends within the bound with status 0, whatever
// the files are, and says nothing against the intact ones. A pipe named like
// a film, which nobody writes to, is the file whose opening would never end;
// large stills keep the thread that makes textures' storage busy; a large
// brush image is still being read when the library is saved. Beside a busy
// loop on every core, a termination as large stills open ends the process
// cleanly every time: no task of the file threads outlives the end.
class TestQuitWhileOpening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quitEndsPromptly_data();
    void quitEndsPromptly();
    void quitBesideBusyCores_data();
    void quitBesideBusyCores();

private:
    TestMedia mMedia;
    QString mFilm;
    QString mStill;
    QString mBrush;
};

namespace {

// From the bare process's end to the windows gone: a close on the GUI thread
// takes milliseconds, and the libraries are written before the windows go.
const int WindowsGoneMs = 1500;

// Whether the program, alone on its display, still shows its main window
// (named after the picture it loaded) or its output window.
bool showsWindows(const QString &picture)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool shown = false;
    {
        // Windows of the program vanish while the test looks at them.
        XErrorTrap trap(display);
        for (const QString &title : {QStringLiteral("[%1]").arg(picture), QStringLiteral("Quenwick v1.5.1"),
                                     QStringLiteral("Quenwick - Output")})
            shown = shown || ProgramRunner::findWindow(display, title) != 0;
    }
    XCloseDisplay(display);
    return shown;
}

// Quits a row of quitBesideBusyCores() makes, one after the other.
const int Repetitions = 2;

// A loop computing on every core for as long as it lives: the other work of
// a loaded machine, which leaves the program's threads little time.
class BusyCores
{
public:
    BusyCores()
    {
        for (int core = 0; core < QThread::idealThreadCount(); ++core) {
            mLoops.emplace_back([this]() {
                while (!mStop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores()
    {
        mStop = true;
        for (std::thread &loop : mLoops)
            loop.join();
    }
    BusyCores(const BusyCores &) = delete;
    BusyCores &operator=(const BusyCores &) = delete;

private:
    std::atomic<bool> mStop{false};
    std::vector<std::thread> mLoops;
};

// A picture of no shapes whose texture entries name the files, each with a
// hash, so that the thread pool opens them as the picture loads.
QByteArray pictureNaming(const QStringList &files)
{
    QByteArray text("[qnk]\nversion=1\nvalues=1\n\n[textures]\n");
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray key = "entries\\" + QByteArray::number(i + 1) + "\\";
        text += key + "filename=" + files.at(i).toUtf8() + "\n";
        text += key + "md5=" + QUuid::createUuid().toByteArray() + "\n";
        text += key + "uuid=" + QUuid::createUuid().toByteArray() + "\n";
    }
    return text + "entries\\size=" + QByteArray::number(files.size()) + "\n";
}

// Copies of the file in the folder, named by the pattern ("film%1.mp4").
bool copies(const QString &file, int count, const QString &folder, const QString &pattern, QStringList &files)
{
    for (int i = 0; i < count; ++i) {
        files << folder + QLatin1Char('/') + pattern.arg(i + 1);
        if (!QFile::copy(file, files.last()))
            return false;
    }
    return true;
}

// The log's warnings that name one of the files.
QStringList warningsAbout(const QStringList &lines, const QStringList &files)
{
    QStringList found;
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("[WARNING]")) && !line.startsWith(QLatin1String("[CRITICAL]")))
            continue;
        for (const QString &file : files) {
            if (line.contains(file))
                found << line;
        }
    }
    return found;
}

} // namespace

void TestQuitWhileOpening::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    mFilm = mMedia.make("film.mp4",
                        {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=2", "-c:v", "libx264", "-preset",
                         "ultrafast", "-pix_fmt", "yuv420p"});
    QVERIFY(!mFilm.isEmpty());
    // A camera's 24-megapixel photo.
    mStill = mMedia.make("still.jpg", {"-f", "lavfi", "-i", "testsrc2=s=6000x4000", "-frames:v", "1"});
    QVERIFY(!mStill.isEmpty());
    // Power-of-two sides: it is read, and never scaled.
    mBrush = mMedia.make("brush.png", {"-f", "lavfi", "-i", "testsrc2=s=8192x8192", "-frames:v", "1"});
    QVERIFY(!mBrush.isEmpty());
}

void TestQuitWhileOpening::quitEndsPromptly_data()
{
    // told: the user is told the pipe can't be a texture (a warning box),
    // closes that box and then the main window.
    QTest::addColumn<bool>("signal");
    QTest::addColumn<int>("films");
    QTest::addColumn<int>("stills");
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<bool>("told");
    QTest::addColumn<bool>("brush");
    QTest::newRow("close, eight films") << false << 8 << 0 << false << false << false;
    QTest::newRow("SIGTERM, eight films") << true << 8 << 0 << false << false << false;
    QTest::newRow("close, twelve large stills") << false << 0 << 12 << false << false << false;
    QTest::newRow("SIGTERM, twelve large stills") << true << 0 << 12 << false << false << false;
    QTest::newRow("close, a pipe") << false << 0 << 0 << true << true << false;
    QTest::newRow("SIGTERM, a pipe and films") << true << 4 << 0 << true << false << false;
    QTest::newRow("close, a large brush image") << false << 0 << 0 << false << false << true;
}

void TestQuitWhileOpening::quitEndsPromptly()
{
    QFETCH(bool, signal);
    QFETCH(int, films);
    QFETCH(int, stills);
    QFETCH(bool, pipe);
    QFETCH(bool, told);
    QFETCH(bool, brush);
    ProgramRunner runner;
    const QString folder = runner.root() + "/media";
    QVERIFY(QDir().mkpath(folder));
    QStringList files;
    // The pipe first, so that its opening is under way at the quit.
    const QString pipePath = folder + "/pipe.mp4";
    if (pipe) {
        QVERIFY(makePipe(pipePath));
        files << pipePath;
    }
    QStringList intact;
    QVERIFY(copies(mFilm, films, folder, QStringLiteral("film%1.mp4"), intact));
    QVERIFY(copies(mStill, stills, folder, QStringLiteral("still%1.jpg"), intact));
    files << intact;
    const QString picture = folder + "/show.qnk";
    QVERIFY(writeFileBytes(picture, pictureNaming(files)));
    // At its first start the program reads every brush image of the folder
    // beside it into its library.
    if (brush) {
        const QString application = runner.root() + "/app";
        QVERIFY(QDir().mkpath(application + "/brushes"));
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/Quenwick", application + "/Quenwick"));
        QVERIFY(QFile::copy(mBrush, application + "/brushes/brush.png"));
        runner.setApplicationFolder(application);
        intact << application + "/brushes/brush.png";
    }

    QVERIFY(runner.start({picture}));
    QVERIFY(runner.waitForLog(brush ? QStringLiteral("Loading Brush: ") : "Creating hash for " + files.first(), 60000));
    // Started up, while the files still open.
    QVERIFY(runner.waitForLog("First frame shown on the output", 60000));
    if (told)
        QVERIFY(runner.closeWindow([](const QString &title) { return title == QLatin1String("Textures"); }, 60000));
    QuitClock clock;
    QVERIFY(clock.quit(runner, signal ? std::function<bool()>() : [&runner]() {
        return runner.closeWindow(ProgramRunner::isMainWindowTitle);
    }));
    QTRY_VERIFY_WITH_TIMEOUT(!showsWindows(picture), 60000);
    const qint64 windowsGone = clock.elapsed();
    const bool ended = clock.waitForEnd(runner);
    qInfo().noquote() << QStringLiteral("Windows gone after %1 ms, %2").arg(windowsGone).arg(clock.report());
    // Nobody wrote to the pipe: it was never waited for.
    if (pipe)
        releasePipeReaders(pipePath);
    QVERIFY(ended);
    QVERIFY2(clock.within(windowsGone, WindowsGoneMs), qPrintable(QString::number(windowsGone)));
    QVERIFY2(clock.endedInTime(), qPrintable(clock.report()));
    QCOMPARE(runner.exitCode(), 0);
    const QStringList lines = runner.logLines();
    QVERIFY2(lines.last().endsWith("stopped (0)\""), qPrintable(lines.mid(lines.size() - 3).join(QLatin1Char('\n'))));
    // The reads the quit cut short say nothing against the files.
    const QStringList warnings = warningsAbout(lines, intact);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestQuitWhileOpening::quitBesideBusyCores_data()
{
    // The camera photos of twelve that have opened when the termination comes.
    QTest::addColumn<int>("opened");
    QTest::newRow("the first photo open") << 1;
    QTest::newRow("half the photos open") << 6;
}

// Twelve camera photos opening, each on a file thread, and a busy loop on
// every core: a termination ends the process with status 0 every time. The
// decoders' closes, queued as the application goes, run within the end's
// bound, or the process ends without destroying anything under them. Old
// code let the closes outlive main(), into the destruction of what they use
// (2 of 54 such quits were a segmentation fault).
void TestQuitWhileOpening::quitBesideBusyCores()
{
    QFETCH(int, opened);
    const int stills = 12;
    const BusyCores busy;
    for (int quit = 0; quit < Repetitions; ++quit) {
        ProgramRunner runner;
        const QString folder = runner.root() + "/media";
        QVERIFY(QDir().mkpath(folder));
        QStringList files;
        QVERIFY(copies(mStill, stills, folder, QStringLiteral("still%1.jpg"), files));
        const QString picture = runner.root() + "/show.qnk";
        QVERIFY(writeFileBytes(picture, pictureNaming(files)));

        QVERIFY(runner.start({picture}));
        const QString openedLine = "Texture opened: " + folder + "/";
        QVERIFY2(
            runner.waitForLines(
                [&openedLine, opened](const QStringList &lines) { return lines.filter(openedLine).size() >= opened; },
                ProgramRunner::RunMs),
            "the photos did not open");
        QVERIFY(runner.sendSignal(SIGTERM));
        QVERIFY2(runner.waitForExit(ProgramRunner::RunMs), "not ended");
        const QByteArray errors = runner.standardError();
        QVERIFY2(!runner.crashed(), errors.right(2000).constData());
        QCOMPARE(runner.exitCode(), 0);
        const QStringList lines = runner.logLines();
        QVERIFY2(!lines.isEmpty() && lines.last().endsWith("stopped (0)\""),
                 qPrintable(lines.mid(lines.size() - 3).join(QLatin1Char('\n'))));
    }
}

QTEST_MAIN(TestQuitWhileOpening)
#include "tst_quitwhileopening.moc"
