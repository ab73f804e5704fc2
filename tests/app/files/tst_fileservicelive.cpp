#include "app/files/fileservice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

// The test runs under the preloaded stand-in of a share that stopped
// answering (QUENWICK_HUNG_FOLDER, released while QUENWICK_HUNG_RELEASE is
// there). Many of its folders are asked about at once, each ask held for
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

QString hungFolder()
{
    return qEnvironmentVariable("QUENWICK_HUNG_FOLDER");
}

QString releaseFile()
{
    return qEnvironmentVariable("QUENWICK_HUNG_RELEASE");
}

} // namespace

void TestFileServiceLive::initTestCase()
{
    QVERIFY2(!hungFolder().isEmpty() && !releaseFile().isEmpty(), "The test runs under the hung share's stand-in.");
    QVERIFY(QDir().mkpath(QFileInfo(releaseFile()).path()));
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
    QVERIFY2(PoolTasks::heldLimit() >= dead, "The system gives this process too few threads.");
    QFile::remove(releaseFile());
    QObject context;
    int deadAnswers = 0;
    const auto releaseAll = qScopeGuard([&deadAnswers, dead]() {
        QFile released(releaseFile());
        QVERIFY(released.open(QIODevice::WriteOnly));
        QTRY_COMPARE_WITH_TIMEOUT(deadAnswers, dead, 120000);
        QTRY_COMPARE_WITH_TIMEOUT(PoolTasks::pending(), 0, 60000);
        QCOMPARE(FileService::queued(), 0);
    });
    for (int i = 0; i < dead; ++i) {
        const QString file = QStringLiteral("%1/share%2/film.mp4").arg(hungFolder()).arg(i);
        FileService::ask<bool>(
            &context, file, FileService::Urgency::User, [file]() { return QFileInfo::exists(file); },
            [&deadAnswers](const bool &) { ++deadAnswers; });
    }
    // The first of them found held: most still wait for a thread.
    QTRY_VERIFY_WITH_TIMEOUT(PoolTasks::heldThreads() > 0, 60000);
    QVERIFY(PoolTasks::heldThreads() < dead / 2);

    QTemporaryDir live;
    QVERIFY(live.isValid());
    const QString still = live.filePath(QStringLiteral("still.png"));
    QVERIFY(QFile(still).open(QIODevice::WriteOnly));
    QElapsedTimer asked;
    asked.start();
    qint64 answeredMs = -1;
    bool found = false;
    FileService::ask<bool>(
        &context, still, FileService::Urgency::User, [still]() { return QFileInfo::exists(still); },
        [&answeredMs, &found, &asked](const bool &there) {
            answeredMs = asked.elapsed();
            found = there;
        });
    QTRY_VERIFY_WITH_TIMEOUT(answeredMs >= 0, 60000);
    QVERIFY2(found, "The still was not found.");
    QVERIFY2(answeredMs <= AnswerMs,
             qPrintable(QStringLiteral("Answered after %1 ms, beside %2 dead folders of which %3 were found held")
                            .arg(answeredMs)
                            .arg(dead)
                            .arg(PoolTasks::heldThreads())));
    QCOMPARE(deadAnswers, 0);
}

QTEST_GUILESS_MAIN(TestFileServiceLive)
#include "tst_fileservicelive.moc"
