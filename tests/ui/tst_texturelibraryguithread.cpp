#include "filebytes.h"
#include "filedialoganswer.h"
#include "media/testmedia.h"
#include "media/texturetiles.h"
#include "process/hungfolder.h"
#include "process/programrunner.h"
#include "shapes/pictureshapes.h"
#include "testenvironment.h"

#include "app/app.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "picture/tools/tool.h"
#include "ui/mainwindow.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareaviewport.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QUndoStack>
#include <QUuid>

#include <csignal>

// The texture library with its media on a drive the GUI thread is watched
// on (the stand-in of a network mount, which records every call the
// program's GUI thread makes there): the program's GUI thread touches none
// of those files. The real program starts with library and picture entries
// naming them and is ended; then, in a process of this test's own under the
// same watch, a main window's library is used as a user does: Load...
// (whose dialog opens where the thread pool found a folder, and what it does
// with each file chosen), a tile picked by a click, dropped onto a shape
// while nobody holds its texture, and converted to a DXT video file.
class TestTextureLibraryGuiThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programStartsAndEnds();
    void libraryUsedInAWindow();
    void loadDialogBesideADeadShare_data();
    void loadDialogBesideADeadShare();

private:
    // The media in the watched folder: a film and a still.
    bool placeMedia(const HungFolder &folder);

    TestMedia mMedia;
    QString mFilm;
    QString mStill;
};

namespace {

// In the process libraryUsedInAWindow() starts: the film and the still.
const char *const WatchedFilm = "QUENWICK_TEST_WATCHED_FILM";
const char *const WatchedStill = "QUENWICK_TEST_WATCHED_STILL";
const char *const TargetFolder = "QUENWICK_TEST_TARGET_FOLDER";
// In the process loadDialogBesideADeadShare() starts: the home folder.
const char *const DeadShareHome = "QUENWICK_TEST_DEAD_SHARE_HOME";

// A picture of no shapes whose texture entries name the files, without hashes.
QByteArray pictureNaming(const QStringList &files)
{
    QByteArray bytes = "[qnk]\nversion=1\nvalues=1\n\n[textures]\n";
    for (int i = 0; i < files.size(); ++i)
        bytes += "entries\\" + QByteArray::number(i + 1) + "\\filename=" + files.at(i).toUtf8() + "\nentries\\"
            + QByteArray::number(i + 1) + "\\uuid=" + QUuid::createUuid().toByteArray() + "\n";
    return bytes + "entries\\size=" + QByteArray::number(files.size()) + "\n";
}

// A texture library naming the files, without hashes or pictures.
QByteArray libraryNaming(const QStringList &files)
{
    QByteArray bytes = "[textures]\n";
    for (int i = 0; i < files.size(); ++i)
        bytes += QByteArray::number(i + 1) + "\\filename=" + files.at(i).toUtf8() + "\n" + QByteArray::number(i + 1)
            + "\\uuid=" + QUuid::createUuid().toByteArray() + "\n";
    return bytes + "size=" + QByteArray::number(files.size()) + "\n";
}

} // namespace

void TestTextureLibraryGuiThread::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    mFilm = mMedia.make("film.mp4",
                        {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    QVERIFY(!mFilm.isEmpty());
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    mStill = mMedia.write("still.png", QByteArray());
    QVERIFY(picture.save(mStill));
}

bool TestTextureLibraryGuiThread::placeMedia(const HungFolder &folder)
{
    return QFile::copy(mFilm, folder.filePath("film.mp4")) && QFile::copy(mStill, folder.filePath("still.png"));
}

void TestTextureLibraryGuiThread::programStartsAndEnds()
{
    HungFolder watched;
    QVERIFY(watched.isValid());
    QVERIFY(placeMedia(watched));
    ProgramRunner runner;
    watched.watchGuiThreadFor(runner.environment());
    const QString film = watched.filePath("film.mp4");
    const QString still = watched.filePath("still.png");
    QVERIFY(QDir().mkpath(runner.dataFolder()));
    QVERIFY(writeFileBytes(runner.dataFolder() + "/textures.ini", libraryNaming({film})));
    const QString picture = runner.root() + "/show.qnk";
    QVERIFY(writeFileBytes(picture, pictureNaming({still, watched.filePath("gone.mp4")})));

    QVERIFY(runner.start({picture}));
    QVERIFY2(runner.waitForWindow(ProgramRunner::isMainWindowTitle, 30000), "no window");
    // The picture's still opens for it.
    QVERIFY(runner.waitForLog("Texture opened: " + still, 60000));
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY2(runner.waitForExit(20000), "not ended");
    QCOMPARE(runner.exitCode(), 0);
    const QStringList calls = watched.guiThreadCalls();
    QVERIFY2(calls.isEmpty(), qPrintable(calls.join(QLatin1String("\n\n"))));
}

void TestTextureLibraryGuiThread::libraryUsedInAWindow()
{
    const QString film = qEnvironmentVariable(WatchedFilm);
    if (film.isEmpty()) {
        // This test again, in a process of its own under the watch.
        HungFolder watched;
        QVERIFY(watched.isValid());
        QVERIFY(placeMedia(watched));
        QTemporaryDir targets;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        watched.watchGuiThreadFor(environment);
        environment.insert(QLatin1String(WatchedFilm), watched.filePath("film.mp4"));
        environment.insert(QLatin1String(WatchedStill), watched.filePath("still.png"));
        environment.insert(QLatin1String(TargetFolder), targets.path());
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("libraryUsedInAWindow")});
        const bool ended = child.waitForFinished(240000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray output = child.readAll();
        QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        QVERIFY(QFileInfo(targets.filePath("film.dxt")).size() > 24);
        const QStringList calls = watched.guiThreadCalls();
        QVERIFY2(calls.isEmpty(), qPrintable(calls.join(QLatin1String("\n\n"))));
        return;
    }
    const QString still = qEnvironmentVariable(WatchedStill);
    const QString target = qEnvironmentVariable(TargetFolder) + "/film.dxt";
    QSettings().setValue("FirstRun", false);
    // The folder of the last Load is gone from the drive: the thread pool
    // looks, and the dialog opens in another folder.
    QSettings().setValue("TextureDirectory", QFileInfo(film).absolutePath() + "/gone");
    MainWindow window;
    auto *panel = window.findChild<TextureWidget *>(QStringLiteral("mTextureWidget"));
    QVERIFY(panel);
    QString loadFolder;
    answerFileDialog(&window, QString(), &loadFolder);
    panel->findChild<QAbstractButton *>(QStringLiteral("mButtonLoad"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!loadFolder.isEmpty(), 30000);
    QVERIFY(!loadFolder.startsWith(QFileInfo(film).absolutePath()));
    // What Load... does with each file chosen.
    TextureThumbnail *tile = opened(window.addTexture(film));
    opened(window.addTexture(still));
    // Picked by a click, then cleared: nobody holds the film's texture.
    QTest::mouseClick(tile, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel->currentTile() == tile && !tile->isLoading() && tile->hasTexture(), 30000);
    panel->findChild<QAbstractButton *>(QStringLiteral("mButtonClear"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!tile->hasTexture(), 30000);
    // Dropped onto a shape: the shape takes the texture once it is open.
    const QSharedPointer<Tool> shape = colourPolygon(QRectF(0, 0, 1, 1), Qt::white, QSize(640, 480));
    QUndoStack *stack = App::instance()->undoStack();
    const int steps = stack->count();
    window.findChild<WorkArea *>()->viewport()->drop(tile, shape);
    QTRY_COMPARE_WITH_TIMEOUT(stack->count(), steps + 1, 30000);
    QVERIFY(shape->brush().texture1());
    // Picked again and converted, its file written elsewhere.
    QTest::mouseClick(tile, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(panel->currentTile() == tile && !tile->isLoading() && tile->hasTexture(), 30000);
    answerNext<FileDialog>(&window, [&window, target](FileDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("mFileName"))->setText(target);
        answerNext<QInputDialog>(&window, [&window](QInputDialog *type) {
            answerNext<QInputDialog>(&window, [](QInputDialog *speed) {
                speed->setTextValue("FAST");
                speed->accept();
            });
            type->setTextValue("DXT1");
            type->accept();
        });
        dialog->accept();
    });
    panel->findChild<QAbstractButton *>(QStringLiteral("mButtonConvert"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(panel->isConverting(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->isConverting(), 120000);
    QVERIFY(QFileInfo::exists(target));
    stack->clear();
    QVERIFY(window.close());
}

void TestTextureLibraryGuiThread::loadDialogBesideADeadShare_data()
{
    QTest::addColumn<QString>("close");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Open") << "Open";
}

// A share mounted in the home folder stopped answering; the Load dialog opens
// in the home folder and is closed, in a process of this test's own: the
// dialog goes at once, a still chosen there becomes a tile, and the window
// closes and the process ends. The GUI thread never touched the share. Old
// code (Qt's file dialog) waited on the share's look as the dialog closed:
// the process never ended.
void TestTextureLibraryGuiThread::loadDialogBesideADeadShare()
{
    QFETCH(QString, close);
    const QString home = qEnvironmentVariable(DeadShareHome);
    if (home.isEmpty()) {
        QTemporaryDir root;
        const QString homeFolder = root.filePath("home");
        HungFolder share(homeFolder + "/nas");
        QVERIFY(share.isValid());
        QVERIFY(placeMedia(share));
        QVERIFY(QFile::copy(mStill, homeFolder + "/still.png"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        share.watchGuiThreadFor(environment);
        QVERIFY(share.hang());
        environment.insert(QLatin1String(DeadShareHome), homeFolder);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("loadDialogBesideADeadShare:") + QTest::currentDataTag()});
        const bool ended = child.waitForFinished(240000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray output = child.readAll();
        QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        const QStringList calls = share.guiThreadCalls();
        QVERIFY2(calls.isEmpty(), qPrintable(calls.join(QLatin1String("\n\n"))));
        return;
    }
    qputenv("HOME", home.toLocal8Bit());
    QSettings().setValue("FirstRun", false);
    QSettings().setValue("TextureDirectory", home);
    MainWindow window;
    auto *panel = window.findChild<TextureWidget *>(QStringLiteral("mTextureWidget"));
    QVERIFY(panel);
    QString folder;
    bool closed = false;
    answerNext<FileDialog>(&window, [&folder, &closed, close](FileDialog *dialog) {
        folder = dialog->folder();
        if (close == "Escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (close == "Cancel") {
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        } else {
            dialog->findChild<QLineEdit *>(QStringLiteral("mFileName"))->setText("still.png");
            dialog->accept();
        }
        closed = true;
    });
    panel->findChild<QAbstractButton *>(QStringLiteral("mButtonLoad"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(closed && !QApplication::activeModalWidget(), 30000);
    QCOMPARE(folder, home);
    if (close == "Open")
        QTRY_COMPARE_WITH_TIMEOUT(panel->tiles().size(), 1, 30000);
    else
        QCOMPARE(panel->tiles().size(), 0);
    QVERIFY(window.close());
}

QUENWICK_TEST_MAIN(TestTextureLibraryGuiThread)
#include "tst_texturelibraryguithread.moc"
