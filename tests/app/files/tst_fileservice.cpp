#include "app/files/fileservice.h"
#include "app/files/latestask.h"
#include "threadpolicy.h"

#include <QAtomicInt>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <sched.h>

// The file service: answers come once, on the asker's thread, to an asker
// still there; a patience bound and a late answer never both act; the latest
// of a holder's asks wins; a folder whose task waits for good holds only its
// own queue; what the user asked for goes before background work, and
// beside background work of its own folder; the library's own looks yield to
// the rest of the program.
class TestFileService : public QObject
{
    Q_OBJECT

private slots:
    void answersOnceOnTheAskingThread();
    void noAnswerAfterTheAskerWent();
    void lateAndAnswerNeverBoth();
    void latestAskWins();
    void replacedAskDoesNoWork();
    void heldFolderHoldsOnlyItsQueue();
    void userAsksGoBeforeBackground();
    void userAskStartsBesideItsFolderBackground_data();
    void userAskStartsBesideItsFolderBackground();
    void backgroundLooksYield_data();
    void backgroundLooksYield();
    void folderLookGivesTheFirstFolder();

private:
    // Waits until every task has ended and its answer has been delivered.
    static bool settle();
};

using Urgency = FileService::Urgency;
Q_DECLARE_METATYPE(Urgency)

bool TestFileService::settle()
{
    if (!QTest::qWaitFor([]() { return PoolTasks::pending() == 0; }, 60000))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

void TestFileService::answersOnceOnTheAskingThread()
{
    QObject context;
    QList<QThread *> answeredOn;
    QThread *workedOn = nullptr;
    FileService::ask<int>(
        &context, QStringLiteral("/here/file"), Urgency::User,
        [&workedOn]() {
            workedOn = QThread::currentThread();
            return 7;
        },
        [&answeredOn](const int &result) {
            QCOMPARE(result, 7);
            answeredOn << QThread::currentThread();
        });
    QTRY_COMPARE_WITH_TIMEOUT(answeredOn.size(), 1, 30000);
    QVERIFY(settle());
    QCOMPARE(answeredOn, QList<QThread *>{QThread::currentThread()});
    QVERIFY(workedOn && workedOn != QThread::currentThread());
}

void TestFileService::noAnswerAfterTheAskerWent()
{
    auto *context = new QObject;
    QSemaphore release;
    const auto releaseAll = qScopeGuard([&release]() { release.release(); });
    bool answered = false;
    FileService::ask<int>(
        context, QStringLiteral("/gone/file"), Urgency::User,
        [&release]() {
            release.acquire();
            return 1;
        },
        [&answered](const int &) { answered = true; });
    delete context;
    release.release();
    QVERIFY(settle());
    QVERIFY(!answered);
}

// The patience runs out while the work is held; the answer that comes after
// is dropped.
void TestFileService::lateAndAnswerNeverBoth()
{
    QObject context;
    QSemaphore release;
    const auto releaseAll = qScopeGuard([&release]() { release.release(); });
    int answers = 0;
    int lates = 0;
    FileService::ask<int>(
        &context, QStringLiteral("/slow/file"), Urgency::User,
        [&release]() {
            release.acquire();
            return 1;
        },
        [&answers](const int &) { ++answers; }, 50, [&lates]() { ++lates; });
    QTRY_COMPARE_WITH_TIMEOUT(lates, 1, 30000);
    release.release();
    QVERIFY(settle());
    QCOMPARE(answers, 0);
    QCOMPARE(lates, 1);
}

// The first ask is under way; the second, asked after it, is the one
// answered, and the first is told to stop, its answer dropped.
void TestFileService::latestAskWins()
{
    QObject context;
    LatestAsk asks(&context);
    QSemaphore started;
    QAtomicInt toldToStop(0);
    QList<int> answers;
    const auto record = [&answers](const int &result) { answers << result; };
    asks.ask<int>(
        QStringLiteral("/one/file"), Urgency::User,
        [&started, &toldToStop]() {
            started.release();
            QDeadlineTimer bound(60000);
            while (!PoolTasks::stopping() && !bound.hasExpired())
                QThread::yieldCurrentThread();
            toldToStop.storeRelease(PoolTasks::stopping() ? 1 : 0);
            return 1;
        },
        record);
    QVERIFY(started.tryAcquire(1, 30000));
    asks.ask<int>(
        QStringLiteral("/two/file"), Urgency::User, []() { return 2; }, record);
    QVERIFY(asks.pending());
    QTRY_COMPARE_WITH_TIMEOUT(answers, QList<int>{2}, 30000);
    QVERIFY(!asks.pending());
    QVERIFY(settle());
    QCOMPARE(toldToStop.loadAcquire(), 1);
    QCOMPARE(answers, QList<int>{2});
}

// Asks queued behind a folder's task under way: the one replaced before it
// began does no work at all.
void TestFileService::replacedAskDoesNoWork()
{
    QObject context;
    const QString folder = QStringLiteral("/busy/");
    QSemaphore started;
    QSemaphore release;
    const auto releaseAll = qScopeGuard([&release]() { release.release(); });
    FileService::run(folder + QStringLiteral("first"), Urgency::User, [&started, &release]() {
        started.release();
        release.acquire();
    });
    QVERIFY(started.tryAcquire(1, 30000));
    LatestAsk asks(&context);
    QList<int> worked;
    QList<int> answers;
    for (int ask = 1; ask <= 2; ++ask) {
        asks.ask<int>(
            folder + QStringLiteral("picture"), Urgency::User,
            [&worked, ask]() {
                worked << ask;
                return ask;
            },
            [&answers](const int &result) { answers << result; });
    }
    release.release();
    QVERIFY(settle());
    QCOMPARE(worked, QList<int>{2});
    QCOMPARE(answers, QList<int>{2});
}

// Hundreds of files of one folder that never answer: the folder holds one
// thread, the rest of its asks wait in its queue, and a file of another
// folder is answered meanwhile.
void TestFileService::heldFolderHoldsOnlyItsQueue()
{
    QObject context;
    const int dead = 300;
    QSemaphore started;
    QSemaphore release;
    const auto releaseAll = qScopeGuard([&release, dead]() { release.release(dead); });
    int deadAnswers = 0;
    for (int i = 0; i < dead; ++i) {
        FileService::ask<int>(
            &context, QStringLiteral("/dead/share/%1.png").arg(i), Urgency::User,
            [&started, &release]() {
                started.release();
                release.acquire();
                return 0;
            },
            [&deadAnswers](const int &) { ++deadAnswers; });
    }
    QVERIFY(started.tryAcquire(1, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(PoolTasks::heldThreads() > 0, 30000);
    bool answered = false;
    FileService::ask<bool>(
        &context, QStringLiteral("/local/picture.png"), Urgency::User, []() { return true; },
        [&answered](const bool &result) { answered = result; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
    QCOMPARE(started.available(), 0);
    QCOMPARE(PoolTasks::heldThreads(), 1);
    QCOMPARE(FileService::queued(), dead - 1);
    QCOMPARE(deadAnswers, 0);

    release.release(dead);
    QTRY_COMPARE_WITH_TIMEOUT(deadAnswers, dead, 60000);
    QVERIFY(settle());
    QCOMPARE(PoolTasks::heldThreads(), 0);
    QCOMPARE(FileService::queued(), 0);
}

// Background work busy on every thread it may take: a user's ask still runs
// at once, on the thread kept for it.
void TestFileService::userAsksGoBeforeBackground()
{
    QObject context;
    QAtomicInt stop(0);
    const auto stopAll = qScopeGuard([&stop]() { stop.storeRelease(1); });
    QAtomicInt busy(0);
    const int background = 4 * qMax(2, QThread::idealThreadCount());
    for (int i = 0; i < background; ++i) {
        FileService::run(QStringLiteral("/library/%1/entry.png").arg(i), Urgency::Background, [&stop, &busy]() {
            busy.ref();
            while (!stop.loadAcquire()) {
            }
            busy.deref();
        });
    }
    QTRY_VERIFY_WITH_TIMEOUT(busy.loadAcquire() > 0, 30000);
    bool answered = false;
    FileService::ask<bool>(
        &context, QStringLiteral("/show/picture.png"), Urgency::User, []() { return true; },
        [&answered](const bool &result) { answered = result; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
    QVERIFY(FileService::queued() > 0);
    stop.storeRelease(1);
    QVERIFY(settle());
    QCOMPARE(FileService::queued(), 0);
}

void TestFileService::userAskStartsBesideItsFolderBackground_data()
{
    // release: the background work is a close (run), else a look (ask).
    QTest::addColumn<bool>("release");
    QTest::newRow("a look at a film") << false;
    QTest::newRow("a close") << true;
}

// Background work of a folder under way for long, computing (a look that
// probes a film for seconds, a library's hash): the user's pick of another
// file of that folder is answered meanwhile. Old code queued it behind.
void TestFileService::userAskStartsBesideItsFolderBackground()
{
    QFETCH(bool, release);
    QObject context;
    QAtomicInt stop(0);
    const auto stopAll = qScopeGuard([&stop]() { stop.storeRelease(1); });
    QAtomicInt busy(0);
    const auto look = [&stop, &busy]() {
        busy.storeRelease(1);
        while (!stop.loadAcquire()) {
        }
        busy.storeRelease(0);
    };
    const QString folder = release ? QStringLiteral("/closing/") : QStringLiteral("/films/");
    if (release) {
        FileService::run(folder + QStringLiteral("old.mp4"), Urgency::Background, look);
    } else {
        FileService::ask<bool>(
            &context, folder + QStringLiteral("entry.mp4"), Urgency::Background,
            [look]() {
                look();
                return true;
            },
            [](const bool &) {});
    }
    QTRY_VERIFY_WITH_TIMEOUT(busy.loadAcquire(), 30000);
    bool answered = false;
    FileService::ask<bool>(
        &context, folder + QStringLiteral("picked.mp4"), Urgency::User, []() { return true; },
        [&answered](const bool &result) { answered = result; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
    QVERIFY(busy.loadAcquire());
    QCOMPARE(PoolTasks::heldThreads(), 0);
    stop.storeRelease(1);
    QVERIFY(settle());
    QCOMPARE(FileService::queued(), 0);
}

void TestFileService::backgroundLooksYield_data()
{
    QTest::addColumn<Urgency>("urgency");
    // A close (run()) rather than a look (ask()).
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("policy");
    QTest::newRow("the user's ask") << Urgency::User << false << ThreadPolicy::Program;
    QTest::newRow("a library's look") << Urgency::Background << false << ThreadPolicy::Lowest;
    QTest::newRow("a close") << Urgency::Background << true << ThreadPolicy::Program;
}

// The library's own looks that compute (a hash, a thumbnail) run at the
// lowest scheduling policy, as the system shows it; the user's asks, and
// closes, which the end of the program waits for, at the program's.
void TestFileService::backgroundLooksYield()
{
    QFETCH(Urgency, urgency);
    QFETCH(bool, close);
    QFETCH(int, policy);
    QObject context;
    QAtomicInt seen(ThreadPolicy::Gone);
    const auto work = [&seen]() { seen.storeRelease(ThreadPolicy::afterComputing()); };
    const QString path = QStringLiteral("/yield/%1/file").arg(QTest::currentDataTag());
    if (close)
        FileService::run(path, urgency, work);
    else
        FileService::ask<bool>(
            &context, path, urgency,
            [work]() {
                work();
                return true;
            },
            [](const bool &) {});
    QTRY_VERIFY_WITH_TIMEOUT(seen.loadAcquire() != ThreadPolicy::Gone, 60000);
    QCOMPARE(seen.loadAcquire(), policy);
    QVERIFY(settle());
    // The asking thread keeps its own.
    QCOMPARE(ThreadPolicy::of(ThreadPolicy::currentThread()), ThreadPolicy::Program);
}

void TestFileService::folderLookGivesTheFirstFolder()
{
    QTemporaryDir there;
    QVERIFY(there.isValid());
    QObject context;
    LatestAsk look(&context);
    QStringList given;
    look.lookAtFolders({QString(), there.filePath(QStringLiteral("missing")), there.path()},
                       [&given](const QString &folder) { given << folder; });
    QTRY_COMPARE_WITH_TIMEOUT(given.size(), 1, 30000);
    QVERIFY(settle());
    QCOMPARE(given, QStringList{QFileInfo(there.path()).absoluteFilePath()});
}

QTEST_GUILESS_MAIN(TestFileService)
#include "tst_fileservice.moc"
