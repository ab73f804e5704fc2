#include "filebytes.h"
#include "gl/glfixture.h"
#include "media/dxtbytes.h"
#include "media/gifbytes.h"
#include "media/playingpicture.h"
#include "media/testmedia.h"
#include "process/hungfolder.h"
#include "process/programrunner.h"
#include "process/quitclock.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMap>

#include <squish.h>

#include <csignal>

// The real program plays media of every kind from a share that stops
// answering while they play. Its GUI thread never touches those files, at
// start, in play or at quit: each file's reading stays on threads of its own,
// which the share may hold for ever, so the window keeps answering and a
// termination ends the program within its bound with its texture library
// written.
class TestPlayOnHungShare : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void guiThreadLeavesTheFiles_data();
    void guiThreadLeavesTheFiles();
    void terminationWhileHeld();

private:
    // Copies the named media file into the folder.
    QString place(const HungFolder &share, const QString &name) const;

    TestMedia mMedia;
    // The media made, by name.
    QMap<QString, QString> mFiles;
};

namespace {

// The colour of the still pictures' and the DXT file's frames.
const QRgb Colour = qRgb(40, 200, 80);

// Waits until the program's log says that it opened each of the files.
bool waitForOpened(ProgramRunner &runner, const QStringList &files)
{
    return runner.waitForLines(
        [&files](const QStringList &lines) {
            return std::all_of(files.begin(), files.end(), [&lines](const QString &file) {
                return lines.contains(QStringLiteral("[DEBUG] Texture opened: ") + file);
            });
        },
        60000);
}

QByteArray pngBytes(QRgb colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void TestPlayOnHungShare::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    // Long and large enough that their readers read on while they play.
    const QStringList film{"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=30"};
    mFiles["film.mp4"] =
        mMedia.make("film.mp4", film + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    mFiles["film.mov"] = mMedia.make("film.mov", film + QStringList{"-c:v", "hap"});
    mFiles["film.dxt"] = mMedia.write(
        "film.dxt", dxtFileBytes(QSize(64, 64), 25000, 0x01, squish::kDxt1, QVector<QColor>(50, QColor(Colour))));
    mFiles["animation.gif"] =
        mMedia.write("animation.gif", gifBytes(solidFramesGif(QSize(64, 64), {Colour, Colour}, {10, 10})));
    mFiles["still.png"] = mMedia.write("still.png", pngBytes(Colour));
    // A song with its cover: a still picture whose sound is decoded as it plays.
    mFiles["song.mp3"] = mMedia.make("song.mp3",
                                     {"-f",
                                      "lavfi",
                                      "-i",
                                      "sine=frequency=440:duration=30",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "color=c=0x28c850:s=64x64:d=1",
                                      "-map",
                                      "0:a",
                                      "-map",
                                      "1:v",
                                      "-frames:v",
                                      "1",
                                      "-c:a",
                                      "libmp3lame",
                                      "-c:v",
                                      "png",
                                      "-disposition:v",
                                      "attached_pic",
                                      "-id3v2_version",
                                      "3"});
    for (auto made = mFiles.cbegin(); made != mFiles.cend(); ++made)
        QVERIFY2(!made.value().isEmpty(), qPrintable(made.key()));
}

QString TestPlayOnHungShare::place(const HungFolder &share, const QString &name) const
{
    const QString target = share.filePath(name);
    return QFile::copy(mFiles.value(name), target) ? target : QString();
}

void TestPlayOnHungShare::guiThreadLeavesTheFiles_data()
{
    QTest::addColumn<QString>("name");
    // Whether the file is read on while it plays; the others are read once.
    QTest::addColumn<bool>("readOn");
    QTest::newRow("H.264") << "film.mp4" << true;
    QTest::newRow("HAP") << "film.mov" << true;
    QTest::newRow("DXT video file") << "film.dxt" << true;
    QTest::newRow("GIF") << "animation.gif" << false;
    QTest::newRow("still picture") << "still.png" << false;
    QTest::newRow("still picture with sound") << "song.mp3" << true;
}

// Plays the file from the share, stops the share (a file read on as it plays
// is then held at its next read), and terminates the program: no call of the
// GUI thread touched the file, at the opening, in play or at the quit.
void TestPlayOnHungShare::guiThreadLeavesTheFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, readOn);
    ProgramRunner runner;
    HungFolder share;
    QVERIFY(share.isValid());
    const QString file = place(share, name);
    QVERIFY(!file.isEmpty());
    const QString picture = runner.root() + "/show.qnk";
    QVERIFY(writeFileBytes(picture, picturePlaying({file}, false)));
    share.watchGuiThreadFor(runner.environment());

    QVERIFY(runner.start({picture}));
    QVERIFY(waitForOpened(runner, {file}));
    QVERIFY(share.hang());
    // A file read on is held at its next read.
    if (readOn)
        QTRY_VERIFY_WITH_TIMEOUT(share.heldFiles().contains(file), 60000);
    QVERIFY(runner.sendSignal(SIGTERM));
    const bool stopped = runner.waitForLog(QStringLiteral("stopped ("), 30000);
    const QStringList calls = share.guiThreadCalls();
    QVERIFY2(calls.isEmpty(), qPrintable(calls.join('\n')));
    QVERIFY2(stopped, "The termination was never handled");
    QVERIFY(runner.waitForExit(30000));
    QCOMPARE(runner.exitCode(), 0);
}

// A DXT video file and a still picture with sound play when the share stops
// answering and their readers are held: a termination is handled, the texture
// library written and the stop line logged within the bound.
void TestPlayOnHungShare::terminationWhileHeld()
{
    ProgramRunner runner;
    HungFolder share;
    QVERIFY(share.isValid());
    const QStringList files{place(share, "film.dxt"), place(share, "song.mp3")};
    QVERIFY(!files.contains(QString()));
    const QString picture = runner.root() + "/show.qnk";
    QVERIFY(writeFileBytes(picture, picturePlaying(files, false)));
    share.watchGuiThreadFor(runner.environment());

    QVERIFY(runner.start({picture}));
    QVERIFY(waitForOpened(runner, files));
    QVERIFY(share.hang());
    QTRY_VERIFY_WITH_TIMEOUT(share.heldFiles().contains(files.at(0)) && share.heldFiles().contains(files.at(1)), 60000);

    const QString library = runner.dataFolder() + "/textures.ini";
    QVERIFY(!QFile::exists(library));
    QuitClock clock;
    QVERIFY(clock.quit(runner));
    const bool ended = clock.waitForEnd(runner, 30000);
    qInfo().noquote() << clock.report();
    QVERIFY2(ended, "The quit waited for a file held in a read");
    QVERIFY2(QFile::exists(library), "The termination wrote no texture library");
    QVERIFY2(clock.endedInTime(), qPrintable(clock.report()));
    QCOMPARE(runner.exitCode(), 0);
    const QByteArray entries = fileBytes(library);
    for (const QString &file : files)
        QVERIFY2(entries.contains(file.toUtf8()), qPrintable(file));
    const QStringList calls = share.guiThreadCalls();
    QVERIFY2(calls.isEmpty(), qPrintable(calls.join('\n')));
}

QTEST_MAIN(TestPlayOnHungShare)
#include "tst_playonhungshare.moc"
