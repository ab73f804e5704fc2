#include "filmshow.h"
#include "media/testmedia.h"
#include "process/programrunner.h"
#include "testenvironment.h"
#include "x11/xkeyboard.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <csignal>

// The real program playing a show of films on quads, the picture loaded
// again and again from the menu as a show runs for hours: its memory stays
// what the first load took. Old code kept what each load's textures freed in
// the allocator's heaps, a third more of the first load's memory each time.
class TestReloadedShow : public QObject
{
    Q_OBJECT

private slots:
    void showLoadedAgainKeepsItsMemory();
};

namespace {

const int Films = 8;
const int LoadsAgain = 5;

// The process's resident memory in bytes, -1 when it can't be read.
qint64 residentBytes(qint64 processId)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(processId));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The resident memory once it holds still: after a load's last film opened,
// its readers fill their buffers and the films let go are closed on the file
// threads, later on a loaded machine. Still means four readings a quarter of
// a second apart within 2 % of each other, or the last reading after a
// minute; -1 when it can't be read.
qint64 settledResidentBytes(qint64 processId)
{
    QList<qint64> readings;
    QElapsedTimer sinceReading;
    QElapsedTimer waited;
    waited.start();
    const auto settled = [&]() {
        if (sinceReading.isValid() && sinceReading.elapsed() < 250)
            return false;
        sinceReading.start();
        readings << residentBytes(processId);
        if (readings.last() < 0 || waited.elapsed() > 60000)
            return true;
        if (readings.size() < 4)
            return false;
        const auto last = readings.mid(readings.size() - 4);
        const auto [low, high] = std::minmax_element(last.begin(), last.end());
        return *high - *low < *high / 50;
    };
    // Past the minute the last reading is taken, still or not.
    const bool still = QTest::qWaitFor(settled, 70000);
    return readings.isEmpty() || !still ? -1 : readings.last();
}

} // namespace

void TestReloadedShow::showLoadedAgainKeepsItsMemory()
{
    if (!TestMedia::available())
        QSKIP("the ffmpeg command is not available");
    XKeyboard keyboard;
    QVERIFY(keyboard.isValid());
    // Short films with sound, each of its own colours, at full size: what a
    // load frees is as large as it is in a show.
    TestMedia media;
    QStringList films;
    for (int i = 0; i < Films; ++i) {
        films << media.make(QStringLiteral("film%1.mp4").arg(i),
                            {"-f",       "lavfi",   "-i",      "testsrc2=size=1920x1080:rate=25",
                             "-f",       "lavfi",   "-i",      QStringLiteral("sine=frequency=%1").arg(220 * (i + 1)),
                             "-t",       "2",       "-vf",     QStringLiteral("hue=h=%1").arg(i * 45),
                             "-c:v",     "libx264", "-preset", "ultrafast",
                             "-pix_fmt", "yuv420p", "-c:a",    "aac"});
        QVERIFY(!films.last().isEmpty());
    }

    // The show: each film on a quad of its own, in a row of eight.
    const QString show = media.write(QStringLiteral("show.qnk"), QByteArray());
    QVERIFY(saveFilmShow(films, 0, 1, Qt::white, show));

    ProgramRunner runner;
    QVERIFY(runner.start({show}));
    const QString loadedLine = QStringLiteral("Picture %1 loaded").arg(show);
    // Once the picture has been loaded that many times and every film of it
    // taken as often, each in its texture of the library: opened, or kept
    // open from the picture before.
    const auto loaded = [&](int times) {
        return runner.waitForLines(
            [&](const QStringList &lines) {
                if (lines.filter(loadedLine).size() < times)
                    return false;
                for (const QString &film : films) {
                    if (lines.filter(QStringLiteral("Texture opened: %1").arg(film)).size()
                            + lines.filter(QStringLiteral("Texture kept open: %1").arg(film)).size()
                        < times)
                        return false;
                }
                return true;
            },
            ProgramRunner::RunMs);
    };
    QVERIFY2(loaded(1), "the show was not loaded");
    const qint64 first = settledResidentBytes(runner.processId());
    QVERIFY(first > 0);

    qint64 most = first;
    QStringList sizes{QString::number(first / 1048576)};
    for (int load = 2; load <= LoadsAgain + 1; ++load) {
        // File > Load Painting... with the show's name typed into its dialog.
        const QString unfocused = keyboard.focusMainWindow(runner, show);
        QVERIFY2(unfocused.isEmpty(), qPrintable(unfocused));
        keyboard.control('o');
        QTRY_VERIFY_WITH_TIMEOUT(keyboard.focus(QStringLiteral("Load Picture...")), 20000);
        keyboard.type(show);
        QVERIFY2(loaded(load), qPrintable(QStringLiteral("load %1 did not end").arg(load)));
        const qint64 resident = settledResidentBytes(runner.processId());
        QVERIFY(resident > 0);
        most = qMax(most, resident);
        sizes << QString::number(resident / 1048576);
    }
    qInfo().noquote() << QStringLiteral("Resident memory after each load, MiB: %1").arg(sizes.join(", "));
    // Within a few per cent; each load kept was a third more.
    QVERIFY2(most < first * 115 / 100, qPrintable(sizes.join(", ")));
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    QCOMPARE(runner.exitCode(), 0);
}

QUENWICK_TEST_MAIN(TestReloadedShow)
#include "tst_reloadedshow.moc"
