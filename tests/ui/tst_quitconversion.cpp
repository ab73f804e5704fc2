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
#include "shapes/pictureshapes.h"
#include "testenvironment.h"
#include "textures/gltexturebin.h"
#include "textures/texture.h"
#include "ui/mainwindow.h"
#include "ui/tick/framedriver.h"

#include "dialoganswer.h"
#include "textures/dxt/dxtheader.h"
#include "textures/textureloader.h"
#include "textures/videolibrary.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <unistd.h>

// Quitting while a video is converted to a DXT file. A quit ends the
// program, so CTest runs each row in a process of its own.
class TestQuitConversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void quitDuringConversion_data();
    void quitDuringConversion();

private:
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
    QTest::newRow("close, stop it") << "close, Yes" << true;
    QTest::newRow("close, go on") << "close, No" << false;
    QTest::newRow("termination") << "terminate" << true;
}

void TestQuitConversion::quitDuringConversion()
{
    QFETCH(QString, quit);
    QFETCH(bool, closes);
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    if (QScopedPointer<QObject>(VideoLibrary::openConverter(mStill)).isNull())
        QSKIP("The video module holds no DXT converter.");
    // Long enough that the whole conversion takes many seconds at the slowest fit.
    static TestMedia media;
    static const QString film = media.make("long.mp4",
                                           {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=40", "-c:v", "libx264",
                                            "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    QVERIFY(!film.isEmpty());
    const int filmFrames = 40 * 25;
    const QString target = mFolder.filePath(QStringLiteral("long%1.dxt").arg(QTest::currentDataTag()));

    MainWindow window;
    TextureWidget *textures = panel(window);
    pick(*textures, opened(window.addTexture(film)));
    // The Convert dialogs: the target, DXT1, SLOW.
    answerNext<QFileDialog>(&window, [&window, target](QFileDialog *dialog) {
        // The name is typed into the name field: once that field has the
        // keyboard focus, selectFile() only changes the folder.
        dialog->selectFile(target);
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
        answerNext<QInputDialog>(&window, [&window](QInputDialog *type) {
            answerNext<QInputDialog>(&window, [](QInputDialog *speed) {
                speed->setTextValue("SLOW");
                speed->accept();
            });
            type->setTextValue("DXT1");
            type->accept();
        });
        static_cast<QDialog *>(dialog)->accept();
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
        // Some pictures in (5% of the file).
        if (!progress || progress->value() < 50)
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
    const qint64 afterQuit = sinceQuit.elapsed();
    QVERIFY(sinceQuit.isValid());
    QVERIFY(convertingAtQuit);
    QCOMPARE(closed, closes);
    QVERIFY(!textures->isConverting());
    if (quit != "terminate")
        QCOMPARE(asked,
                 QString("Quit: A video is being converted. Stop the conversion and quit? The part "
                         "converted so far is kept."));
    else
        QVERIFY(asked.isEmpty());
    // The conversion ended at its next picture, keeping a shorter playable file.
    QVERIFY2(afterQuit < 10000, qPrintable(QString::number(afterQuit)));
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    DxtHeader header;
    QString why;
    QVERIFY2(header.read(written.read(DxtHeader::byteSize), written.size(), 4096, why), qPrintable(why));
    const qint64 frames = (written.size() - DxtHeader::byteSize) / header.frameBytes();
    QVERIFY2(frames >= 1 && frames < filmFrames, qPrintable(QString::number(frames)));
    QVERIFY(TextureLoader::open(target));
}

QUENWICK_TEST_MAIN(TestQuitConversion)
#include "tst_quitconversion.moc"
