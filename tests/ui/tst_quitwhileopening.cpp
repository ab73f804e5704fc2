#include "filebytes.h"
#include "media/testmedia.h"
#include "pipefile.h"
#include "process/programrunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include <X11/Xlib.h>

#include <csignal>

// The real program quit while the files of its picture are still opening on
// the thread pool, as a user quits right after loading a show: its windows
// go at once and the process ends soon after with status 0, whatever the
// files are. A pipe named like a film, which nobody writes to, is the file
// whose opening would never end.
class TestQuitWhileOpening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quitEndsPromptly_data();
    void quitEndsPromptly();

private:
    TestMedia mMedia;
    QString mFilm;
};

namespace {

// From the quit to the windows gone, and to the process ended: a close on
// the GUI thread takes milliseconds, the quit a second or so; these are
// generous for a loaded machine and far below a wait for the files.
const int WindowsGoneMs = 5000;
const int ExitMs = 8000;

// Windows of the program vanish while the test looks at them.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}

// Whether the program, alone on its display, still shows its main window
// (named after the picture it loaded) or its output window.
bool showsWindows(const QString &picture)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool shown = false;
    for (const QString &title :
         {QStringLiteral("[%1]").arg(picture), QStringLiteral("Quenwick v1.5.1"), QStringLiteral("Quenwick - Output")})
        shown = shown || ProgramRunner::findWindow(display, title) != 0;
    XCloseDisplay(display);
    return shown;
}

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

} // namespace

void TestQuitWhileOpening::initTestCase()
{
    XSetErrorHandler(ignoreXError);
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    mFilm = mMedia.make("film.mp4",
                        {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=2", "-c:v", "libx264", "-preset",
                         "ultrafast", "-pix_fmt", "yuv420p"});
    QVERIFY(!mFilm.isEmpty());
}

void TestQuitWhileOpening::quitEndsPromptly_data()
{
    // told: the user is told the pipe can't be a texture (a warning box),
    // closes that box and then the main window.
    QTest::addColumn<bool>("signal");
    QTest::addColumn<int>("films");
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<bool>("told");
    QTest::newRow("close, eight films") << false << 8 << false << false;
    QTest::newRow("SIGTERM, eight films") << true << 8 << false << false;
    QTest::newRow("close, a pipe") << false << 0 << true << true;
    QTest::newRow("SIGTERM, a pipe and films") << true << 4 << true << false;
}

void TestQuitWhileOpening::quitEndsPromptly()
{
    QFETCH(bool, signal);
    QFETCH(int, films);
    QFETCH(bool, pipe);
    QFETCH(bool, told);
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
    for (int i = 0; i < films; ++i) {
        files << folder + QStringLiteral("/film%1.mp4").arg(i + 1);
        QVERIFY(QFile::copy(mFilm, files.last()));
    }
    const QString picture = folder + "/show.qnk";
    QVERIFY(writeFileBytes(picture, pictureNaming(files)));

    QVERIFY(runner.start({picture}));
    QVERIFY(runner.waitForLog("Creating hash for " + files.first(), 60000));
    // Started up, while the films still open.
    QVERIFY(runner.waitForLog("First frame shown on the output", 60000));
    if (told)
        QVERIFY(runner.closeWindow([](const QString &title) { return title == QLatin1String("Textures"); }, 60000));
    QElapsedTimer quit;
    quit.start();
    QVERIFY(signal ? runner.sendSignal(SIGTERM) : runner.closeWindow(ProgramRunner::isMainWindowTitle));
    QTRY_VERIFY_WITH_TIMEOUT(!showsWindows(picture), 60000);
    const qint64 windowsGone = quit.elapsed();
    const bool exited = runner.waitForExit(60000);
    const qint64 ended = quit.elapsed();
    qInfo().noquote()
        << QStringLiteral("Windows gone after %1 ms, process ended after %2 ms").arg(windowsGone).arg(ended);
    // Nobody wrote to the pipe: it was never waited for.
    if (pipe)
        releasePipeReaders(pipePath);
    QVERIFY(exited);
    QVERIFY2(windowsGone < WindowsGoneMs, qPrintable(QString::number(windowsGone)));
    QVERIFY2(ended < ExitMs, qPrintable(QString::number(ended)));
    QCOMPARE(runner.exitCode(), 0);
    QVERIFY(runner.logLines().last().endsWith("stopped (0)\""));
}

QTEST_MAIN(TestQuitWhileOpening)
#include "tst_quitwhileopening.moc"
