#include "ui/tick/framestatistics.h"

#include <QtTest>

// The status line's figures: reported on the first tick more than 1000 ms
// after the last report, on a 1000 ms grid from the first tick.
class TestFrameStatistics : public QObject
{
    Q_OBJECT

private slots:
    void reports_data();
    void reports();
};

namespace {

// Ticks every `step` ms from `start` up to and including `end`.
QList<qint64> ticks(qint64 start, qint64 end, qint64 step)
{
    QList<qint64> times;
    for (qint64 time = start; time <= end; time += step)
        times << time;
    return times;
}

} // namespace

void TestFrameStatistics::reports_data()
{
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QStringList>("expected");
    // Each tick draws 10 triangles and uploads 100 bytes.
    QTest::newRow("every 20 ms: more than 1000 ms, not equal; the next window starts on the grid")
        << ticks(5000, 7040, 20)
        << QStringList{"6020 FPS: 51 - TPS: 510 - TBS: 5100", "7020 FPS: 50 - TPS: 500 - TBS: 5000"};
    QTest::newRow("a long pause: one report, the grid catches up")
        << QList<qint64>{5000, 5010, 8500, 9000, 9600}
        << QStringList{"8500 FPS: 2 - TPS: 20 - TBS: 200", "9600 FPS: 2 - TPS: 20 - TBS: 200"};
    QTest::newRow("a single tick reports nothing") << QList<qint64>{5000} << QStringList{};
}

void TestFrameStatistics::reports()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QStringList, expected);

    FrameStatistics statistics;
    QStringList reports;
    for (qint64 time : times) {
        statistics.tickStarted(time);
        const QString line = statistics.report(time);
        if (!line.isEmpty())
            reports << QStringLiteral("%1 %2").arg(time).arg(line);
        statistics.accumulate(10, 100);
    }
    QCOMPARE(reports, expected);
}

QTEST_APPLESS_MAIN(TestFrameStatistics)
#include "tst_framestatistics.moc"
