#include "heldshareasks.h"

#include "app/files/fileservice.h"

#include <QScopeGuard>
#include <QThreadPool>
#include <QtTest>

// The test runs under the preloaded stand-in of a share that stopped
// answering. Many of its folders are asked about at once, each ask held for
// good; a user's ask on a folder that answers, made while the pool is still
// coming to know which of them are held, is answered at once. Old code took
// the asks in turn and added threads only for tasks already found held, a
// round of the pool's own threads each HeldMs, so the ask waited for the
// dead ones before it.
class TestFileServiceLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void liveAskBesideDeadFolders_data();
    void liveAskBesideDeadFolders();
};

namespace {

// A small machine's pool: old code added 8 threads a second for held tasks.
constexpr int PoolThreads = 4;
// The newest ask waits for the next of the pool's threads to be found held,
// HeldMs and a look of the watch after it began; the rest is for a loaded
// machine. Old code took over 18 s for 300 folders on 8 threads.
constexpr qint64 AnswerMs = PoolTasks::HeldMs + 2500;

} // namespace

void TestFileServiceLive::initTestCase()
{
    QVERIFY2(HeldShareAsks::hold(), "The test runs under the hung share's stand-in.");
    // Before any task: the pool counts its own threads at the first.
    PoolTasks::pool()->setMaxThreadCount(PoolThreads);
}

void TestFileServiceLive::liveAskBesideDeadFolders_data()
{
    QTest::addColumn<int>("dead");
    QTest::newRow("300 dead folders") << 300;
    QTest::newRow("2000 dead folders") << 2000;
}

void TestFileServiceLive::liveAskBesideDeadFolders()
{
    QFETCH(int, dead);
    if (PoolTasks::heldLimit() < dead)
        QSKIP("The system gives this process too few threads.");
    QVERIFY(HeldShareAsks::hold());
    QObject context;
    QAtomicInt begun(0);
    int deadAnswers = 0;
    const auto releaseAll = qScopeGuard([&deadAnswers, dead]() {
        QVERIFY(HeldShareAsks::release());
        QTRY_COMPARE_WITH_TIMEOUT(deadAnswers, dead, 120000);
        QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 60000);
        QCOMPARE(FileService::queued(), 0);
    });
    HeldShareAsks::askFolders(&context, dead, deadAnswers, begun);
    // The first of them found held: most still wait for a thread.
    QTRY_VERIFY_WITH_TIMEOUT(PoolTasks::heldThreads() > 0, 60000);
    QVERIFY(PoolTasks::heldThreads() < dead / 2);

    const qint64 answeredMs = HeldShareAsks::liveAskMs(&context);
    QVERIFY2(answeredMs >= 0, "The ask on the folder that answers was not answered.");
    QVERIFY2(answeredMs <= AnswerMs,
             qPrintable(QStringLiteral("Answered after %1 ms, beside %2 dead folders of which %3 were found held")
                            .arg(answeredMs)
                            .arg(dead)
                            .arg(PoolTasks::heldThreads())));
    QCOMPARE(deadAnswers, 0);
}

QTEST_GUILESS_MAIN(TestFileServiceLive)
#include "tst_fileservicelive.moc"
