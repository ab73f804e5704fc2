#include "process/hungfolder.h"

#include <QProcess>
#include <QTemporaryDir>

#include "filebytes.h"

// System programs started with the hung folder's stand-in: what they do with
// an ordinary file ends, what they do with a file in the folder is held
// until the folder is released, then goes on as usual.
class TestHungFolder : public QObject
{
    Q_OBJECT

private slots:
    void heldUntilReleased_data();
    void heldUntilReleased();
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

QTEST_GUILESS_MAIN(TestHungFolder)
#include "tst_hungfolder.moc"
