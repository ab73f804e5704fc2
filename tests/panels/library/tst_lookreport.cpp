#include "panels/library/lookreport.h"

#include <QTest>

// The files a load still looks for, and when its box is due: once every file
// looked for ended or was named in a box already.
class TestLookReport : public QObject
{
    Q_OBJECT

private slots:
    void dueOnceEachFileEndedOrWasTold();
    void toldAgainSoonWhileLooking();
};

void TestLookReport::dueOnceEachFileEndedOrWasTold()
{
    int tells = 0;
    LookReport report([&tells]() { ++tells; }, nullptr);
    QVERIFY(report.due());
    QVERIFY(report.stillLooking().isEmpty());

    // The same file twice (a picture's entry, then its opening) ends twice.
    report.begin("/b.mp4");
    report.begin("/a.mp4");
    report.begin("/a.mp4");
    QVERIFY(!report.due());
    QCOMPARE(report.stillLooking(), QStringList({"/a.mp4", "/b.mp4"}));
    report.end("/a.mp4");
    QVERIFY(!report.due());
    QCOMPARE(report.stillLooking(), QStringList({"/a.mp4", "/b.mp4"}));
    report.end("/a.mp4");
    QCOMPARE(report.stillLooking(), QStringList({"/b.mp4"}));

    // Told of in a box, the file still looked for holds back no later box,
    // and is not named again.
    report.told();
    QVERIFY(report.due());
    QVERIFY(report.stillLooking().isEmpty());
    report.begin("/c.mp4");
    QVERIFY(!report.due());
    QCOMPARE(report.stillLooking(), QStringList({"/c.mp4"}));
    report.end("/c.mp4");
    QVERIFY(report.due());
    // Looked for anew, it holds back the next box again.
    report.begin("/b.mp4");
    QVERIFY(!report.due());
    QCOMPARE(report.stillLooking(), QStringList({"/b.mp4"}));
    // An end of a file never begun changes nothing.
    report.end("/d.mp4");
    QVERIFY(!report.due());
    report.end("/b.mp4");
    QVERIFY(!report.due());
    report.end("/b.mp4");
    QVERIFY(report.due());
    // The box is the asker's to make while looks end; the bound alone calls tell.
    QCOMPARE(tells, 0);
}

// The bound passed without a box: asked to, the report tells again soon,
// long before another bound, while the file is still looked for.
void TestLookReport::toldAgainSoonWhileLooking()
{
    int tells = 0;
    LookReport report([&tells]() { ++tells; }, nullptr);
    report.begin("/a.mp4");
    report.tellAgainAfter(50);
    QTRY_COMPARE_WITH_TIMEOUT(tells, 1, LookReport::BoundMs / 2);
    report.tellAgainAfter(50);
    QTRY_COMPARE_WITH_TIMEOUT(tells, 2, LookReport::BoundMs / 2);
}

QTEST_GUILESS_MAIN(TestLookReport)
#include "tst_lookreport.moc"
