#include "app/app.h"
#include "media/testmedia.h"
#include "testenvironment.h"

#include <QProcess>
#include <QRegularExpression>

// Quitting while files are still opening on the thread pool, their tiles
// already removed: the program ends cleanly. The quit ends a process, so the
// helper program runs in a process of its own.
class TestQuitDuringLoad : public QObject
{
    Q_OBJECT

private slots:
    void quitEndsCleanly_data();
    void quitEndsCleanly();
};

void TestQuitDuringLoad::quitEndsCleanly_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("videos") << "film.mp4"
                            << QStringList{"-f",       "lavfi",   "-i",      "testsrc2=s=640x480:r=25:d=2",
                                           "-c:v",     "libx264", "-preset", "ultrafast",
                                           "-pix_fmt", "yuv420p"};
    QTest::newRow("GIFs") << "film.gif" << QStringList{"-f", "lavfi", "-i", "testsrc2=s=320x240:r=10:d=2"};
}

void TestQuitDuringLoad::quitEndsCleanly()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, arguments);
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    TestMedia media;
    const QString file = media.make(fileName, arguments);
    QVERIFY(!file.isEmpty());
    // More files than the pool has threads, so some are still waiting as the program ends.
    QStringList files;
    for (int i = 0; i < 4 * QThread::idealThreadCount() + 8; ++i)
        files << file;

    QTemporaryDir root;
    QProcess helper;
    helper.setProcessEnvironment(TestEnvironment::childEnvironment(root.path()));
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(QUIT_DURING_LOAD_HELPER), files);
    QVERIFY(helper.waitForStarted());
    QVERIFY(helper.waitForFinished(120000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    // The quit came while loads were still under way, or the test proved nothing.
    const QString told = QString::fromLocal8Bit(helper.readAllStandardOutput());
    const QRegularExpressionMatch underWay =
        QRegularExpression(QStringLiteral("Loads under way at the quit: (\\d+)")).match(told);
    QVERIFY2(underWay.hasMatch(), qPrintable(told));
    QVERIFY2(underWay.captured(1).toInt() > 0, qPrintable(told));
}

QUENWICK_TEST_MAIN(TestQuitDuringLoad)
#include "tst_quitduringload.moc"
