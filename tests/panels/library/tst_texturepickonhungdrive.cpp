#include "filebytes.h"
#include "media/texturetiles.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "process/preloadeddrive.h"
#include "testenvironment.h"
#include "waituntil.h"

#include "app/app.h"
#include "app/files/settingsformat.h"
#include "panels/library/entrylocator.h"
#include "panels/library/texturerecord.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The texture library in a process whose environment preloads the stand-in
// of a drive that stops answering (QUENWICK_HUNG_FOLDER, released while
// QUENWICK_HUNG_RELEASE is there): a tile whose file failed to open is picked
// again while the drive holds every look at its files. The pick looks at the
// file on the thread pool, and the GUI thread goes on at once. A picture
// naming a file there tells of its other files all the same, and of that
// file as still looked for.
class TestTexturePickOnHungDrive : public QObject
{
    Q_OBJECT

private slots:
    void deadNamesakeHoldsNoOtherFolder();
    void pickOfFailedTileHoldsNothing();
    void pictureBoxComesPastFileStillLookedFor();
    void pictureBoxNamesTheOnlyFileStillLookedFor();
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

// The panel with its boxes kept.
class BoxPanel : public TextureWidget
{
public:
    QStringList warnings;

protected:
    void warn(const QString &text) override { warnings << text; }
};

// A picture naming the files as its texture entries, without hashes.
QString pictureNaming(const QTemporaryDir &folder, const char *name, const QStringList &files)
{
    const QString path = folder.filePath(QLatin1String(name));
    QSettings picture(path, QSettings::IniFormat);
    picture.beginGroup("textures");
    picture.beginWriteArray("entries");
    for (int i = 0; i < files.size(); ++i) {
        picture.setArrayIndex(i);
        TextureRecord::writeElement(
            picture, TextureEntry{QUuid::createUuid(), files.at(i), QImage(), QSize(64, 48), QUuid(), 1.0});
    }
    picture.endArray();
    picture.endGroup();
    return path;
}

QString notFound(const QString &file)
{
    return QDir::toNativeSeparators(file) + ": the file was not found";
}

} // namespace

// A picture's film moved away from beside it, and a library tile of the same
// name lies on the drive that stopped answering: the look at that tile's
// file holds the drive's folder alone, so the still beside the picture is
// found and opened all the same.
void TestTexturePickOnHungDrive::deadNamesakeHoldsNoOtherFolder()
{
    PreloadedDrive drive;
    if (!drive.isPreloaded())
        QSKIP("Run without the stand-in of a drive that stops answering");
    // The drive answers while the namesake is put there and added.
    QVERIFY(drive.prepare());
    const QString namesake = drive.filePath("moved.mp4");
    QVERIFY(writeFileBytes(namesake, "not a video"));
    BoxPanel panel;
    opened(panel.loadTexture(namesake));

    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString still = pictures.filePath("still.png");
    QVERIFY(picture.save(still));
    const QString path = pictureNaming(pictures, "show.ini", {pictures.filePath("moved.mp4"), still});
    QVERIFY(drive.stopAnswering());
    {
        const EntryLocator::PictureFolder beside(path);
        QSettings read(path, SettingsFormat::format());
        panel.pictureLoad(&read, 0);
    }
    const auto stillTile = [&panel, &still]() -> TextureThumbnail * {
        for (TextureThumbnail *tile : panel.tiles()) {
            if (tile->filePath() == still)
                return tile;
        }
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stillTile() && stillTile()->hasTexture(), 10000);
    QCOMPARE(stillTile()->sourceSize(), QSize(40, 20));
}

void TestTexturePickOnHungDrive::pickOfFailedTileHoldsNothing()
{
    PreloadedDrive drive;
    if (!drive.isPreloaded())
        QSKIP("Run without the stand-in of a drive that stops answering");
    // The drive answers while the file is put there and fails to open.
    QVERIFY(drive.prepare());
    const QString path = drive.filePath("damaged.mp4");
    QVERIFY(writeFileBytes(path, "not a video"));
    TextureWidget panel;
    TextureThumbnail *tile = opened(panel.loadTexture(path));
    QVERIFY(!tile->failure().isEmpty());

    QVERIFY(drive.stopAnswering());
    qint64 held = 0;
    {
        const Answering answering(drive.releaseFile());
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

// One file of a picture lies on the drive that stopped answering and another
// is nowhere: the box naming both comes once the bound passed, not when the
// drive answers, and the next picture's missing file gets a box of its own.
void TestTexturePickOnHungDrive::pictureBoxComesPastFileStillLookedFor()
{
    PreloadedDrive drive;
    if (!drive.isPreloaded())
        QSKIP("Run without the stand-in of a drive that stops answering");
    QVERIFY(drive.prepare());
    QVERIFY(drive.stopAnswering());
    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    const QString held = drive.filePath("film.mp4");
    const QString missing = pictures.filePath("gone.mp4");
    const QString laterMissing = pictures.filePath("gone too.mp4");
    BoxPanel panel;
    QElapsedTimer clock;
    clock.start();
    {
        QSettings picture(pictureNaming(pictures, "first.ini", {held, missing}), SettingsFormat::format());
        panel.pictureLoad(&picture, 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(panel.warnings.size(), 1, LookReport::BoundMs + 30000);
    const qint64 told = clock.elapsed();
    // Not before the bound (a coarse timer may fire a twentieth early).
    QVERIFY2(told >= LookReport::BoundMs * 19 / 20, qPrintable(QString::number(told)));
    QCOMPARE(panel.warnings.first(),
             "These files could not be opened as textures:\n" + notFound(missing)
                 + "\n\nThese files are still being looked for or opened:\n" + held);

    clock.restart();
    {
        QSettings picture(pictureNaming(pictures, "second.ini", {laterMissing}), SettingsFormat::format());
        panel.pictureLoad(&picture, 0);
    }
    // As soon as its own look ended, not at a bound of its own.
    QTRY_COMPARE_WITH_TIMEOUT(panel.warnings.size(), 2, 30000);
    QVERIFY2(clock.elapsed() < LookReport::BoundMs * 19 / 20, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(panel.warnings.last(), "These files could not be opened as textures:\n" + notFound(laterMissing));

    // Once the drive answers, the file it held is told of as well.
    QVERIFY(drive.answer());
    QTRY_COMPARE_WITH_TIMEOUT(panel.warnings.size(), 3, 30000);
    QCOMPARE(panel.warnings.last(), "These files could not be opened as textures:\n" + notFound(held));
}

// The one file of a picture that is not opened lies on the drive that
// stopped answering: once the bound passed, a box names it as still looked
// for, and once the drive answers, what became of it is told. Old code told
// only what failed: nothing, for as long as the drive held the file.
void TestTexturePickOnHungDrive::pictureBoxNamesTheOnlyFileStillLookedFor()
{
    PreloadedDrive drive;
    if (!drive.isPreloaded())
        QSKIP("Run without the stand-in of a drive that stops answering");
    QVERIFY(drive.prepare());
    QVERIFY(drive.stopAnswering());
    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    const QString held = drive.filePath("only film.mp4");
    BoxPanel panel;
    QElapsedTimer clock;
    clock.start();
    {
        QSettings picture(pictureNaming(pictures, "only.ini", {held}), SettingsFormat::format());
        panel.pictureLoad(&picture, 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(panel.warnings.size(), 1, LookReport::BoundMs + 30000);
    const qint64 told = clock.elapsed();
    // Not before the bound (a coarse timer may fire a twentieth early).
    QVERIFY2(told >= LookReport::BoundMs * 19 / 20, qPrintable(QString::number(told)));
    QCOMPARE(panel.warnings.first(), "These files are still being looked for or opened:\n" + held);

    QVERIFY(drive.answer());
    QTRY_COMPARE_WITH_TIMEOUT(panel.warnings.size(), 2, 30000);
    QCOMPARE(panel.warnings.last(), "These files could not be opened as textures:\n" + notFound(held));
}

QUENWICK_TEST_MAIN(TestTexturePickOnHungDrive)
#include "tst_texturepickonhungdrive.moc"
