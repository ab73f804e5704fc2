#include "heldshareasks.h"

#include "app/files/fileservice.h"

#include <QScopeGuard>
#include <QThreadPool>
#include <QtTest>

#include <memory>

// The test runs under the preloaded stand-in of a share that stopped
// answering. Many of its folders are asked about at once, each ask held for
// good; a user's ask on a folder that answers, made while the pool is still
// coming to know which of them are held, or amid them (a picture naming a
// local still among films on the share), is answered at once. Old code took
// the asks in turn and added threads only for tasks already found held, a
// round of the pool's own threads each HeldMs, so the ask waited for the
// dead ones before it; taken the newest first alone, the ask amid them waited
// for those after it.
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
    // Whether the live ask comes amid the dead asks, else once the first
    // dead folders were found held.
    QTest::addColumn<bool>("amid");
    for (const int dead : {300, 2000}) {
        QTest::addRow("%d dead folders, then the ask", dead) << dead << false;
        QTest::addRow("the ask amid %d dead folders", dead) << dead << true;
    }
}

void TestFileServiceLive::liveAskBesideDeadFolders()
{
    QFETCH(int, dead);
    QFETCH(bool, amid);
    if (PoolTasks::heldLimit() < dead)
        QSKIP("The system gives this process too few threads.");
    QVERIFY(HeldShareAsks::hold());
    QObject context;
    QAtomicInt begun(0);
    int deadAnswers = 0;
    const auto releaseAll = qScopeGuard([&deadAnswers, dead]() { HeldShareAsks::releaseAndWait(deadAnswers, dead); });
    std::unique_ptr<HeldShareAsks::LiveAsk> live;
    if (amid) {
        HeldShareAsks::askFolders(&context, 0, dead / 2, deadAnswers, begun);
        live = std::make_unique<HeldShareAsks::LiveAsk>(&context);
        HeldShareAsks::askFolders(&context, dead / 2, dead, deadAnswers, begun);
    } else {
        HeldShareAsks::askFolders(&context, 0, dead, deadAnswers, begun);
        // The first of them found held: most still wait for a thread.
        QTRY_VERIFY_WITH_TIMEOUT(PoolTasks::heldThreads() > 0, 60000);
        QVERIFY(PoolTasks::heldThreads() < dead / 2);
        live = std::make_unique<HeldShareAsks::LiveAsk>(&context);
    }

    const qint64 answeredMs = live->answeredMs();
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
