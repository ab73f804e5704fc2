#include "app/files/fileservice.h"

#include <QAtomicInt>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

// More folders that do not answer than PoolTasks::MostHeld, each holding a
// thread for good: a close still runs, and the user's ask of a folder that
// answers is still answered. Old code added no thread past MostHeld held
// tasks and started no background work there, closes included.
class TestFileServiceHeld : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closesAndLiveAsksPastManyHeldFolders();
};

namespace {

// The pool's own threads. A task counts as held after PoolTasks::HeldMs, and
// the pool's threads are held a round at a time: with many, the folders
// below are all held in a few rounds.
constexpr int PoolThreads = 256;

} // namespace

void TestFileServiceHeld::initTestCase()
{
    // Before any task: the pool counts its own threads at the first.
    PoolTasks::pool()->setMaxThreadCount(qMax(PoolTasks::pool()->maxThreadCount(), PoolThreads));
}

void TestFileServiceHeld::closesAndLiveAsksPastManyHeldFolders()
{
    const int threads = PoolTasks::pool()->maxThreadCount();
    // Every thread old code's pool could have, held, and a few asks more.
    const int dead = threads + PoolTasks::MostHeld + 16;
    if (PoolTasks::heldLimit() < dead)
        QSKIP("The system gives this process too few threads.");
    QObject context;
    QSemaphore started;
    QSemaphore release;
    const auto releaseAll = qScopeGuard([&release, dead]() {
        release.release(dead);
        QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 120000);
    });
    int deadAnswers = 0;
    for (int i = 0; i < dead; ++i) {
        FileService::ask<int>(
            &context, QStringLiteral("/dead/share%1/picture.png").arg(i), FileService::Urgency::User,
            [&started, &release]() {
                started.release();
                release.acquire();
                return 0;
            },
            [&deadAnswers](const int &) { ++deadAnswers; });
    }
    QTRY_VERIFY_WITH_TIMEOUT(started.available() >= threads + PoolTasks::MostHeld, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(PoolTasks::heldThreads() > PoolTasks::MostHeld, 120000);

    QAtomicInt closed(0);
    FileService::run(QStringLiteral("/local/film.mp4"), FileService::Urgency::Background,
                     [&closed]() { closed.storeRelease(1); });
    bool answered = false;
    FileService::ask<bool>(
        &context, QStringLiteral("/local/picture.png"), FileService::Urgency::User, []() { return true; },
        [&answered](const bool &result) { answered = result; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(closed.loadAcquire(), 60000);
    QCOMPARE(deadAnswers, 0);
    // Each dead folder holds one thread.
    QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::heldThreads(), dead, 60000);

    release.release(dead);
    QTRY_COMPARE_WITH_TIMEOUT(deadAnswers, dead, 120000);
    QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 60000);
    QCOMPARE(PoolTasks::heldThreads(), 0);
    QCOMPARE(PoolTasks::pool()->maxThreadCount(), threads);
    QCOMPARE(FileService::queued(), 0);
}

QTEST_GUILESS_MAIN(TestFileServiceHeld)
#include "tst_fileserviceheld.moc"
