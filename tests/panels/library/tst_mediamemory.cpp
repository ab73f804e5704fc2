#include "app/app.h"
#include "media/dxtbytes.h"
#include "media/gifbytes.h"
#include "media/testmedia.h"
#include "testenvironment.h"

#include <QProcess>
#include <QtTest>

// What opening a media file for the library takes, in a process of its own
// with a small budget: a file whose pictures come to just under the budget
// is added, picked and played a little, and the process's resident memory
// may grow by a quarter of the budget more at the most, with the file
// decoded once; a file that would take more is refused, having grown by
// half the budget at the most.
class TestMediaMemory : public QObject
{
    Q_OBJECT

private slots:
    void addAndPickStayWithinTheBudget_data();
    void addAndPickStayWithinTheBudget();

private:
    TestMedia mMedia;
    QTemporaryDir mProbeFolder;
};

namespace {

// 64 MiB: large enough that the pictures stand out from the process's own use.
constexpr qint64 Budget = qint64(64) << 20;

} // namespace

void TestMediaMemory::addAndPickStayWithinTheBudget_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<bool>("accepted");
    // Pictures played after the pick.
    QTest::addColumn<int>("pictures");
    // One picture of 4000 x 4000 (64,000,000 bytes composed), from a file of
    // a few dozen bytes: one pixel drawn in its corner.
    GifLayout gif;
    gif.screen = QSize(4000, 4000);
    gif.map = {qRgb(255, 0, 0), qRgb(0, 0, 255)};
    GifFrameLayout frame;
    frame.rect = QRect(0, 0, 1, 1);
    frame.indices = QByteArray(1, '\1');
    gif.frames.append(frame);
    QTest::newRow("GIF") << mMedia.write("large.gif", gifBytes(gif)) << Budget << true << 0;
    // A DXT1 frame of 2720 x 2720 and the three its reader reads ahead, its
    // decompressed picture and the picture without alpha: 66,585,600 bytes,
    // and what making its tile takes. Its blocks are zeros, a sparse file.
    const QSize size(2720, 2720);
    const QString dxt = mMedia.write("large.dxt", dxtHeaderBytes(0x44585456, 1, size, size, 25000, 0x01));
    QFile file(dxt);
    if (!file.resize(24 + qint64(size.width()) * size.height() / 2))
        qFatal("The DXT file could not be made");
    QTest::newRow("DXT") << dxt << Budget << true << 0;
    // Films whose decoder keeps sixteen reference pictures, which their
    // stream declares: one that fits with them, one that fits only without.
    // Without the ffmpeg command no file is made and the rows are skipped.
    for (const QSize &film : {QSize(640, 480), QSize(1600, 1200)}) {
        const QString name = QStringLiteral("references%1.mp4").arg(film.width());
        const QString path = mMedia.make(
            name,
            {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2:rate=10").arg(film.width()).arg(film.height()),
             "-t", "2", "-c:v", "libx264", "-preset", "ultrafast", "-x264-params", "ref=16:bframes=0:keyint=100",
             "-pix_fmt", "yuv420p"});
        // More pictures than the decoder keeps.
        QTest::newRow(qPrintable(name)) << path << Budget << (film.width() < 1000) << 20;
    }
    // A photo and a film of one size: the photo takes its picture, decoded
    // and converted once (about 54.6 MB with its storage), within the
    // budget; the film also the pictures converted ahead of its position
    // (about 120 MB with one decoding thread), within twice the budget only.
    const QString photoSize = QStringLiteral("size=2560x1600");
    const QString photo = mMedia.make("photo.jpg", {"-f", "lavfi", "-i", "testsrc2=" + photoSize, "-frames:v", "1"});
    const QStringList filmArguments = {"-f",      "lavfi",     "-i",       "testsrc2=rate=10:" + photoSize,
                                       "-t",      "2",         "-c:v",     "libx264",
                                       "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    const QString film = mMedia.make("film.mp4", filmArguments);
    QTest::newRow("photo 2560 x 1600") << photo << Budget << true << 0;
    QTest::newRow("film 2560 x 1600") << film << Budget << false << 0;
    QTest::newRow("film 2560 x 1600, twice the budget") << film << 2 * Budget << true << 20;
    // The film in containers that, as a photo's, name no picture size: a
    // film all the same from its opening, refused before it decodes.
    QTest::newRow("film 2560 x 1600 in MPEG-TS") << mMedia.make("film.ts", filmArguments) << Budget << false << 0;
    QTest::newRow("film 2560 x 1600 in raw H.264") << mMedia.make("film.h264", filmArguments) << Budget << false << 0;
}

void TestMediaMemory::addAndPickStayWithinTheBudget()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("Under AddressSanitizer freed memory waits in quarantine and every allocation has its shadow: the "
          "resident memory says nothing of the program's own");
#endif
    QFETCH(QString, file);
    QFETCH(qint64, budget);
    QFETCH(bool, accepted);
    QFETCH(int, pictures);
    if (file.isEmpty() && !TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    QVERIFY(!file.isEmpty());
    QProcess probe;
    probe.setProcessEnvironment(TestEnvironment::childEnvironment(mProbeFolder.path()));
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mediamemoryprobe"),
                {file, QString::number(budget), QString::number(pictures)});
    QVERIFY(probe.waitForFinished(300000));
    const QList<QByteArray> answer = probe.readAllStandardOutput().trimmed().split(' ');
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0 && answer.size() == 3,
             probe.readAllStandardError().constData());
    const qint64 grown = answer.at(1).toLongLong() - answer.at(0).toLongLong();
    // A film is refused once its first picture tells what its decoder keeps:
    // that costs the first picture, far less than the pictures it would keep.
    const qint64 bound = accepted ? budget * 5 / 4 : budget / 2;
    QVERIFY2(grown <= bound, qPrintable(QStringLiteral("grew by %1 bytes for a budget of %2").arg(grown).arg(budget)));
    QCOMPARE(answer.at(2), QByteArray(accepted ? "1" : "-"));
}

QUENWICK_TEST_MAIN(TestMediaMemory)
#include "tst_mediamemory.moc"
