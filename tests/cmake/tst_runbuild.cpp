#include "media/gifbytes.h"
#include "media/testmedia.h"
#include "media/texturelibraryfile.h"
#include "process/programrunner.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// What scripts/run.sh gives a user: the "runnable" target built alone in a
// fresh build folder, as a fresh clone has it, holds the program and all it
// loads at run time, and nothing of the tests; its first start opens every
// kind of media of its "textures" folder.
class TestRunBuild : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runnableBuildHoldsWhatRunningNeeds_data();
    void runnableBuildHoldsWhatRunningNeeds();
    void firstStartOpensTheTexturesFolder();

private:
    QString binFolder() const { return mBuild.filePath(QStringLiteral("bin")); }

    // Beside the shared build folder, so that the compiler cache, which
    // keeps paths below the source folder relative, serves it.
    QTemporaryDir mBuild{QDir(QStringLiteral(BUILD_DIR)).absoluteFilePath(QStringLiteral("../build-runnable-XXXXXX"))};
};

void TestRunBuild::initTestCase()
{
    QVERIFY(mBuild.isValid());
    QProcess build;
    build.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENWICK_BUILD_DIR"), mBuild.path());
    if (!environment.contains(QStringLiteral("JOBS")))
        environment.insert(QStringLiteral("JOBS"), QStringLiteral("4"));
    build.setProcessEnvironment(environment);
    build.start(QStringLiteral(SOURCE_DIR "/scripts/build.sh"), {QStringLiteral("runnable")});
    // A loaded machine builds slowly, even from the cache.
    QVERIFY(build.waitForFinished(-1));
    QVERIFY2(build.exitCode() == 0, build.readAll().right(3000).constData());
}

void TestRunBuild::runnableBuildHoldsWhatRunningNeeds_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("files");
    QTest::addColumn<bool>("built");
    QTest::newRow("the program") << "."
                                 << "Quenwick" << true;
    QTest::newRow("the video module") << "."
                                      << "libquenwickvideo.so" << true;
    QTest::newRow("the network module") << "."
                                        << "libquenwicknetwork.so" << true;
    QTest::newRow("the example plug-in") << "plugins"
                                         << "qnk_example.so" << true;
    QTest::newRow("the Spout plug-in") << "plugins"
                                       << "qnk_Spout.so" << true;
    QTest::newRow("a test") << "."
                            << "tst_*" << false;
    QTest::newRow("a benchmark") << "."
                                 << "bench_*" << false;
    QTest::newRow("a fuzz target") << "."
                                   << "fuzz_*" << false;
}

void TestRunBuild::runnableBuildHoldsWhatRunningNeeds()
{
    QFETCH(QString, folder);
    QFETCH(QString, files);
    QFETCH(bool, built);
    const QDir bin(binFolder());
    QCOMPARE(!QDir(bin.filePath(folder)).entryList({files}, QDir::Files).isEmpty(), built);
}

void TestRunBuild::firstStartOpensTheTexturesFolder()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed");
    ProgramRunner runner;
    runner.setApplicationFolder(binFolder());
    // The first start makes a tile of every file in the application folder's "textures".
    const QDir textures(binFolder() + "/textures");
    QVERIFY(QDir().mkpath(textures.path()));
    TestMedia media;
    const QString film = media.make(
        "film.mp4", {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    QVERIFY(!film.isEmpty());
    QVERIFY(QFile::copy(film, textures.filePath("film.mp4")));
    QImage still(200, 100, QImage::Format_RGB32);
    still.fill(Qt::darkCyan);
    QVERIFY(still.save(textures.filePath("still.png")));
    QFile gif(textures.filePath("large.gif"));
    QVERIFY(gif.open(QIODevice::WriteOnly));
    const QByteArray gifFile = gifBytes(solidFramesGif(QSize(1024, 768), {qRgb(255, 0, 0), qRgb(0, 0, 255)}, {10, 10}));
    QCOMPARE(gif.write(gifFile), qint64(gifFile.size()));
    gif.close();

    const QMap<QString, QSize> expected{
        {"film.mp4", QSize(320, 240)}, {"still.png", QSize(200, 100)}, {"large.gif", QSize(1024, 768)}};
    QVERIFY(runner.runUntilOpened(expected.keys()));
    QCOMPARE(runner.exitCode(), 0);
    QCOMPARE(textureLibrarySizes(runner.dataFolder() + "/textures.ini"), expected);
    for (const QString &line : runner.logLines())
        QVERIFY2(!line.contains("Couldn't load"), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestRunBuild)
#include "tst_runbuild.moc"
