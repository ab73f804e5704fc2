#include "heldshareasks.h"

#include "app/files/fileservice.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <vector>

// The test runs under the preloaded stand-in of a share that stopped
// answering, with the user's processes bounded low (RLIMIT_NPROC): the
// threads held by the share's folders stop at the bound the limit gives, the
// share's later folders wait, and a user's ask on a folder that answers still
// gets a thread. Old code let the dead folders take the pool's own threads
// too once no thread more came, and the ask waited for good.
class TestFileServiceBound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heldThreadsStopAtTheBound();
};

namespace {

constexpr int PoolThreads = 4;
// The held threads the lowered limit gives: half the user's processes.
constexpr int Bound = 48;
// A live ask waits for the next of the pool's threads to be found held; the
// rest is for a loaded machine.
constexpr qint64 AnswerMs = PoolTasks::HeldMs + 2500;

// Whether this process may still start more threads than the limit says,
// as the system lets a user of its own (root) do: then the lowered limit
// bounds the file service and nothing else.
bool limitLeavesThreads(int threads)
{
    std::vector<std::thread> started;
    QSemaphore go;
    bool all = true;
    for (int i = 0; i < threads && all; ++i) {
        try {
            started.emplace_back([&go]() { go.acquire(); });
        } catch (const std::system_error &) {
            all = false;
        }
    }
    go.release(int(started.size()));
    for (std::thread &thread : started)
        thread.join();
    return all;
}

} // namespace

void TestFileServiceBound::initTestCase()
{
    QVERIFY2(HeldShareAsks::hold(), "The test runs under the hung share's stand-in.");
    rlimit processes{};
    QCOMPARE(getrlimit(RLIMIT_NPROC, &processes), 0);
    const rlimit lowered{rlim_t(2 * Bound), processes.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_NPROC, &lowered), 0);
    if (!limitLeavesThreads(4 * Bound)) {
        QCOMPARE(setrlimit(RLIMIT_NPROC, &processes), 0);
        QSKIP("The system holds this user to the lowered limit: the test needs more threads.");
    }
    // Before any task: the pool counts its own threads at the first, and the
    // bound is read once.
    PoolTasks::pool()->setMaxThreadCount(PoolThreads);
    QCOMPARE(PoolTasks::heldLimit(), Bound);
}

void TestFileServiceBound::heldThreadsStopAtTheBound()
{
    // Folders of the share for every thread the pool may have and more.
    const int dead = Bound + 3 * PoolThreads + 16;
    QObject context;
    QAtomicInt begun(0);
    int deadAnswers = 0;
    const auto releaseAll = qScopeGuard([&deadAnswers, dead]() {
        // Each ask is answered once, those that waited too.
        HeldShareAsks::releaseAndWait(deadAnswers, dead);
        QCOMPARE(PoolTasks::pool()->maxThreadCount(), PoolThreads);
    });
    HeldShareAsks::askFolders(&context, 0, dead, deadAnswers, begun);
    QTRY_VERIFY_WITH_TIMEOUT(PoolTasks::heldThreads() >= Bound - PoolThreads, 60000);
    // Every folder that began is held, and the rest wait in their queues.
    const auto settled = [&begun, dead]() {
        const int began = begun.loadAcquire();
        return PoolTasks::heldThreads() == began && FileService::queued() == dead - began;
    };
    const auto counts = [&begun]() {
        return QStringLiteral("%1 dead folders began, %2 held, %3 wait in their queues")
            .arg(begun.loadAcquire())
            .arg(PoolTasks::heldThreads())
            .arg(FileService::queued());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(settled(), qPrintable(counts()), 20000);

    const qint64 answeredMs = HeldShareAsks::LiveAsk(&context).answeredMs();
    QVERIFY2(answeredMs >= 0, "The ask on the folder that answers was not answered.");
    QVERIFY2(answeredMs <= AnswerMs, qPrintable(QStringLiteral("Answered after %1 ms").arg(answeredMs)));

    // The share's folders past the bound still wait, holding no thread.
    QVERIFY2(begun.loadAcquire() <= Bound && settled(), qPrintable(counts()));
    QVERIFY(PoolTasks::pool()->maxThreadCount() <= PoolThreads + Bound);
    QCOMPARE(deadAnswers, 0);
}

QTEST_GUILESS_MAIN(TestFileServiceBound)
#include "tst_fileservicebound.moc"
