#include "process/hungfolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "filebytes.h"

#include <cstdio>
#include <cstring>
#include <thread>

// System programs started with the hung folder's stand-in: what they do with
// an ordinary file ends, what they do with a file in the folder is held
// until the folder is released, then goes on as usual.
class TestHungFolder : public QObject
{
    Q_OBJECT

private slots:
    void heldUntilReleased_data();
    void heldUntilReleased();
    void answersUntilHung();
    void guiThreadCallsAreRecorded();
};

void TestHungFolder::heldUntilReleased_data()
{
    // A shell's script, given the ordinary file as $0 and the held one (or
    // the folder) as $1, that prints the ordinary file first. With
    // "moved in", the file is opened before the test moves it into the
    // folder and tells the script to go on: then only its descriptor leads
    // there.
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("movedIn");
    QTest::newRow("open and read") << R"(cat "$0" "$1")" << false;
    QTest::newRow("statx") << R"(cat "$0"; stat -c %n "$1")" << false;
    QTest::newRow("folder listing") << R"(cat "$0"; ls "${1%/*}")" << false;
    QTest::newRow("read on a descriptor") << R"(exec 3<"$1"; cat "$0"; read line; cat <&3)" << true;
}

void TestHungFolder::heldUntilReleased()
{
    QFETCH(QString, script);
    QFETCH(bool, movedIn);
    HungFolder hung;
    QVERIFY(hung.isValid());
    QTemporaryDir plainFolder;
    const QString plain = plainFolder.filePath("plain.txt");
    QVERIFY(writeFileBytes(plain, "plain\n"));
    const QString held = hung.filePath("held.txt");
    const QString before = movedIn ? plainFolder.filePath("held.txt") : held;
    QVERIFY(writeFileBytes(before, "held\n"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    hung.hangFor(environment);
    process.setProcessEnvironment(environment);
    process.start("sh", {"-c", script, plain, before});
    QVERIFY(process.waitForStarted());
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).contains("plain"), 20000);
    if (movedIn) {
        QVERIFY(QFile::rename(before, held));
        QVERIFY(process.write("go on\n") > 0);
    }
    // What the ordinary file's was done; the held file's waits.
    QVERIFY(!process.waitForFinished(1000));
    QVERIFY(!output.contains("held"));
    QVERIFY(hung.release());
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    output += process.readAllStandardOutput();
    QVERIFY2(output.contains("held"), output.constData());
}

void TestHungFolder::answersUntilHung()
{
    // A mount that stops answering while it is used: the file is read once
    // before, then again after the folder hung, which holds that read and
    // tells of it.
    HungFolder hung;
    QVERIFY(hung.isValid());
    const QString held = hung.filePath("held.txt");
    QVERIFY(writeFileBytes(held, "held\n"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    hung.hangLaterFor(environment);
    process.setProcessEnvironment(environment);
    process.start("sh", {"-c", R"(cat "$0"; read line; echo again; cat "$0")", held});
    QVERIFY(process.waitForStarted());
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).contains("held"), 20000);
    QVERIFY(hung.heldFiles().isEmpty());
    QVERIFY(hung.hang());
    QVERIFY(process.write("go on\n") > 0);
    QTRY_VERIFY_WITH_TIMEOUT(hung.heldFiles() == QStringList{held}, 20000);
    QVERIFY(!process.waitForFinished(1000));
    output += process.readAllStandardOutput();
    QCOMPARE(output.count("held"), 1);
    QVERIFY(hung.release());
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    output += process.readAllStandardOutput();
    QCOMPARE(output, QByteArray("held\nagain\nheld\n"));
}

void TestHungFolder::guiThreadCallsAreRecorded()
{
    // This test's own program, started to read one file on its main thread
    // and another on a thread of its own: only the first is recorded, with
    // the stack it came from.
    HungFolder hung;
    QVERIFY(hung.isValid());
    const QString onMain = hung.filePath("main.txt");
    const QString onWorker = hung.filePath("worker.txt");
    QVERIFY(writeFileBytes(onMain, "main\n"));
    QVERIFY(writeFileBytes(onWorker, "worker\n"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    hung.watchGuiThreadFor(environment);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {"--read", onMain, onWorker});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("main\nworker\n"));
    const QStringList calls = hung.guiThreadCalls();
    QVERIFY2(!calls.isEmpty(), "no call recorded");
    for (const QString &call : calls) {
        QVERIFY2(call.startsWith("GUI thread: ") && call.section('\n', 0, 0).endsWith(onMain), qPrintable(call));
        QVERIFY2(call.contains("readOnThisThread"), qPrintable(call));
    }
    QVERIFY(hung.heldFiles().isEmpty());
}

// Prints the file, read through Qt on the thread that calls it; exported, so
// that the recorded stack names it.
__attribute__((noinline)) void readOnThisThread(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::ReadOnly))
        std::fputs(file.readAll().constData(), stdout);
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0) {
        readOnThisThread(argv[2]);
        std::thread worker(readOnThisThread, argv[3]);
        worker.join();
        return 0;
    }
    QCoreApplication application(argc, argv);
    TestHungFolder test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hungfolder.moc"
