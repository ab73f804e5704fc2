#include "process/hungfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include "filebytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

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
    void slowShareAnswersEachCallLate();
    void guiThreadCallsAreRecorded_data();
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
    QTest::newRow("write on a descriptor") << R"(exec 3>>"$1"; cat "$0"; read line; echo more >&3; echo held)" << true;
    QTest::newRow("close of a descriptor") << R"(exec 3<"$1"; cat "$0"; read line; exec 3<&-; echo held)" << true;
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

void TestHungFolder::slowShareAnswersEachCallLate()
{
    // A read of a file on a slow share ends unreleased, each call late: its
    // open and its read at least.
    const int answerMs = 700;
    HungFolder slow;
    QVERIFY(slow.isValid());
    const QString file = slow.filePath("slow.txt");
    QVERIFY(writeFileBytes(file, "slow\n"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    slow.answerSlowlyFor(environment, answerMs);
    process.setProcessEnvironment(environment);
    QElapsedTimer took;
    took.start();
    process.start("cat", {file});
    QVERIFY(process.waitForFinished(60000));
    const qint64 elapsed = took.elapsed();
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("slow\n"));
    QCOMPARE(slow.heldFiles(), QStringList{file});
    QVERIFY2(elapsed >= 2 * answerMs, qPrintable(QString::number(elapsed)));
}

void TestHungFolder::guiThreadCallsAreRecorded_data()
{
    // The call this test's own program makes on a file of the folder (see
    // callOnThisThread()), what the test places there first, and the C
    // library's function that must be recorded for it.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("placed");
    QTest::addColumn<QString>("recorded");
    QTest::newRow("QFile read") << "QFile read"
                                << "file"
                                << "read";
    QTest::newRow("QFile close") << "QFile close"
                                 << "file"
                                 << "close";
    QTest::newRow("QFile write") << "QFile write"
                                 << "file"
                                 << "write";
    QTest::newRow("QFile resize") << "QFile resize"
                                  << "file"
                                  << "ftruncate64";
    QTest::newRow("QFile remove") << "QFile remove"
                                  << "file"
                                  << "unlink";
    QTest::newRow("QFile rename") << "QFile rename"
                                  << "file"
                                  << "renameat2";
    QTest::newRow("QSaveFile commit") << "QSaveFile commit"
                                      << "file"
                                      << "rename";
    QTest::newRow("QDir mkdir") << "QDir mkdir"
                                << "nothing"
                                << "mkdir";
    QTest::newRow("QDir rmdir") << "QDir rmdir"
                                << "folder"
                                << "rmdir";
    QTest::newRow("QDir entryList") << "QDir entryList"
                                    << "folder"
                                    << "readdir64";
    QTest::newRow("fclose") << "fclose"
                            << "file"
                            << "fclose";
    QTest::newRow("close of a duplicate") << "close of a duplicate"
                                          << "file"
                                          << "close";
    QTest::newRow("pwrite") << "pwrite"
                            << "file"
                            << "pwrite";
    QTest::newRow("writev") << "writev"
                            << "file"
                            << "writev";
    QTest::newRow("fsync") << "fsync"
                           << "file"
                           << "fsync";
    QTest::newRow("fdatasync") << "fdatasync"
                               << "file"
                               << "fdatasync";
    QTest::newRow("renameat") << "renameat"
                              << "file"
                              << "renameat";
    QTest::newRow("linkat") << "linkat"
                            << "file"
                            << "linkat";
    QTest::newRow("unlinkat") << "unlinkat"
                              << "file"
                              << "unlinkat";
    QTest::newRow("remove") << "remove"
                            << "file"
                            << "remove";
    QTest::newRow("mkdirat") << "mkdirat"
                             << "nothing"
                             << "mkdirat";
    QTest::newRow("fdopendir") << "fdopendir"
                               << "folder"
                               << "fdopendir";
    QTest::newRow("readdir") << "readdir"
                             << "folder"
                             << "readdir";
    QTest::newRow("getdents64") << "getdents64"
                                << "folder"
                                << "getdents64";
    QTest::newRow("statfs") << "statfs"
                            << "file"
                            << "statfs";
    QTest::newRow("fstatfs") << "fstatfs"
                             << "file"
                             << "fstatfs";
    QTest::newRow("statvfs") << "statvfs"
                             << "file"
                             << "statvfs";
    QTest::newRow("readlinkat") << "readlinkat"
                                << "link"
                                << "readlinkat";
}

namespace {

bool place(const QString &what, const QString &path)
{
    if (what == "file")
        return writeFileBytes(path, "placed\n");
    if (what == "folder")
        return QDir().mkdir(path) && writeFileBytes(path + "/inside.txt", "placed\n");
    if (what == "link")
        return QFile::link(QStringLiteral("elsewhere"), path);
    return true;
}

} // namespace

void TestHungFolder::guiThreadCallsAreRecorded()
{
    // This test's own program, started to make the call on a file of the
    // folder on its main thread and on another on a thread of its own: only
    // the first is recorded, with the stack it came from.
    QFETCH(QString, call);
    QFETCH(QString, placed);
    QFETCH(QString, recorded);
    HungFolder hung;
    QVERIFY(hung.isValid());
    const QString onMain = hung.filePath("main");
    const QString onWorker = hung.filePath("worker");
    QVERIFY(place(placed, onMain) && place(placed, onWorker));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    hung.watchGuiThreadFor(environment);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {"--call", call, onMain, onWorker});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.readAllStandardOutput(), QByteArray("main done\nworker done\n"));
    QCOMPARE(process.exitCode(), 0);
    const QStringList calls = hung.guiThreadCalls();
    QStringList kinds;
    for (const QString &call : calls) {
        // A saved file is made unnamed in the folder, then named.
        const QString first = call.section('\n', 0, 0);
        QVERIFY2(first.startsWith("GUI thread: ") && first.contains(hung.path()) && !first.contains(onWorker),
                 qPrintable(call));
        QVERIFY2(call.contains("callOnThisThread") && call.contains("callOnTwoThreads"), qPrintable(call));
        kinds << first.section(' ', 2, 2);
    }
    QVERIFY2(kinds.contains(recorded), qPrintable(kinds.join(' ')));
    QVERIFY(hung.heldFiles().isEmpty());
}

// The call on the file, made on the thread that calls it; exported, so that
// the recorded stack names it.
__attribute__((noinline)) bool callOnThisThread(const QString &call, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray other = QFile::encodeName(path + ".other");
    QFile file(path);
    if (call == "QFile read")
        return file.open(QIODevice::ReadOnly) && !file.readAll().isEmpty();
    if (call == "QFile close") {
        const bool opened = file.open(QIODevice::ReadOnly);
        file.close();
        return opened;
    }
    if (call == "QFile write")
        return file.open(QIODevice::Append) && file.write("more\n") == 5 && file.flush();
    if (call == "QFile resize")
        return file.open(QIODevice::ReadWrite) && file.resize(2);
    if (call == "QFile remove")
        return file.remove();
    if (call == "QFile rename")
        return file.rename(path + ".other");
    if (call == "QSaveFile commit") {
        QSaveFile saved(path);
        return saved.open(QIODevice::WriteOnly) && saved.write("saved\n") == 6 && saved.commit();
    }
    if (call == "QDir mkdir")
        return QDir().mkdir(path);
    if (call == "QDir rmdir")
        return QFile::remove(path + "/inside.txt") && QDir().rmdir(path);
    if (call == "QDir entryList")
        return QDir(path).entryList(QDir::Files) == QStringList{"inside.txt"};
    if (call == "fclose") {
        FILE *stream = std::fopen(name.constData(), "r");
        return stream && std::fclose(stream) == 0;
    }
    if (call == "remove")
        return std::remove(name.constData()) == 0;
    if (call == "renameat")
        return ::renameat(AT_FDCWD, name.constData(), AT_FDCWD, other.constData()) == 0;
    if (call == "linkat")
        return ::linkat(AT_FDCWD, name.constData(), AT_FDCWD, other.constData(), 0) == 0;
    if (call == "unlinkat")
        return ::unlinkat(AT_FDCWD, name.constData(), 0) == 0;
    if (call == "mkdirat")
        return ::mkdirat(AT_FDCWD, name.constData(), 0700) == 0;
    if (call == "statfs") {
        struct statfs status;
        return ::statfs(name.constData(), &status) == 0;
    }
    if (call == "statvfs") {
        struct statvfs status;
        return ::statvfs(name.constData(), &status) == 0;
    }
    if (call == "readlinkat") {
        char target[64];
        return ::readlinkat(AT_FDCWD, name.constData(), target, sizeof target) == 9;
    }
    // The others on a descriptor.
    const bool folder = call == "fdopendir" || call == "readdir" || call == "getdents64";
    const int descriptor = ::open(name.constData(), folder ? O_RDONLY | O_DIRECTORY : O_RDWR);
    if (descriptor < 0)
        return false;
    if (call == "fdopendir" || call == "readdir") {
        // The stream owns the descriptor from here.
        DIR *stream = ::fdopendir(descriptor);
        return stream && (call == "fdopendir" || ::readdir(stream)) && ::closedir(stream) == 0;
    }
    if (call == "close of a duplicate") {
        // Closed past the C library, the descriptor opened leaves its copy
        // alone, at a number of its own, to be closed.
        const int copy = ::dup(descriptor);
        return copy >= 0 && syscall(SYS_close, descriptor) == 0 && ::close(copy) == 0;
    }
    bool done = false;
    if (call == "pwrite") {
        done = ::pwrite(descriptor, "more\n", 5, 0) == 5;
    } else if (call == "writev") {
        struct iovec vector = {const_cast<char *>("more\n"), 5};
        done = ::writev(descriptor, &vector, 1) == 5;
    } else if (call == "fsync") {
        done = ::fsync(descriptor) == 0;
    } else if (call == "fdatasync") {
        done = ::fdatasync(descriptor) == 0;
    } else if (call == "fstatfs") {
        struct statfs status;
        done = ::fstatfs(descriptor, &status) == 0;
    } else if (call == "getdents64") {
        char entries[4096];
        done = ::getdents64(descriptor, entries, sizeof entries) > 0;
    }
    return ::close(descriptor) == 0 && done;
}

// Makes the call on the first file on the main thread, then on the second
// on a thread of its own.
int callOnTwoThreads(const QString &call, const QString &onMain, const QString &onWorker)
{
    bool mainDone = callOnThisThread(call, onMain);
    std::printf("main %s\n", mainDone ? "done" : "failed");
    bool workerDone = false;
    std::thread worker([&]() { workerDone = callOnThisThread(call, onWorker); });
    worker.join();
    std::printf("worker %s\n", workerDone ? "done" : "failed");
    return mainDone && workerDone ? 0 : 1;
}

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--call") == 0)
        return callOnTwoThreads(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                QString::fromLocal8Bit(argv[4]));
    QCoreApplication application(argc, argv);
    TestHungFolder test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hungfolder.moc"
