#include "filebytes.h"
#include "process/failingfolder.h"
#include "testenvironment.h"

#include "app/log/logmessagehandler.h"

#include <QCoreApplication>
#include <QDir>

// The log file on a disk that fills up: a line that does not fit is left out
// whole, never cut in half, and a later line that fits is written.
class TestLogMessageHandler : public QObject
{
    Q_OBJECT

private slots:
    void lineThatDoesNotFitIsLeftOutWhole();
};

void TestLogMessageHandler::lineThatDoesNotFitIsLeftOutWhole()
{
    FailingFolder disk(FailingFolder::Kind::FullDisk);
    if (!disk.refusal().isEmpty())
        QSKIP(qPrintable(disk.refusal()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(disk.filePath("data")));
    const QString log = logFilePath();
    QCOMPARE(QFileInfo(log).absolutePath(), QDir(disk.filePath("data")).filePath("Vaskmere/Quenwick"));
    QVERIFY(QDir().mkpath(QFileInfo(log).absolutePath()));
    // Lines up to 20 bytes short of the end of the file's second page of
    // memory: the filled disk leaves room for those 20 bytes only.
    const QByteArray earlier = QByteArray(2 * 4096 - 20 - 1, 'x') + '\n';
    QVERIFY(writeFileBytes(log, earlier));
    QVERIFY(disk.startFailing());

    const QMessageLogContext context;
    logMessageHandler(QtWarningMsg, context, QStringLiteral("A line longer than the room the disk has left"));
    const QByteArray afterLong = fileBytes(log);
    logMessageHandler(QtDebugMsg, context, QStringLiteral("It fits"));
    const QByteArray afterShort = fileBytes(log);
    disk.stopFailing();
    QCOMPARE(afterLong.mid(earlier.size()), QByteArray());
    QCOMPARE(afterShort.mid(earlier.size()), QByteArray("[DEBUG] It fits\n"));
}

QUENWICK_TEST_MAIN_WITH(QCoreApplication, TestLogMessageHandler)
#include "tst_logmessagehandler.moc"
