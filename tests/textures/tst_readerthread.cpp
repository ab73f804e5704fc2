#include "app/app.h"
#include "app/pooltasks.h"
#include "testenvironment.h"
#include "textures/readerthread.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QtTest>

#include <memory>
#include <thread>

// A texture's reader thread held in a read that never ends (a network share
// that stopped answering): its owner leaves it without waiting, the thread
// keeps what it uses and counts among the work the application's end waits
// for, and lets go of both once the read ends.
class TestReaderThread : public QObject
{
    Q_OBJECT

private slots:
    void leftWhileHeld();
    void stepsWhenWoken();
};

namespace {

// What a reader's thread uses: a step held until released.
struct Held
{
    QSemaphore entered;
    QSemaphore release;
    ReaderThread thread;
};

} // namespace

void TestReaderThread::leftWhileHeld()
{
    auto held = std::make_shared<Held>();
    const std::weak_ptr<Held> watch = held;
    held->thread.start([raw = held.get()] {
        raw->entered.release();
        raw->release.acquire();
        return false;
    });
    held->thread.wake();
    QVERIFY(held->entered.tryAcquire(1, 30000));
    const int pending = PoolTasks::pending();
    // The owner goes on another thread: were it to wait, it would never return.
    std::atomic<bool> left{false};
    std::thread owner([&held, &left] {
        held->thread.leave(held);
        held.reset();
        left = true;
    });
    // A failed check returns at once: the held step is let go first.
    const auto finish = qScopeGuard([&held, &left, &owner] {
        if (!left)
            held->release.release();
        owner.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(left.load(), 30000);
    QCOMPARE(PoolTasks::pending(), pending + 1);
    QVERIFY(!watch.expired());
    // The read ends: the thread lets go of what it used, and ends.
    watch.lock()->release.release();
    QTRY_VERIFY_WITH_TIMEOUT(watch.expired() && PoolTasks::pending() == pending, 30000);
}

void TestReaderThread::stepsWhenWoken()
{
    std::atomic<int> steps{0};
    ReaderThread thread;
    // Three steps follow one another at once, then the thread waits.
    thread.start([&steps] { return ++steps % 3 != 0; });
    QCOMPARE(steps.load(), 0);
    thread.wake();
    QTRY_COMPARE_WITH_TIMEOUT(steps.load(), 3, 30000);
    thread.wake();
    QTRY_COMPARE_WITH_TIMEOUT(steps.load(), 6, 30000);
    thread.stop();
    QVERIFY(!thread.isRunning());
}

QUENWICK_TEST_MAIN(TestReaderThread)
#include "tst_readerthread.moc"
