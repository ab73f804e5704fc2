#include <QProcess>
#include <QtTest>

// What scripts/run.sh builds (the "runnable" target): the program and the
// plug-ins beside it, none of the tests or benchmarks.
class TestRunBuild : public QObject
{
    Q_OBJECT

private slots:
    void runnableTargetHoldsWhatRunningNeeds_data();
    void runnableTargetHoldsWhatRunningNeeds();
};

void TestRunBuild::runnableTargetHoldsWhatRunningNeeds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("built");
    QTest::newRow("the program") << "bin/Quenwick" << true;
    QTest::newRow("the example plug-in") << "bin/plugins/qnk_example.so" << true;
    QTest::newRow("a test") << "bin/tst_" << false;
    QTest::newRow("a benchmark") << "bin/bench_" << false;
    QTest::newRow("a fuzz target") << "bin/fuzz_" << false;
}

void TestRunBuild::runnableTargetHoldsWhatRunningNeeds()
{
    QFETCH(QString, file);
    QFETCH(bool, built);
    // What the target is made of directly ("query") and every file below that ("inputs").
    QStringList inputs;
    for (const char *tool : {"query", "inputs"}) {
        QProcess ninja;
        ninja.start(QStringLiteral("ninja"),
                    {QStringLiteral("-C"), QStringLiteral(BUILD_DIR), QStringLiteral("-t"), QLatin1String(tool),
                     QStringLiteral("runnable")});
        QVERIFY(ninja.waitForFinished(60000));
        QCOMPARE(ninja.exitCode(), 0);
        for (const QString &line : QString::fromLocal8Bit(ninja.readAllStandardOutput()).split('\n'))
            inputs << line.trimmed();
    }
    bool found = false;
    for (const QString &input : inputs)
        found = found || input.startsWith(file);
    QCOMPARE(found, built);
}

QTEST_GUILESS_MAIN(TestRunBuild)
#include "tst_runbuild.moc"
