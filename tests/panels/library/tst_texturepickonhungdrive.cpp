#include "filebytes.h"
#include "media/texturetiles.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "testenvironment.h"
#include "waituntil.h"

#include "app/app.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The texture library in a process whose environment preloads the stand-in
// of a drive that stops answering (QUENWICK_HUNG_FOLDER, released while
// QUENWICK_HUNG_RELEASE is there): a tile whose file failed to open is picked
// again while the drive holds every look at its files. The pick looks at the
// file on the thread pool, and the GUI thread goes on at once.
class TestTexturePickOnHungDrive : public QObject
{
    Q_OBJECT

private slots:
    void pickOfFailedTileHoldsNothing();
};

namespace {

// The drive answers again this long after it stopped, so that a pick that
// waits for it ends the test rather than hangs it; a pick that holds the GUI
// thread a third of that waited for the drive.
const int AnswerAgainMs = 15000;
const int HeldMs = AnswerAgainMs / 3;

// Makes the drive answer again after a while, or at once when stopped.
class Answering
{
public:
    explicit Answering(const QString &file)
        : mFile(file)
        , mThread([this] {
            std::unique_lock<std::mutex> lock(mMutex);
            mWake.wait_for(lock, std::chrono::milliseconds(AnswerAgainMs), [this] { return mStopped; });
            writeFileBytes(mFile, QByteArray());
        })
    {
    }
    ~Answering()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mStopped = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    Answering(const Answering &) = delete;
    Answering &operator=(const Answering &) = delete;

private:
    const QString mFile;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopped = false;
    // Last: it starts once the rest is made.
    std::thread mThread;
};

} // namespace

void TestTexturePickOnHungDrive::pickOfFailedTileHoldsNothing()
{
    const QString folder = qEnvironmentVariable("QUENWICK_HUNG_FOLDER");
    const QString released = qEnvironmentVariable("QUENWICK_HUNG_RELEASE");
    if (folder.isEmpty() || released.isEmpty())
        QSKIP("Run without the stand-in of a drive that stops answering");
    // The drive answers while the file is put there and fails to open.
    QVERIFY(QDir().mkpath(QFileInfo(released).absolutePath()));
    QVERIFY(writeFileBytes(released, QByteArray()));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/damaged.mp4";
    QVERIFY(writeFileBytes(path, "not a video"));
    TextureWidget panel;
    TextureThumbnail *tile = opened(panel.loadTexture(path));
    QVERIFY(!tile->failure().isEmpty());

    QVERIFY(QFile::remove(released));
    qint64 held = 0;
    {
        const Answering answering(released);
        QElapsedTimer pick;
        pick.start();
        panel.thumbSelected(tile);
        held = pick.elapsed();
    }
    QVERIFY2(held < HeldMs, qPrintable(QStringLiteral("The pick held the GUI thread %1 ms").arg(held)));
    // Once the drive answers, the pick ends as before: the file is as it
    // was, and is not opened again.
    QVERIFY(waitUntil([tile]() { return !tile->isLoading(); }));
    QVERIFY(!tile->failure().isEmpty());
    QVERIFY(tile->texture().isNull());
}

QUENWICK_TEST_MAIN(TestTexturePickOnHungDrive)
#include "tst_texturepickonhungdrive.moc"
