#include "filebytes.h"
#include "media/playingpicture.h"
#include "media/testmedia.h"
#include "process/hungfolder.h"
#include "process/programrunner.h"
#include "process/quitclock.h"

#include <QFile>
#include <QSettings>


// The real program quit while the films its picture plays lie on a network
// mount that stopped answering: each film's reader is held in a read the
// system never ends. The quit leaves those readers to the end of the process:
// the process ends within the bound with status 0, its stop line logged and
// its settings and texture library written.
class TestQuitOnHungMount : public QObject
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

const int Films = 8;

} // namespace

void TestQuitOnHungMount::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    // Long enough that its reader reads on while it plays; small, so that
    // eight of them playing leave the machine free.
    mFilm = mMedia.make("film.mp4",
                        {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=30", "-c:v", "libx264", "-preset", "ultrafast",
                         "-pix_fmt", "yuv420p"});
    QVERIFY(!mFilm.isEmpty());
}

void TestQuitOnHungMount::quitEndsPromptly_data()
{
    QTest::addColumn<bool>("signal");
    QTest::addColumn<bool>("md5");
    QTest::newRow("SIGTERM, with hashes") << true << true;
    QTest::newRow("SIGTERM, without hashes") << true << false;
    QTest::newRow("close, with hashes") << false << true;
    QTest::newRow("close, without hashes") << false << false;
}

void TestQuitOnHungMount::quitEndsPromptly()
{
    QFETCH(bool, signal);
    QFETCH(bool, md5);
    ProgramRunner runner;
    HungFolder mount;
    QVERIFY(mount.isValid());
    QStringList films;
    for (int i = 0; i < Films; ++i) {
        films << mount.filePath(QStringLiteral("film%1.mp4").arg(i + 1));
        QVERIFY(QFile::copy(mFilm, films.last()));
    }
    const QString picture = runner.root() + "/show.qnk";
    QVERIFY(writeFileBytes(picture, picturePlaying(films, md5)));
    mount.watchGuiThreadFor(runner.environment());

    QVERIFY(runner.start({picture}));
    // Every film opened, and shown.
    QVERIFY(runner.waitForLines(
        [&films](const QStringList &lines) {
            return std::all_of(films.begin(), films.end(), [&lines](const QString &film) {
                return std::any_of(lines.begin(), lines.end(), [&film](const QString &line) {
                    return line.startsWith(QLatin1String("[DEBUG] Scaling ")) && line.contains(film);
                });
            });
        },
        60000));
    QVERIFY(runner.waitForLog("First frame shown on the output", 60000));
    // The mount stops answering while the films play: each reader is held
    // at its next read.
    QVERIFY(mount.hang());
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(films.begin(), films.end(),
                                         [&mount](const QString &film) { return mount.heldFiles().contains(film); }),
                             60000);

    const QString library = runner.dataFolder() + "/textures.ini";
    QVERIFY(!QFile::exists(library));
    QuitClock clock;
    QVERIFY(clock.quit(runner, signal ? std::function<bool()>() : [&runner]() {
        return runner.closeWindow(ProgramRunner::isMainWindowTitle);
    }));
    const bool ended = clock.waitForEnd(runner, 30000);
    qInfo().noquote() << clock.report();
    QVERIFY2(ended, "The quit waited for a film held in a read");
    QVERIFY2(clock.endedInTime(), qPrintable(clock.report()));
    QCOMPARE(runner.exitCode(), 0);
    const QStringList lines = runner.logLines();
    QVERIFY(lines.last().endsWith("stopped (0)\""));
    // The readers were left to the end of the process.
    QVERIFY(lines.contains(
        QStringLiteral("[WARNING] Quitting without waiting longer for %1 file(s) still being read").arg(Films)));
    const QSettings settings(runner.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("FirstRun"), QVariant("false"));
    QVERIFY(settings.contains("MainWindow/Tool"));
    const QByteArray entries = fileBytes(library);
    for (const QString &film : qAsConst(films))
        QVERIFY2(entries.contains(film.toUtf8()), qPrintable(film));
    QVERIFY2(mount.guiThreadCalls().isEmpty(), qPrintable(mount.guiThreadCalls().join('\n')));
}

QTEST_MAIN(TestQuitOnHungMount)
#include "tst_quitonhungmount.moc"
