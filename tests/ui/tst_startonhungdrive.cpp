#include "filebytes.h"
#include "process/bareprocess.h"
#include "process/hungfolder.h"
#include "process/programrunner.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QImage>
#include <QSettings>
#include <QUuid>

#include <csignal>

// The real program started with library and picture entries whose files lie
// on a drive that stopped answering, the entries without the files' hashes
// (as the program writes them when it quits while files open): its window
// comes, and a termination ends it with its settings and libraries written.
// Old code looked at those files on the GUI thread and never showed a window.
class TestStartOnHungDrive : public QObject
{
    Q_OBJECT

private slots:
    void startsAndEnds_data();
    void startsAndEnds();
};

namespace {

// From the termination to the stop line: the close takes milliseconds and
// waits for files still being read 1 second at most; the rest of the end is quick.
const int ExitMs = 3000;

// A texture library naming the file, without a hash.
QByteArray textureLibrary(const QString &file)
{
    return "[textures]\n1\\filename=" + file.toUtf8() + "\n1\\uuid=" + QUuid::createUuid().toByteArray() + "\nsize=1\n";
}

// A brush library as the program writes it, naming the file, without a hash.
QByteArray brushLibrary(const QString &file, const QImage &thumbnail)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_5);
    stream << quint32(0x42525348) << quint32(101);
    stream << QUuid::createUuid() << file << thumbnail << QSize(64, 64) << QUuid();
    return bytes;
}

// A picture of no shapes whose texture entry names the file, without a hash.
QByteArray pictureNaming(const QString &file)
{
    return "[qnk]\nversion=1\nvalues=1\n\n[textures]\nentries\\1\\filename=" + file.toUtf8()
        + "\nentries\\1\\uuid=" + QUuid::createUuid().toByteArray() + "\nentries\\size=1\n";
}

// The file's name as the library holds it.
QByteArray storedName(const QString &file, bool brush)
{
    if (!brush)
        return file.toUtf8();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << file;
    return bytes;
}

} // namespace

void TestStartOnHungDrive::startsAndEnds_data()
{
    // Where the entry is: "textures.ini" or "brushes.dat" of the data
    // folder, or a picture named on the command line.
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("thumbnail");
    QTest::newRow("texture library") << "textures.ini" << false;
    QTest::newRow("brush library, no thumbnail") << "brushes.dat" << false;
    QTest::newRow("brush library, a thumbnail") << "brushes.dat" << true;
    QTest::newRow("picture") << "picture" << false;
}

void TestStartOnHungDrive::startsAndEnds()
{
    QFETCH(QString, where);
    QFETCH(bool, thumbnail);
    // Before the program: it is ended before the drive answers again.
    HungFolder hung;
    QVERIFY(hung.isValid());
    ProgramRunner runner;
    hung.watchGuiThreadFor(runner.environment());
    QVERIFY(hung.hang());
    const bool brush = where == QLatin1String("brushes.dat");
    const QString file = hung.filePath(brush ? "brush.png" : "film.mp4");
    QVERIFY(writeFileBytes(file, "never read"));
    QVERIFY(QDir().mkpath(runner.dataFolder()));
    QStringList arguments;
    QByteArray library;
    if (where == QLatin1String("picture")) {
        arguments << runner.root() + "/show.qnk";
        QVERIFY(writeFileBytes(arguments.first(), pictureNaming(file)));
    } else {
        QImage picture(50, 50, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        library = brush ? brushLibrary(file, thumbnail ? picture : QImage()) : textureLibrary(file);
        QVERIFY(writeFileBytes(runner.dataFolder() + QLatin1Char('/') + where, library));
    }

    QVERIFY(runner.start(arguments));
    QVERIFY2(runner.waitForWindow(ProgramRunner::isMainWindowTitle, 30000), "no window");
    // A process as large doing nothing, ended beside it: the system's share of the end.
    BareProcess bare;
    QVERIFY(bare.startLike(runner.processId()));
    QElapsedTimer quit;
    quit.start();
    QVERIFY(bare.terminate());
    QVERIFY(runner.sendSignal(SIGTERM));
    const bool stopped = runner.waitForLog(QStringLiteral("stopped ("), 60000);
    const qint64 stopLine = quit.elapsed();
    const bool exited = runner.waitForExit(60000);
    const qint64 ended = quit.elapsed();
    const qint64 bareEnded = bare.waitForEndMs();
    qInfo().noquote() << QStringLiteral("Stop line %1 ms, process ended %2 ms after the termination; %3")
                             .arg(stopLine)
                             .arg(ended)
                             .arg(bare.report());
    QVERIFY2(stopped && exited, "not ended");
    QVERIFY2(stopLine < ExitMs, qPrintable(QString::number(stopLine)));
    QVERIFY(bareEnded >= 0);
    QVERIFY2(ended < bareEnded + ExitMs, qPrintable(QString::number(ended)));
    QCOMPARE(runner.exitCode(), 0);
    QVERIFY(runner.logLines().last().endsWith("stopped (0)\""));
    QSettings settings(runner.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("FirstRun"), QVariant("false"));
    // A library keeps its entry: written back as it was read, or not at all.
    if (!library.isEmpty())
        QVERIFY(fileBytes(runner.dataFolder() + QLatin1Char('/') + where).contains(storedName(file, brush)));
    QVERIFY2(hung.guiThreadCalls().isEmpty(), qPrintable(hung.guiThreadCalls().join('\n')));
}

QTEST_MAIN(TestStartOnHungDrive)
#include "tst_startonhungdrive.moc"
