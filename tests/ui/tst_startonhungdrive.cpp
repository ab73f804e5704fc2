#include "filebytes.h"
#include "process/brushpicture.h"
#include "process/hungfolder.h"
#include "process/programrunner.h"
#include "process/quitclock.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QUuid>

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
    void localMediaOpenPastHeldLooks_data();
    void localMediaOpenPastHeldLooks();
};

namespace {

// From the start to the picture's own media open, past held looks.
const int OpenMs = 20000;

// A texture library naming the file, without a hash.
QByteArray textureLibrary(const QString &file)
{
    return "[textures]\n1\\filename=" + file.toUtf8() + "\n1\\uuid=" + QUuid::createUuid().toByteArray() + "\nsize=1\n";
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

// The threads of the process now, from the system's own count.
int threadsOf(qint64 processId)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(processId));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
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
        library = brush ? brushLibraryNaming(file, thumbnail ? picture : QImage()) : textureLibrary(file);
        QVERIFY(writeFileBytes(runner.dataFolder() + QLatin1Char('/') + where, library));
    }

    QVERIFY(runner.start(arguments));
    QVERIFY2(runner.waitForWindow(ProgramRunner::isMainWindowTitle, 30000), "no window");
    // The start done: the output drew (a GUI thread held by the drive never
    // gets there), so the bound below is the quit's alone, not the rest of a
    // start that a loaded machine slows.
    QVERIFY2(runner.waitForLog("Example plug-in rendered its first frame", ProgramRunner::RunMs), "no first frame");
    QuitClock clock;
    QVERIFY(clock.quit(runner));
    const bool ended = clock.waitForEnd(runner);
    qInfo().noquote() << clock.report();
    QVERIFY2(ended, "not ended");
    QVERIFY2(clock.endedInTime(), qPrintable(clock.report()));
    QCOMPARE(runner.exitCode(), 0);
    QVERIFY(runner.logLines().last().endsWith("stopped (0)\""));
    QSettings settings(runner.settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value("FirstRun"), QVariant("false"));
    // A library keeps its entry: written back as it was read, or not at all.
    if (!library.isEmpty())
        QVERIFY(fileBytes(runner.dataFolder() + QLatin1Char('/') + where).contains(storedName(file, brush)));
    QVERIFY2(hung.guiThreadCalls().isEmpty(), qPrintable(hung.guiThreadCalls().join('\n')));
}

void TestStartOnHungDrive::localMediaOpenPastHeldLooks_data()
{
    // The library's entries on the drive, and the folders of the drive they
    // are spread over (each folder's looks are queued apart).
    QTest::addColumn<int>("heldEntries");
    QTest::addColumn<int>("folders");
    QTest::newRow("100 entries") << 100 << 1;
    QTest::newRow("300 entries") << 300 << 1;
    QTest::newRow("1000 entries") << 1000 << 1;
    QTest::newRow("300 entries in 300 folders") << 300 << 300;
}

// A texture library of many entries on the drive, without hashes, holds a
// look at each of their files on the file threads for good: the picture's own
// texture and brush image, on a drive that answers, still open, and a
// termination still ends the program. Old code queued them behind the held
// looks, and then waited for the brush image on the GUI thread.
void TestStartOnHungDrive::localMediaOpenPastHeldLooks()
{
    QFETCH(int, heldEntries);
    QFETCH(int, folders);
    HungFolder hung;
    QVERIFY(hung.isValid());
    ProgramRunner runner;
    hung.hangFor(runner.environment());
    QByteArray library("[textures]\n");
    for (int i = 1; i <= heldEntries; ++i) {
        const QString folder = hung.filePath(QStringLiteral("folder%1").arg(i % folders));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QStringLiteral("%1/film%2.mp4").arg(folder).arg(i);
        QVERIFY(writeFileBytes(file, "never read"));
        const QByteArray key = QByteArray::number(i) + "\\";
        library += key + "filename=" + file.toUtf8() + "\n" + key + "uuid=" + QUuid::createUuid().toByteArray() + "\n";
    }
    library += "size=" + QByteArray::number(heldEntries) + "\n";
    QVERIFY(QDir().mkpath(runner.dataFolder()));
    QVERIFY(writeFileBytes(runner.dataFolder() + "/textures.ini", library));
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    const QString texture = runner.root() + "/texture.png";
    const QString brush = runner.root() + "/brush.png";
    QVERIFY(image.save(texture) && image.save(brush));
    const QString picture = runner.root() + "/show.qnk";
    QVERIFY(writeFileBytes(picture, pictureDrawingWith(brush, texture)));

    QElapsedTimer start;
    start.start();
    QVERIFY(runner.start({picture}));
    // Each is told once open: the texture by its opening, the brush image by
    // the texture made of it; both within the bound of the start.
    QVERIFY2(runner.waitForLog("Texture opened: " + texture, OpenMs), "the local texture did not open");
    QVERIFY2(runner.waitForLog("Unloading Brush: " + brush, qMax<qint64>(1, OpenMs - start.elapsed())),
             "the local brush image did not open");
    const qint64 opened = start.elapsed();
    qInfo().noquote() << QStringLiteral("Local media open %1 ms after the start, the process has %2 threads")
                             .arg(opened)
                             .arg(threadsOf(runner.processId()));
    QVERIFY2(opened < OpenMs, qPrintable(QString::number(opened)));
    // Spread over folders, a look of each folder comes to be held: each holds
    // a thread, and the end still comes within its bound. The looks are the
    // program's own work, at the lowest priority: beside busy programs they
    // come slowly.
    QTRY_VERIFY_WITH_TIMEOUT(hung.heldFiles().size() >= folders, 4 * ProgramRunner::RunMs);
    qInfo().noquote() << QStringLiteral("%1 files held, the process has %2 threads")
                             .arg(hung.heldFiles().size())
                             .arg(threadsOf(runner.processId()));
    QuitClock clock;
    QVERIFY(clock.quit(runner));
    const bool ended = clock.waitForEnd(runner);
    qInfo().noquote() << clock.report();
    QVERIFY2(ended, "not ended");
    QVERIFY2(clock.endedInTime(), qPrintable(clock.report()));
    QCOMPARE(runner.exitCode(), 0);
}

QTEST_MAIN(TestStartOnHungDrive)
#include "tst_startonhungdrive.moc"
