// Opening only regular files: anything else a name leads to is refused in
// the user's words without ever being opened, while plain files and links
// to them open for blocking reads of their bytes.

#include "app/files/regularfile.h"
#include "filebytes.h"
#include "pipefile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/inotify.h>

class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void onlyPlainFilesAreOpened_data();
    void onlyPlainFilesAreOpened();
};

namespace {

// Tells whether the file a path leads to was opened since the watch began.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path)
        : mQueue(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        mWatching = mQueue >= 0 && ::inotify_add_watch(mQueue, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    }
    ~OpenWatch()
    {
        if (mQueue >= 0)
            ::close(mQueue);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool watching() const { return mWatching; }
    // The events of an open are queued before the open returns.
    bool opened() const
    {
        alignas(inotify_event) char events[4096];
        return ::read(mQueue, events, sizeof events) > 0;
    }

private:
    int mQueue;
    bool mWatching = false;
};

} // namespace

void TestRegularFile::onlyPlainFilesAreOpened_data()
{
    addInPlaceOfFileRows();
}

void TestRegularFile::onlyPlainFilesAreOpened()
{
    QFETCH(QString, kind);
    QFETCH(bool, plain);
    // Other programs open /dev/zero too: whether it was opened here can't be told.
    const bool watched = !kind.contains("device");
    QTemporaryDir folder;
    const QString plainFile = folder.filePath("plain.mp4");
    QVERIFY(writeFileBytes(plainFile, "plain bytes"));
    const QString path = makeInPlaceOfFile(kind, folder.filePath("named.mp4"), plainFile);
    QVERIFY(!path.isEmpty());

    PipeWatch pipe(path);
    const OpenWatch watch(path);
    QVERIFY(!watched || watch.watching());
    QString reason;
    int error = -1;
    const int descriptor = RegularFile::openDescriptor(path, &reason, &error);
    QVERIFY2(!pipe.stop(), "the opening waited for a writer");
    if (watched)
        QCOMPARE(watch.opened(), plain);
    if (!plain) {
        QCOMPARE(descriptor, -1);
        QCOMPARE(error, 0);
        QCOMPARE(reason, QString("it is not a plain file (a folder, a pipe or a device) and is not read"));
        return;
    }
    QVERIFY(descriptor >= 0);
    QCOMPARE(::fcntl(descriptor, F_GETFL) & O_NONBLOCK, 0);
    QFile file;
    QVERIFY(file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(file.readAll(), QByteArray("plain bytes"));
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
