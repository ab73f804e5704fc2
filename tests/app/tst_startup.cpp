#include "app/app.h"
#include "filebytes.h"
#include "gl/glfixture.h"
#include "media/dxtbytes.h"
#include "media/gifbytes.h"
#include "media/texturelibraryfile.h"
#include "process/hungfolder.h"
#include "process/programrunner.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Start-up and shut-down of the real executable, and the main window's
// contract for the picture named on the command line.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void runLogsStartAndShutDownInOrder();
    void twoRunsAppend();
    void examplePluginRunsInTheProgram();
    void unknownOptionEndsWithCodeOne();
    void translationFallback_data();
    void translationFallback();
    void firstStartOpensLargeMediaWhole();
    void startPictureLoadsOnContext();
    void startPictureLoadsAtOnceWhenContextIsUp();
    void startPictureLoadsAfterTheStartupDialog();
    void terminationSignalShutsDownInOrder_data();
    void terminationSignalShutsDownInOrder();
    void closedTerminalEndsTheProgramBeforeItsPrivateDisplay();
    void terminationDuringTheStartupDialog();
    void terminationEarlyInTheStart_data();
    void terminationEarlyInTheStart();
    void secondTerminationWhileEnding_data();
    void secondTerminationWhileEnding();
};

namespace {

QString quoted(const QString &text)
{
    return QStringLiteral("[DEBUG] \"%1\"").arg(text);
}

// Makes a translation file with lrelease in the given folder.
bool makeTranslation(const QString &folder, const QString &baseName)
{
    const QString source = folder + "/" + baseName + ".ts";
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"de\">\n"
               "<context><name>App</name><message><source>Add Layer</source>"
               "<translation>Ebene hinzuf\xc3\xbcgen</translation></message></context>\n</TS>\n");
    file.close();
    return QProcess::execute(LRELEASE, {"-silent", source, "-qm", folder + "/" + baseName + ".qm"}) == 0;
}

// A private application folder for the runner: a copy of the executable in
// a folder of its own, where the test puts "language" or "textures".
QString privateApplicationFolder(ProgramRunner &runner)
{
    const QString folder = runner.root() + "/app";
    if (!QDir().mkpath(folder)
        || !QFile::copy(QCoreApplication::applicationDirPath() + "/Quenwick", folder + "/Quenwick"))
        return QString();
    runner.setApplicationFolder(folder);
    return folder;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The first step of the order that no later line of the log starts with; empty when all are there in order.
QString firstMissingStep(const QStringList &lines, const QStringList &order)
{
    int at = 0;
    for (const QString &step : order) {
        while (at < lines.size() && !lines.at(at).startsWith(step))
            ++at;
        if (at == lines.size())
            return step;
    }
    return QString();
}

// The process that serves a local X display, as its socket tells; 0 when none answers.
pid_t displayServer(const QString &display)
{
    const QByteArray path = "/tmp/.X11-unix/X" + display.mid(1).toLatin1();
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return 0;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ucred peer = {};
    socklen_t size = sizeof peer;
    const bool known = socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    if (socket >= 0)
        ::close(socket);
    return known ? peer.pid : 0;
}

// False once the process has ended (reaped or not).
bool processRuns(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    return status.open(QIODevice::ReadOnly) && !status.readAll().contains(") Z ");
}

} // namespace

void TestStartup::runLogsStartAndShutDownInOrder()
{
    ProgramRunner runner;
    QVERIFY(!QDir(runner.dataFolder()).exists());
    QVERIFY(runner.runOnce());
    QCOMPARE(runner.exitCode(), 0);

    const QStringList lines = runner.logLines();
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), quoted("Quenwick 1.5.1 started"));
    QCOMPARE(lines.last(), quoted("Quenwick 1.5.1 stopped (0)"));
    const QStringList order = {"[DEBUG] Creating application", "[DEBUG] Initialising ffmpeg",
                               "[DEBUG] Creating main window", "[DEBUG] Deleting main window",
                               "[DEBUG] Deleting application"};
    int at = 0;
    for (const QString &step : order) {
        const int found = lines.indexOf(step, at);
        QVERIFY2(found > 0, qPrintable(step));
        at = found + 1;
    }
    QVERIFY(QDir(runner.dataFolder()).exists("presets"));
    QVERIFY(QDir(runner.dataFolder()).exists("plugins"));
    QSettings settings(runner.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("FirstRun", true).toBool(), false);
}

void TestStartup::twoRunsAppend()
{
    ProgramRunner runner;
    QVERIFY(runner.runOnce());
    QVERIFY(runner.runOnce());
    const QStringList lines = runner.logLines();
    QCOMPARE(lines.count(quoted("Quenwick 1.5.1 started")), 2);
    QCOMPARE(lines.count(quoted("Quenwick 1.5.1 stopped (0)")), 2);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith('['), qPrintable(line));
}

void TestStartup::examplePluginRunsInTheProgram()
{
    // The example plug-in lies in the "plugins" folder beside the executable.
    ProgramRunner runner;
    QVERIFY(runner.start());
    QVERIFY(runner.waitForLog("Example plug-in rendered its first frame", ProgramRunner::RunMs));
    QVERIFY(runner.closeMainWindow(ProgramRunner::RunMs));
    QCOMPARE(runner.exitCode(), 0);

    const QString plugin = QCoreApplication::applicationDirPath() + "/plugins/qnk_example.so";
    const QStringList order = {quoted("Loading Plugin " + plugin),      "[DEBUG] Creating main window",
                               "[DEBUG] Example plug-in initialised",   "[DEBUG] \"Example plug-in rendered",
                               "[DEBUG] Example plug-in deinitialised", "[DEBUG] Deleting main window",
                               "[DEBUG] Deleting application"};
    const QStringList lines = runner.logLines();
    QCOMPARE(firstMissingStep(lines, order), QString());
    for (const QString &line : lines)
        QVERIFY2(!line.startsWith("[WARNING]") || line.contains("translation"), qPrintable(line));
}

void TestStartup::unknownOptionEndsWithCodeOne()
{
    ProgramRunner runner;
    QVERIFY(runner.start({"--no-such-option"}));
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    QCOMPARE(runner.exitCode(), 1);
}

void TestStartup::translationFallback_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("present");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("language file found through the first name")
        << "de_AT.UTF-8"
        << "Quenwick.de" << QStringList{"[DEBUG] \"Using translation file [Quenwick.de.at]\""};
    QTest::newRow("nothing present") << "de_AT.UTF-8" << QString()
                                     << QStringList{"[WARNING] \"Couldn't load translation [Quenwick.de.at]\"",
                                                    "[WARNING] \"Couldn't load translation [Quenwick.de]\""};
    // The program's own language needs no translation.
    QTest::newRow("English, nothing present") << "en_GB.UTF-8" << QString() << QStringList();
    QTest::newRow("C locale, nothing present") << "C" << QString() << QStringList();
}

void TestStartup::translationFallback()
{
    QFETCH(QString, locale);
    QFETCH(QString, present);
    QFETCH(QStringList, expected);

    ProgramRunner runner;
    const QString appFolder = privateApplicationFolder(runner);
    QVERIFY(!appFolder.isEmpty());
    QVERIFY(QDir().mkpath(appFolder + "/language"));
    if (!present.isEmpty())
        QVERIFY(makeTranslation(appFolder + "/language", present));
    runner.environment().insert("LC_ALL", locale);
    runner.environment().insert("LANG", locale);
    QVERIFY(runner.runOnce());

    QStringList found;
    for (const QString &line : runner.logLines()) {
        if (line.contains("translation"))
            found << line;
    }
    QCOMPARE(found, expected);
}

// Media above the 512 pixels assumed before any window draws, in the
// "textures" folder at the first start: the library opens them at their own
// size, as the driver (up to 16384 under llvmpipe) takes them.
void TestStartup::firstStartOpensLargeMediaWhole()
{
    ProgramRunner runner;
    const QString appFolder = privateApplicationFolder(runner);
    QVERIFY(!appFolder.isEmpty());
    QVERIFY(QDir().mkpath(appFolder + "/textures"));
    QVERIFY(writeFile(appFolder + "/textures/large.gif",
                      gifBytes(solidFramesGif(QSize(1024, 768), {qRgb(255, 0, 0), qRgb(0, 255, 0)}, {10, 10}))));
    // DXT1: 1 in the file's flags and in libsquish's.
    QVERIFY(writeFile(appFolder + "/textures/large.dxt",
                      dxtFileBytes(QSize(1920, 1080), 25000, 1, 1, {Qt::red, Qt::blue})));
    const QMap<QString, QSize> expected{{"large.gif", QSize(1024, 768)}, {"large.dxt", QSize(1920, 1080)}};
    QVERIFY(runner.runUntilOpened(expected.keys()));
    QCOMPARE(runner.exitCode(), 0);

    QCOMPARE(textureLibrarySizes(runner.dataFolder() + "/textures.ini"), expected);
    for (const QString &line : runner.logLines())
        QVERIFY2(!line.contains("not between"), qPrintable(line));
}

void TestStartup::startPictureLoadsOnContext()
{
    MainWindow window;
    window.setLoadFileName("a b.qnk");
    QTest::ignoreMessage(QtDebugMsg, "\"Loading picture a b.qnk\"");
    emit App::instance()->contextInitialised();
    // Only once: the name is forgotten after loading.
    emit App::instance()->contextInitialised();
}

void TestStartup::startPictureLoadsAtOnceWhenContextIsUp()
{
    MainWindow window;
    GLFixture gl;
    QVERIFY(gl.initialise(QSize(4, 4)));
    QVERIFY(gl.makeCurrent());
    App::instance()->initialiseOpenGL(nullptr);
    QVERIFY(App::instance()->openGLInitialised());
    window.setLoadFileName("late.qnk");
    QTest::ignoreMessage(QtDebugMsg, "\"Loading picture late.qnk\"");
    QCoreApplication::processEvents();
}

void TestStartup::startPictureLoadsAfterTheStartupDialog()
{
    ProgramRunner runner;
    QSettings(runner.settingsFile(), QSettings::IniFormat).remove("StartupDialog");
    QVERIFY(runner.start({"first.qnk"}));
    // The dialog is modal while the outputs open; the picture waits for OpenGL.
    QVERIFY(
        runner.closeWindow([](const QString &title) { return title == "Welcome to Quenwick"; }, ProgramRunner::RunMs));
    QVERIFY(runner.waitForLog("Loading picture first.qnk", ProgramRunner::RunMs));
    QVERIFY(runner.closeMainWindow(ProgramRunner::RunMs));
    QCOMPARE(runner.exitCode(), 0);
    QCOMPARE(runner.logLines().filter("Loading picture").size(), 1);
    QSettings settings(runner.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("StartupDialog/LastVersion").toString(), QString("1.5.1"));
}

void TestStartup::terminationSignalShutsDownInOrder_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl+C in the terminal") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP: the terminal closed") << int(SIGHUP);
}

void TestStartup::terminationSignalShutsDownInOrder()
{
    QFETCH(int, signalNumber);
    ProgramRunner runner;
    // An "output" folder in the working folder receives the last frame.
    QVERIFY(QDir(runner.root()).mkdir("output"));
    QVERIFY(runner.start());
    QVERIFY(runner.waitForLog("Example plug-in rendered its first frame", ProgramRunner::RunMs));
    QVERIFY(runner.sendSignal(signalNumber));
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    QCOMPARE(runner.exitCode(), 0);

    const QStringList order = {QStringLiteral("[INFO] \"Signal %1 received: shutting down\"").arg(signalNumber),
                               "[DEBUG] Example plug-in deinitialised", "[DEBUG] Deleting main window",
                               "[DEBUG] Deleting application", quoted("Quenwick 1.5.1 stopped (0)")};
    const QStringList lines = runner.logLines();
    QCOMPARE(firstMissingStep(lines, order), QString());
    QCOMPARE(lines.last(), quoted("Quenwick 1.5.1 stopped (0)"));
    QSettings settings(runner.settingsFile(), QSettings::IniFormat);
    QVERIFY(!settings.value("MainWindow/State").toByteArray().isEmpty());
    QCOMPARE(settings.value("FirstRun", true).toBool(), false);
    // The first start's library, found in the start folder, is written too.
    QVERIFY(QFileInfo::exists(runner.dataFolder() + "/textures.ini"));
    QCOMPARE(QDir(runner.root() + "/output").entryList({"*.png"}).size(), 1);
}

void TestStartup::closedTerminalEndsTheProgramBeforeItsPrivateDisplay()
{
    // scripts/run.sh runs the program through scripts/withdisplay.sh, which
    // without a display starts a private Xvfb. A closed terminal hangs up the
    // whole job: the program ends in order on that display, which goes after it.
    ProgramRunner runner;
    QVERIFY(runner.startThrough({"setsid", WITHDISPLAY_SCRIPT, "--private"}));
    QVERIFY(runner.waitForLog("Example plug-in rendered its first frame", ProgramRunner::RunMs));
    // The script's line, read as it comes.
    const QRegularExpression started("Started a private Xvfb on (:\\d+)");
    QString said;
    QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromLocal8Bit(runner.standardOutput())).contains(started), 10000);
    const QRegularExpressionMatch display = started.match(said);
    const pid_t server = displayServer(display.captured(1));
    QVERIFY(server > 0);
    QVERIFY(runner.sendSignalToGroup(SIGHUP));
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    const QByteArray errors = runner.standardError();
    QVERIFY2(!runner.crashed(), errors.right(2000).constData());
    QVERIFY2(runner.exitCode() == 0, errors.right(2000).constData());

    const QStringList lines = runner.logLines();
    QVERIFY(lines.contains(QStringLiteral("[INFO] \"Signal %1 received: shutting down\"").arg(SIGHUP)));
    QCOMPARE(lines.last(), quoted("Quenwick 1.5.1 stopped (0)"));
    QSettings settings(runner.settingsFile(), QSettings::IniFormat);
    QVERIFY(!settings.value("MainWindow/State").toByteArray().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(server), 30000);
}

void TestStartup::terminationDuringTheStartupDialog()
{
    ProgramRunner runner;
    QSettings(runner.settingsFile(), QSettings::IniFormat).remove("StartupDialog");
    QVERIFY(runner.start());
    QVERIFY(runner.waitForWindow([](const QString &title) { return title == "Welcome to Quenwick"; },
                                 ProgramRunner::RunMs));
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    QCOMPARE(runner.exitCode(), 0);
    const QStringList lines = runner.logLines();
    QVERIFY(lines.contains("[DEBUG] Example plug-in deinitialised"));
    QCOMPARE(lines.last(), quoted("Quenwick 1.5.1 stopped (0)"));
    // The output never opened, so nothing was rendered.
    QVERIFY(lines.filter("rendered its first frame").isEmpty());
}

void TestStartup::terminationEarlyInTheStart_data()
{
    // The time from the process's start to the signal: a session manager's
    // or a script's termination while the program is still starting.
    QTest::addColumn<int>("delayMs");
    QTest::newRow("at once") << 0;
    QTest::newRow("0.1 s") << 100;
    QTest::newRow("0.5 s") << 500;
    QTest::newRow("1 s") << 1000;
}

void TestStartup::terminationEarlyInTheStart()
{
    QFETCH(int, delayMs);
    ProgramRunner runner;
    QElapsedTimer sinceStart;
    QVERIFY(runner.start());
    sinceStart.start();
    // Before its first line the process is not yet the program (the system
    // is still loading its libraries): no program can catch a signal then.
    QVERIFY(runner.waitForLog(quoted("Quenwick 1.5.1 started")));
    const qint64 left = delayMs - sinceStart.elapsed();
    if (left > 0)
        QThread::msleep(ulong(left));
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit());
    QVERIFY2(!runner.crashed(), "the signal's default action ended the program");
    QCOMPARE(runner.exitCode(), 0);

    const QStringList lines = runner.logLines();
    QVERIFY(lines.contains(QStringLiteral("[INFO] \"Signal %1 received: shutting down\"").arg(SIGTERM)));
    QCOMPARE(lines.last(), quoted("Quenwick 1.5.1 stopped (0)"));
    // Written as at any close: the next start is no first start.
    QSettings settings(runner.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("FirstRun", true).toBool(), false);
    QVERIFY(!settings.value("MainWindow/State").toByteArray().isEmpty());
}

void TestStartup::secondTerminationWhileEnding_data()
{
    // The time from the first signal to the second, as a user's second
    // Ctrl+C comes, while the end waits for a file still being read.
    QTest::addColumn<int>("delayMs");
    QTest::newRow("0.5 s") << 500;
    QTest::newRow("0.8 s") << 800;
}

void TestStartup::secondTerminationWhileEnding()
{
    QFETCH(int, delayMs);
    // The picture named on the command line lies on a drive that stopped
    // answering: its read never ends, and the end waits for it the quit's
    // bound, 1 second from the first signal.
    HungFolder hung;
    QVERIFY(hung.isValid());
    const QString picture = hung.filePath("show.qnk");
    QVERIFY(writeFileBytes(picture, "[qnk]\nversion=1\nvalues=0\n"));
    ProgramRunner runner;
    hung.hangFor(runner.environment());
    QVERIFY(runner.start({picture}));
    QVERIFY(runner.waitForLog("Example plug-in rendered its first frame", ProgramRunner::RunMs));
    QElapsedTimer sinceFirst;
    QVERIFY(runner.sendSignal(SIGTERM));
    sinceFirst.start();
    QVERIFY(runner.waitForLog(QStringLiteral("Signal %1 received").arg(SIGTERM), ProgramRunner::RunMs));
    const qint64 left = delayMs - sinceFirst.elapsed();
    if (left > 0)
        QThread::msleep(ulong(left));
    // The end goes on until the bound, past the second signal.
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    QVERIFY2(!runner.crashed(), "the second signal's default action ended the program");
    QCOMPARE(runner.exitCode(), 0);

    const QStringList lines = runner.logLines();
    QCOMPARE(lines.last(), quoted("Quenwick 1.5.1 stopped (0)"));
    QSettings settings(runner.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("FirstRun", true).toBool(), false);
    QVERIFY(!settings.value("MainWindow/State").toByteArray().isEmpty());
}

QUENWICK_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
