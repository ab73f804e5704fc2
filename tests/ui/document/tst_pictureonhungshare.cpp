#include "filebytes.h"
#include "process/hungfolder.h"
#include "process/programrunner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>

#include <csignal>

// The real program with a picture's files on a network share that stopped
// answering: the folder the last picture was saved to, or the picture named
// on the command line. Its window comes, and a termination ends it within
// the quit's bound; on a share that answers, the program's GUI thread never
// touches the picture's files. Old code listed that folder, and read the
// picture, on the GUI thread: no window came, or no termination was heard.
class TestPictureOnHungShare : public QObject
{
    Q_OBJECT

private slots:
    void startsAndEnds_data();
    void startsAndEnds();
    void guiThreadLeavesTheShare();
};

namespace {

// From the termination to the stop line: the quit waits for files still
// being read 1 second at most; the rest of the program's end is quick.
const int StopLineMs = 3000;

const QByteArray Picture("[qnk]\nversion=1\nvalues=1\n\n[layer-tree]\nid=1\n");

} // namespace

void TestPictureOnHungShare::startsAndEnds_data()
{
    // Whether the picture is named on the command line; else the share is
    // only the folder of the last save.
    QTest::addColumn<bool>("named");
    QTest::newRow("last save folder") << false;
    QTest::newRow("picture named") << true;
}

void TestPictureOnHungShare::startsAndEnds()
{
    QFETCH(bool, named);
    HungFolder share;
    QVERIFY(share.isValid());
    ProgramRunner runner;
    share.hangFor(runner.environment());
    const QString picture = share.filePath("show.qnk");
    QVERIFY(writeFileBytes(picture, Picture));
    // A draft as a save cut short leaves it: the folder is worth looking at.
    QVERIFY(writeFileBytes(picture + ".A1b2C3", Picture));
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue("PictureSaveDirectory", share.path());
    }

    QVERIFY(runner.start(named ? QStringList{picture} : QStringList()));
    QVERIFY2(runner.waitForWindow(ProgramRunner::isMainWindowTitle, 20000), "no window");
    QVERIFY(runner.waitForLog("First frame shown on the output", 20000));
    QElapsedTimer quit;
    quit.start();
    QVERIFY(runner.sendSignal(SIGTERM));
    const bool stopped = runner.waitForLog(QStringLiteral("stopped ("), 30000);
    const qint64 stopLine = quit.elapsed();
    qInfo().noquote() << QStringLiteral("Stop line %1 ms after the termination").arg(stopLine);
    QVERIFY2(stopped, "no stop line");
    QVERIFY2(stopLine < StopLineMs, qPrintable(QString::number(stopLine)));
    QVERIFY(runner.waitForExit(30000));
    QCOMPARE(runner.exitCode(), 0);
    QVERIFY(runner.logLines().last().endsWith("stopped (0)\""));
}

void TestPictureOnHungShare::guiThreadLeavesTheShare()
{
    HungFolder share;
    QVERIFY(share.isValid());
    ProgramRunner runner;
    share.watchGuiThreadFor(runner.environment());
    const QString picture = share.filePath("show.qnk");
    QVERIFY(writeFileBytes(picture, Picture));
    QVERIFY(writeFileBytes(picture + ".A1b2C3", Picture));
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue("PictureSaveDirectory", share.path());
    }

    QVERIFY(runner.start({picture}));
    QVERIFY2(runner.waitForLog(QStringLiteral("Picture %1 loaded").arg(picture), 30000), "not loaded");
    // The draft of the save cut short is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(picture + ".A1b2C3"), 30000);
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit(30000));
    QCOMPARE(runner.exitCode(), 0);
    QVERIFY2(share.guiThreadCalls().isEmpty(), qPrintable(share.guiThreadCalls().join('\n')));
}

QTEST_MAIN(TestPictureOnHungShare)
#include "tst_pictureonhungshare.moc"
