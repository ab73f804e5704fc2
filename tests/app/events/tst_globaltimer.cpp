/*
 * Tests the App's global timer. Each tick of its main timer emits frameStart, frameProcess and
 * frameEnd on GlobalTimer, all three carrying one time value. With a fixed step that time counts
 * up by the step from 0. With step 0 it follows the wall clock, optionally shifted by a remote
 * reference that is set directly or through the "/timestamp" control input. init and cleanup reset
 * the step and reference and stop and disconnect the timer, so each test starts alike, while
 * runTicks starts the timer and collects the signals as text until enough arrive. Further tests
 * map requested intervals to the QTimer interval and check that a shown MainWindow drives the
 * ticks.
 */
#include "app/app.h"
#include "app/events/eventframe.h"
#include "app/events/eventpicture.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"

#include <QDateTime>

#include <limits>

// The main timer's ticks and the global time they carry.
class TestGlobalTimer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fixedStepsAreExact_data();
    void fixedStepsAreExact();
    void realTimeFollowsTheWallClock();
    void timeStamp_data();
    void timeStamp();
    void timeStampNeedsOneValue_data();
    void timeStampNeedsOneValue();
    void timerInterval_data();
    void timerInterval();
    void mainWindowDrivesTheTicks();

private:
    // Runs the main timer until the given number of ticks, recording each signal.
    QStringList runTicks(int ticks);
};

namespace {

App *app()
{
    return App::instance();
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

void TestGlobalTimer::init()
{
    // Resetting step and reference before each test keeps one test's time mode from leaking into
    // the next.
    app()->setGlobalTimeStep(0);
    app()->setGlobalTimeReference(0, 0);
}

void TestGlobalTimer::cleanup()
{
    app()->stopGlobalTimer();
    // disconnect() without arguments drops every connection from the timer, including ones made by
    // a test or a window, so no slot from an earlier test runs later.
    app()->globalTimer()->disconnect();
}

QStringList TestGlobalTimer::runTicks(int ticks)
{
    QStringList seen;
    GlobalTimer *timer = app()->globalTimer();
    QMetaObject::Connection connections[] = {
        connect(timer, &GlobalTimer::frameStart, [&](qint64 time) { seen << QStringLiteral("start %1").arg(time); }),
        connect(timer, &GlobalTimer::frameProcess,
                [&](qint64 time) { seen << QStringLiteral("process %1").arg(time); }),
        connect(timer, &GlobalTimer::frameEnd,
                [&](qint64 time) {
                    seen << QStringLiteral("end %1").arg(time);
                    // Each tick adds three entries, so 3 * ticks entries means the last requested
                    // frameEnd has arrived; for 2 ticks the timer stops after 6 entries, from
                    // inside the handler, before another tick can add more.
                    if (seen.size() == 3 * ticks)
                        app()->stopGlobalTimer();
                }),
    };
    // An interval of 0 makes the timer fire whenever the event loop is idle, as the timerInterval
    // table expects.
    app()->startGlobalTimer(0);
    // Those ticks, or as many as came in a generous time: the caller compares them.
    static_cast<void>(QTest::qWaitFor([&]() { return seen.size() >= 3 * ticks; }, 30000));
    // The lambdas capture the local list by reference, so they must be disconnected before it goes
    // out of scope.
    for (const QMetaObject::Connection &connection : connections)
        disconnect(connection);
    return seen;
}

void TestGlobalTimer::fixedStepsAreExact_data()
{
    QTest::addColumn<qint64>("step");
    QTest::newRow("25 frames per second") << qint64(40);
    QTest::newRow("5 frames per second") << qint64(200);
}

void TestGlobalTimer::fixedStepsAreExact()
{
    QFETCH(qint64, step);
    app()->setGlobalTimeStep(step);
    // These two earlier ticks show that restarting the timer begins the count at 0 again instead
    // of continuing from 2 * step.
    runTicks(2);
    // Every start begins again at 0; the signals come start, process, end.
    QStringList expected;
    // For a step of 40 this expects times 0, 40 and 80, each as start, process, end.
    for (qint64 time : {qint64(0), step, 2 * step})
        expected << QStringLiteral("start %1").arg(time) << QStringLiteral("process %1").arg(time)
                 << QStringLiteral("end %1").arg(time);
    QCOMPARE(runTicks(3), expected);
    // Between ticks the time stays where the last tick left it.
    QCOMPARE(app()->globalTime(), 3 * step);
    app()->setGlobalTimeStep(1000);
    // Changing the step alone does not move the time: for a step of 40 it stays at 120.
    QCOMPARE(app()->globalTime(), 3 * step);
}

void TestGlobalTimer::realTimeFollowsTheWallClock()
{
    // Back from fixed steps: the next tick reads the clock, not the step count.
    app()->setGlobalTimeStep(40);
    runTicks(2);
    app()->setGlobalTimeStep(0);
    qint64 before = now();
    QStringList seen = runTicks(1);
    qint64 after = now();
    // section(' ', 1) takes the number after "start ".
    qint64 time = seen.first().section(' ', 1).toLongLong();
    QVERIFY2(time >= before && time <= after, qPrintable(seen.first()));
    const QString number = QString::number(time);
    QCOMPARE(seen, QStringList({"start " + number, "process " + number, "end " + number}));
    QCOMPARE(app()->globalTime(), time);

    // A reference makes the time run from the remote value at once.
    before = now();
    app()->setGlobalTimeReference(before + 5000, 1000);
    after = now();
    // The time is expected near 1000 - 5000 = -4000, plus at most the wall-clock time the call
    // took, and the reference wall clock is read during the call.
    QVERIFY(app()->globalTime() >= 1000 - 5000 && app()->globalTime() <= 1000 - 5000 + (after - before));
    QVERIFY(app()->timeReferenceWallClock() >= before && app()->timeReferenceWallClock() <= after);
    seen = runTicks(1);
    time = seen.first().section(' ', 1).toLongLong();
    // The following tick still runs from -4000, plus the time elapsed since the reference was set.
    QVERIFY2(time >= -4000 && time <= -4000 + (now() - before), qPrintable(seen.first()));
}

void TestGlobalTimer::timeStamp_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint64>("remote");
    // Floating values count as seconds, so 12.5 becomes 12500 milliseconds.
    QTest::newRow("double seconds") << QVariant(12.5) << qint64(12500);
    QTest::newRow("float seconds") << QVariant(12.5f) << qint64(12500);
    // -1.0009 s is -1000.9 ms; truncation toward zero gives -1000, not -1001.
    QTest::newRow("double truncated toward zero") << QVariant(-1.0009) << qint64(-1000);
    // Integer values are already milliseconds.
    QTest::newRow("int milliseconds") << QVariant(12500) << qint64(12500);
    QTest::newRow("64-bit milliseconds") << QVariant(qint64(6000000000)) << qint64(6000000000);
    // A string that is not a number gives a remote time of 0.
    QTest::newRow("not a number") << QVariant("soon") << qint64(0);
}

void TestGlobalTimer::timeStamp()
{
    QFETCH(QVariant, value);
    QFETCH(qint64, remote);
    app()->setGlobalTimeStep(40);
    const qint64 before = now();
    app()->controlInput("/timestamp", value);
    // A timestamp switches the fixed step of 40 back to wall-clock mode.
    QCOMPARE(app()->globalTimeStep(), qint64(0));
    QVERIFY(app()->timeReferenceWallClock() >= before && app()->timeReferenceWallClock() <= now());
    QVERIFY(app()->globalTime() >= remote && app()->globalTime() <= remote + (now() - before));

    QTest::qWait(30);
    // Calling onGlobalTimer directly advances the time without the main timer, so after the 30 ms
    // wait the time has moved at least 30 ms and at most the time elapsed since before.
    app()->onGlobalTimer();
    const qint64 elapsed = now() - before;
    QVERIFY2(app()->globalTime() >= remote + 30 && app()->globalTime() <= remote + elapsed,
             qPrintable(QString::number(app()->globalTime())));
}

void TestGlobalTimer::timeStampNeedsOneValue_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::newRow("none") << QVariantList();
    QTest::newRow("two") << QVariantList{12.5, 1};
}

void TestGlobalTimer::timeStampNeedsOneValue()
{
    QFETCH(QVariantList, values);
    app()->setGlobalTimeStep(40);
    runTicks(1);
    const qint64 reference = app()->timeReferenceWallClock();
    // A list with no value or with two values is ignored: step, time and reference all stay as
    // they were.
    app()->controlInput("/timestamp", values);
    QCOMPARE(app()->globalTimeStep(), qint64(40));
    // One tick at step 40 emitted time 0 and then left the time at 40.
    QCOMPARE(app()->globalTime(), qint64(40));
    QCOMPARE(app()->timeReferenceWallClock(), reference);
}

void TestGlobalTimer::timerInterval_data()
{
    QTest::addColumn<qint64>("requested");
    QTest::addColumn<int>("interval");
    // Negative requests take the delay set by setMainTimerDelay, here 35.
    QTest::newRow("negative takes the delay option") << qint64(-5) << 35;
    QTest::newRow("minus one") << qint64(-1) << 35;
    QTest::newRow("zero: whenever idle") << qint64(0) << 0;
    QTest::newRow("given") << qint64(250) << 250;
    // 2^40 does not fit QTimer's int interval and is clamped to INT_MAX.
    QTest::newRow("beyond int") << (qint64(1) << 40) << std::numeric_limits<int>::max();
}

void TestGlobalTimer::timerInterval()
{
    QFETCH(qint64, requested);
    QFETCH(int, interval);
    app()->setMainTimerDelay(35);
    app()->startGlobalTimer(requested);
    QVERIFY(app()->mainTimer()->isActive());
    QCOMPARE(app()->mainTimer()->interval(), interval);
    app()->stopGlobalTimer();
    QVERIFY(!app()->mainTimer()->isActive());
    // Puts the delay back to 20 so later tests do not see 35.
    app()->setMainTimerDelay(20);
}

void TestGlobalTimer::mainWindowDrivesTheTicks()
{
    QSignalSpy processed(app()->globalTimer(), &GlobalTimer::frameProcess);
    QSignalSpy begun(app()->events()->frame(), &EventFrame::frameBegin);
    QSignalSpy newPictures(app()->events()->picture(), &EventPicture::newPicture);
    QSettings settings;
    TestEnvironment::markStartupDialogSeen(settings);
    MainWindow window;
    window.show();
    window.outputsOpen();
    QVERIFY(app()->mainTimer()->isActive());
    QCOMPARE(app()->mainTimer()->interval(), app()->mainTimerDelay());
    // QTRY_VERIFY spins the event loop until at least three frameBegin signals have arrived.
    QTRY_VERIFY(begun.count() >= 3);
    QCOMPARE(begun.count(), processed.count());
    for (int i = 0; i < begun.count(); ++i)
        QCOMPARE(begun.at(i).first(), processed.at(i).first());

    window.close();
    QVERIFY(!app()->mainTimer()->isActive());
    // Exactly one newPicture is expected over the window's whole life.
    QCOMPARE(newPictures.count(), 1);
}

QUENWICK_TEST_MAIN(TestGlobalTimer)
#include "tst_globaltimer.moc"
