#include "app/app.h"
#include "app/events/eventpicture.h"
#include "media/testmedia.h"
#include "media/texturetiles.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "panels/presets/presetfile.h"
#include "picture/layers/layerbase.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "process/hungfolder.h"
#include "shapes/pictureshapes.h"
#include "testenvironment.h"
#include "textures/gltexturebin.h"
#include "textures/texture.h"
#include "ui/mainwindow.h"
#include "ui/tick/framedriver.h"

#include "dialoganswer.h"
#include "panels/files/filedialog.h"
#include "textures/dxt/dxtheader.h"
#include "textures/textureloader.h"
#include "textures/videolibrary.h"
#include "warninglog.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <unistd.h>

// Quitting while a video is converted to a DXT file. A quit ends the
// program, so CTest runs each row in a process of its own. With "held", the
// row runs again in a process of its own with the hung-mount stand-in,
// converting a film in a folder that stops answering once the conversion
// starts: the quit must not wait for the conversion held there, and once
// the folder answers again the conversion stops without converting.
class TestQuitConversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quitDuringConversion_data();
    void quitDuringConversion();

private:
    // Runs the row in a process with the film in a hung folder.
    void runHeld(const QString &film);

    TextureWidget *panel(const MainWindow &window) const
    {
        return window.findChild<TextureWidget *>(QStringLiteral("mTextureWidget"));
    }

    QTemporaryDir mFolder;
    QString mStill;
};

void TestQuitConversion::initTestCase()
{
    QSettings().setValue("FirstRun", false);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    mStill = mFolder.filePath("still.png");
    QVERIFY(picture.save(mStill));
}

void TestQuitConversion::quitDuringConversion_data()
{
    QTest::addColumn<QString>("quit");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("held");
    // The film: 320 x 240, whose pictures come out many a second, or 1080p,
    // whose grain makes a core take seconds for a picture, each picture of
    // it of about the same size in the file.
    QTest::addColumn<bool>("large");
    QTest::newRow("close, stop it") << "close, Yes" << true << false << false;
    QTest::newRow("close, go on") << "close, No" << false << false << false;
    QTest::newRow("termination") << "terminate" << true << false << false;
    QTest::newRow("termination, source held") << "terminate" << true << true << false;
    QTest::newRow("close, stop it, large film") << "close, Yes" << true << false << true;
}

namespace {

// In the process runHeld() starts: the film it put in the hung folder.
const char *const HeldFilm = "QUENWICK_TEST_HELD_FILM";

// In that process: the hung folder stops answering, or answers again (the
// stand-in's switches).
bool hangHeldFolder()
{
    QFile hung(qEnvironmentVariable("QUENWICK_HUNG_FROM"));
    return hung.open(QIODevice::WriteOnly);
}

bool releaseHeldFolder()
{
    QFile released(qEnvironmentVariable("QUENWICK_HUNG_RELEASE"));
    return released.open(QIODevice::WriteOnly);
}

// Whether the converter said that nothing was converted into the target,
// and why.
bool saidNothingConverted(const QString &target, const QString &why)
{
    for (const QString &warning : WarningLog::warnings()) {
        if (warning.startsWith(QLatin1String("Nothing converted from ")) && warning.contains(why)
            && warning.endsWith(target + QLatin1String(" not written")))
            return true;
    }
    return false;
}

// Why, when the conversion was stopped before it finished a picture.
const char *const NoneFinished = "the conversion was stopped before its first picture was finished";

// Whether the converter said that it began converting into the target.
bool conversionBegan(const QString &target)
{
    for (const QString &line : WarningLog::messages()) {
        if (line.startsWith(QLatin1String("Converting ")) && line.endsWith(QLatin1String(" into ") + target))
            return true;
    }
    return false;
}

} // namespace

void TestQuitConversion::runHeld(const QString &film)
{
    HungFolder mount;
    QVERIFY(mount.isValid());
    const QString held = mount.filePath(QStringLiteral("long.mp4"));
    QVERIFY(QFile::copy(film, held));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    mount.hangLaterFor(environment);
    environment.insert(QLatin1String(HeldFilm), held);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("quitDuringConversion:%1").arg(QTest::currentDataTag())});
    const bool ended = child.waitForFinished(60000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAll();
    QVERIFY2(ended, "The quit waited for the conversion held in a read:\n" + output);
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
}

void TestQuitConversion::quitDuringConversion()
{
    QFETCH(QString, quit);
    QFETCH(bool, closes);
    QFETCH(bool, held);
    QFETCH(bool, large);
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    if (QScopedPointer<QObject>(VideoLibrary::openConverter(mStill)).isNull())
        QSKIP("The video module holds no DXT converter.");
    // Long enough that the whole conversion takes many seconds at the slowest fit.
    const QString heldFilm = qEnvironmentVariable(HeldFilm);
    static TestMedia media;
    static const QString film = !heldFilm.isEmpty()
        ? heldFilm
        : media.make("long.mp4",
                     {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=40", "-c:v", "libx264", "-preset", "ultrafast",
                      "-pix_fmt", "yuv420p"});
    static const QString largeFilm = large
        ? media.make("large.mp4",
                     {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=2", "-vf", "noise=alls=60:allf=t", "-c:v",
                      "mpeg4", "-g", "1", "-q:v", "31"})
        : QString();
    QVERIFY(!film.isEmpty());
    QVERIFY(!large || !largeFilm.isEmpty());
    if (held && heldFilm.isEmpty()) {
        runHeld(film);
        return;
    }
    const int filmFrames = large ? 2 * 25 : 40 * 25;
    const QString target = mFolder.filePath(QStringLiteral("long%1.dxt").arg(QTest::currentDataTag()));

    const WarningLog warnings;
    MainWindow window;
    // As the program's own start does: the close begins the quit.
    if (held)
        connect(&window, &MainWindow::quitting, App::instance(), &App::beginQuit);
    TextureWidget *textures = panel(window);
    pick(*textures, opened(window.addTexture(large ? largeFilm : film)));
    // The Convert dialogs: the target, DXT1, SLOW.
    answerNext<FileDialog>(&window, [&window, target, held](FileDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("mFileName"))->setText(target);
        answerNext<QInputDialog>(&window, [&window, held](QInputDialog *type) {
            answerNext<QInputDialog>(&window, [held](QInputDialog *speed) {
                // The film's folder stops answering as its conversion begins.
                if (held)
                    QVERIFY(hangHeldFolder());
                speed->setTextValue("SLOW");
                speed->accept();
            });
            type->setTextValue("DXT1");
            type->accept();
        });
        dialog->accept();
    });
    // Once some pictures are written, the user quits.
    QString asked;
    QElapsedTimer sinceQuit;
    bool closed = false;
    bool convertingAtQuit = false;
    // A close empties the picture.
    QSignalSpy newPictures(App::instance()->events()->picture(), &EventPicture::newPicture);
    QTimer watch;
    connect(&watch, &QTimer::timeout, &window, [&]() {
        auto *progress = window.findChild<QProgressDialog *>();
        // Some pictures read (5% of the file, of the large one 25%, a few
        // pictures past the decoder's delay), or, held, none ever: once the
        // conversion has begun on its thread. Of the large film, none is
        // finished then.
        if (!progress || (!held && progress->value() < (large ? 250 : 50)) || (held && !conversionBegan(target)))
            return;
        watch.stop();
        convertingAtQuit = textures->isConverting();
        sinceQuit.start();
        if (quit == "terminate") {
            window.terminate();
            closed = newPictures.count() == 1;
            return;
        }
        answerMessageBox(&window, quit.endsWith("Yes") ? QMessageBox::Yes : QMessageBox::No, &asked);
        closed = window.close();
        // Going on, the conversion is cancelled in its own dialog.
        if (!closed)
            progress->findChild<QPushButton *>()->click();
    });
    watch.start(20);
    textures->findChild<QAbstractButton *>("mButtonConvert")->click();
    QTRY_VERIFY_WITH_TIMEOUT(sinceQuit.isValid(), 120000);
    QVERIFY(convertingAtQuit);
    QCOMPARE(closed, closes);
    // Held in its opening, the conversion is still under way when the
    // window has closed (runHeld sees that the end of this process does not
    // wait for it either). Once the folder answers, it stops without
    // converting a picture, and says so.
    if (held) {
        QVERIFY(textures->isConverting());
        QVERIFY(releaseHeldFolder());
        QTRY_VERIFY_WITH_TIMEOUT(!textures->isConverting(), 60000);
        QVERIFY2(saidNothingConverted(target, NoneFinished),
                 qPrintable(WarningLog::warnings().join(QLatin1Char('\n'))));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(QDir(mFolder.path()).entryList({QFileInfo(target).fileName() + ".*"}, QDir::Files | QDir::Hidden),
                 QStringList());
        return;
    }
    // The conversion ends at its next band of blocks, as the end of the
    // program waits for it 1 second at most (and for the file's commit a
    // bound of its own); a loaded machine takes longer.
    QTRY_VERIFY_WITH_TIMEOUT(!textures->isConverting(), 60000);
    const qint64 afterQuit = sinceQuit.elapsed();
    QVERIFY2(afterQuit < 5000, qPrintable(QString::number(afterQuit)));
    if (quit != "terminate")
        QCOMPARE(asked,
                 QString("Quit: A video is being converted. Stop the conversion and quit? The part "
                         "converted so far is kept."));
    else
        QVERIFY(asked.isEmpty());
    // No draft is left beside it.
    QCOMPARE(QDir(mFolder.path()).entryList({QFileInfo(target).fileName() + ".*"}, QDir::Files | QDir::Hidden),
             QStringList());
    // A shorter playable file of the pictures finished before; of the large
    // film, when none was finished, the words that none was.
    QFile written(target);
    if (large && !written.exists()) {
        QVERIFY2(saidNothingConverted(target, NoneFinished),
                 qPrintable(WarningLog::warnings().join(QLatin1Char('\n'))));
        return;
    }
    QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(WarningLog::warnings().join(QLatin1Char('\n'))));
    DxtHeader header;
    QString why;
    QVERIFY2(header.read(written.read(DxtHeader::byteSize), written.size(), 4096, why), qPrintable(why));
    const qint64 frames = (written.size() - DxtHeader::byteSize) / header.frameBytes();
    QVERIFY2(frames >= 1 && frames < filmFrames, qPrintable(QString::number(frames)));
    QCOMPARE(written.size(), DxtHeader::byteSize + frames * header.frameBytes());
    QVERIFY(TextureLoader::open(target));
    // The log names the file and how many of the film's pictures it holds.
    const QString said = QStringLiteral("Conversion of %1 %2: %3 holds the first %4 of its %5 pictures")
                             .arg(QFileInfo(large ? largeFilm : film).absoluteFilePath(),
                                  closes ? QStringLiteral("stopped for the quit") : QStringLiteral("cancelled"), target)
                             .arg(frames)
                             .arg(filmFrames);
    QVERIFY2(WarningLog::hasLine(said), qPrintable(said + "\n not in:\n" + WarningLog::messages().join('\n')));
}

QUENWICK_TEST_MAIN(TestQuitConversion)
#include "tst_quitconversion.moc"
