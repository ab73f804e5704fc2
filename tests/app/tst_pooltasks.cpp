#include "app/files/stoppingfile.h"
#include "app/pooltask.h"
#include "threadpolicy.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <ctime>

#include <sched.h>

// The tasks of the thread pool: tasks held for good (a read the system
// holds) do not hold up the work queued behind them; at the application's
// end work under way is told to stop, and a task that can't is not waited
// for beyond the bound; at the process's end no task runs.
class TestPoolTasks : public QObject
{
    Q_OBJECT

private slots:
    void heldTasksLetLaterOnesRun_data();
    void heldTasksLetLaterOnesRun();
    void busyTasksGetNoThreadMore();
    void cancelledTaskIsToldToStop();
    void cancelledReadStopsAtItsNextRead();
    void sharesRunAtTheirPolicy_data();
    void sharesRunAtTheirPolicy();
    // Last: the tasks stay closed for the rest of the process.
    void closeGivesUpAfterItsBound();
    void shutWaitsThenRunsNothing();
};

void TestPoolTasks::heldTasksLetLaterOnesRun_data()
{
    // Held tasks for each of the pool's own threads.
    QTest::addColumn<int>("rounds");
    QTest::newRow("every thread held") << 1;
    // The threads added take held tasks too, until the later task's turn.
    QTest::newRow("four times as many held") << 4;
}

// Every thread of the pool, and the threads it adds, held in a read that
// never ends: a task queued behind them still runs, and once the held ones
// end the pool is back to its own threads.
void TestPoolTasks::heldTasksLetLaterOnesRun()
{
    QFETCH(int, rounds);
    const int threads = PoolTasks::pool()->maxThreadCount();
    const int heldTasks = threads * rounds;
    QSemaphore held;
    QSemaphore release;
    // Whatever the outcome, nothing is left waiting on this function's semaphores.
    const auto releaseAll = qScopeGuard([&]() {
        release.release(heldTasks);
        QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 30000);
    });
    for (int i = 0; i < heldTasks; ++i) {
        PoolTask<bool>::start([&held, &release]() {
            held.release();
            release.acquire();
            return true;
        });
    }
    QVERIFY(held.tryAcquire(threads, 30000));
    const QFuture<bool> later = PoolTask<bool>::start([]() { return true; });
    QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), 30000);
    QVERIFY(later.result());
    QCOMPARE(held.available() + threads, heldTasks);
    QVERIFY(PoolTasks::heldThreads() >= heldTasks - threads + 1);
    QVERIFY(PoolTasks::heldThreads() <= PoolTasks::MostHeld);

    release.release(heldTasks);
    QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 30000);
    QCOMPARE(PoolTasks::heldThreads(), 0);
    QCOMPARE(PoolTasks::pool()->maxThreadCount(), threads);
}

// Tasks that compute for several looks of the watch, twice as many as the
// pool has threads: none counts as held, so the pool adds no thread.
void TestPoolTasks::busyTasksGetNoThreadMore()
{
    const int threads = PoolTasks::pool()->maxThreadCount();
    for (int i = 0; i < 2 * threads; ++i) {
        PoolTasks::start([]() {
            const auto usedMs = []() {
                timespec used{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
                return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
            };
            const qint64 began = usedMs();
            while (usedMs() - began < 3 * PoolTasks::HeldMs) {
            }
        });
    }
    int mostHeld = 0;
    QTRY_VERIFY_WITH_TIMEOUT((mostHeld = qMax(mostHeld, PoolTasks::heldThreads()), PoolTasks::pending() == 0), 120000);
    QCOMPARE(mostHeld, 0);
    QCOMPARE(PoolTasks::pool()->maxThreadCount(), threads);
}

void TestPoolTasks::cancelledTaskIsToldToStop()
{
    QSemaphore started;
    QFuture<bool> task = PoolTask<bool>::start([&started]() {
        started.release();
        // Work that reads a file asks between its steps.
        while (!PoolTasks::stopping())
            QThread::yieldCurrentThread();
        return true;
    });
    QVERIFY(started.tryAcquire(1, 30000));
    // Another thread's task is not this thread's.
    QVERIFY(!PoolTasks::stopping());
    task.cancel();
    QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 30000);
    QVERIFY(!PoolTasks::closing());
}

// A decoder reading through the file gives up at its next read.
void TestPoolTasks::cancelledReadStopsAtItsNextRead()
{
    QTemporaryFile source;
    QVERIFY(source.open());
    QVERIFY(source.write(QByteArray(8192, 'q')) == 8192 && source.flush());
    QSemaphore started;
    QSemaphore cancelled;
    // A cancelled task's result is dropped: the reads come back here.
    QList<qint64> reads;
    QFuture<bool> task = PoolTask<bool>::start([&]() {
        StoppingFile file(source.fileName());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        char bytes[4096];
        reads << file.read(bytes, sizeof bytes);
        started.release();
        cancelled.acquire();
        reads << file.read(bytes, sizeof bytes);
        return true;
    });
    QVERIFY(started.tryAcquire(1, 30000));
    task.cancel();
    cancelled.release();
    QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 30000);
    QCOMPARE(reads, (QList<qint64>{4096, -1}));
}

void TestPoolTasks::closeGivesUpAfterItsBound()
{
    QSemaphore started;
    QSemaphore release;
    PoolTask<bool>::start([&started, &release]() {
        started.release();
        release.acquire();
        return true;
    });
    // A task writing what it made outlasts the bound: it is waited for, and
    // the held task is given up as it ends.
    std::atomic<bool> finished{false};
    PoolTask<bool>::start([&started, &finished]() {
        PoolTasks::Finishing finishing;
        finishing.begin();
        started.release();
        // Writing for longer than the bound below.
        QSemaphore().tryAcquire(1, 1000);
        finished = true;
        return true;
    });
    QVERIFY(started.tryAcquire(2, 30000));
    // The finishing task may still be counted as its thread leaves it.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^Quitting without waiting longer for [12] file\\(s\\) still being read$")));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!PoolTasks::close(100));
    QVERIFY(finished);
    QVERIFY2(timer.elapsed() < PoolTasks::FinishingMs - 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(PoolTasks::closing());
    QVERIFY(PoolTasks::stopping());
    // Work begun from now on is skipped.
    bool ran = false;
    const QFuture<bool> late = PoolTask<bool>::start([&ran]() { return ran = true; });
    release.release();
    QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 30000);
    QVERIFY(late.isFinished());
    QVERIFY(!ran);
}

Q_DECLARE_METATYPE(PoolTasks::Share)

void TestPoolTasks::sharesRunAtTheirPolicy_data()
{
    QTest::addColumn<PoolTasks::Share>("share");
    // The task is started by a task of the yielding share once that computed.
    QTest::addColumn<bool>("fromYielding");
    QTest::addColumn<int>("policy");
    QTest::newRow("full") << PoolTasks::Share::Full << false << ThreadPolicy::Program;
    QTest::newRow("yielding") << PoolTasks::Share::Yielding << false << ThreadPolicy::Lowest;
    QTest::newRow("full, started by yielding work") << PoolTasks::Share::Full << true << ThreadPolicy::Program;
    QTest::newRow("yielding, started by yielding work") << PoolTasks::Share::Yielding << true << ThreadPolicy::Lowest;
}

// The thread of each task that computes runs at its share's scheduling
// policy, as the system shows it. A thread is made for every task (the
// pool's threads end at once), and one that a lowered thread makes would be
// lowered too.
void TestPoolTasks::sharesRunAtTheirPolicy()
{
    QFETCH(PoolTasks::Share, share);
    QFETCH(bool, fromYielding);
    QFETCH(int, policy);
    const int expiry = PoolTasks::pool()->expiryTimeout();
    PoolTasks::pool()->setExpiryTimeout(0);
    const auto restore = qScopeGuard([expiry]() { PoolTasks::pool()->setExpiryTimeout(expiry); });
    QAtomicInt starter(ThreadPolicy::Gone);
    QAtomicInt seen(ThreadPolicy::Gone);
    const std::function<void()> task = [&seen]() { seen.storeRelease(ThreadPolicy::afterComputing()); };
    if (fromYielding)
        PoolTasks::start(
            [task, share, &starter]() {
                starter.storeRelease(ThreadPolicy::afterComputing());
                PoolTasks::start(task, 0, share);
            },
            0, PoolTasks::Share::Yielding);
    else
        PoolTasks::start(task, 0, share);
    QTRY_VERIFY_WITH_TIMEOUT(seen.loadAcquire() != ThreadPolicy::Gone, 60000);
    QCOMPARE(seen.loadAcquire(), policy);
    if (fromYielding)
        QCOMPARE(starter.loadAcquire(), ThreadPolicy::Lowest);
    QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 30000);
    QCOMPARE(ThreadPolicy::of(ThreadPolicy::currentThread()), ThreadPolicy::Program);
}

// The process's end: a close under way is waited for; a task started after
// never runs, and nothing it holds is destroyed, as the process ends.
void TestPoolTasks::shutWaitsThenRunsNothing()
{
    QSemaphore started;
    QSemaphore release;
    std::atomic<bool> closed{false};
    PoolTasks::start([&started, &release, &closed]() {
        started.release();
        release.acquire();
        closed = true;
    });
    QVERIFY(started.tryAcquire(1, 30000));
    release.release();
    QVERIFY(PoolTasks::shut(60000));
    QVERIFY(closed);
    QCOMPARE(PoolTasks::pending(), 0);

    auto decoder = std::make_shared<int>(0);
    const std::weak_ptr<int> kept = decoder;
    std::atomic<bool> ran{false};
    PoolTasks::start([decoder, &ran]() { ran = true; });
    decoder.reset();
    QVERIFY(!kept.expired());
    QCOMPARE(PoolTasks::pending(), 0);
    // The thread that ran the close returns to the pool just after the close
    // counted as ended.
    QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pool()->activeThreadCount(), 0, 30000);
    QVERIFY(!ran);
}

QTEST_GUILESS_MAIN(TestPoolTasks)
#include "tst_pooltasks.moc"
