#include "app/app.h"
#include "app/events/eventframe.h"
#include "inputfeeder.h"
#include "media/testmedia.h"
#include "media/texturetiles.h"
#include "openoutputs.h"
#include "panels/layers/layerwidget.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "picture/layers/layer.h"
#include "picture/layers/layerbase.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapes/toolquad.h"
#include "testenvironment.h"
#include "textures/texture.h"
#include "ui/document/picturefile.h"
#include "ui/mainwindow.h"

// Opening a picture whose shapes are textured with eight videos: the thread
// pool opens the videos while the output goes on drawing, each shape takes
// its video as it arrives, and a quit meanwhile is acted on at once.
class TestPictureOpening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void outputDrawsWhileVideosOpen();
    void quitDuringOpeningIsActedOnAtOnce();

private:
    // The shapes of every layer of the window's picture.
    static QList<QSharedPointer<Tool>> shapes(const MainWindow &window);
    static int texturedShapes(const MainWindow &window);

    TestMedia mMedia;
    QStringList mVideos;
    QString mPicture;
};

namespace {

const int Videos = 8;

TextureWidget *texturePanel(const MainWindow &window)
{
    return window.findChild<TextureWidget *>(QStringLiteral("mTextureWidget"));
}

} // namespace

void TestPictureOpening::initTestCase()
{
    if (!TestMedia::available())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    QSettings().setValue("FirstRun", false);
    // Large enough that opening one takes a while on any machine.
    const QString film = mMedia.make("film.mp4",
                                     {"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=1", "-c:v", "libx264", "-preset",
                                      "ultrafast", "-pix_fmt", "yuv420p"});
    QVERIFY(!film.isEmpty());
    for (int i = 0; i < Videos; ++i) {
        const QString copy = QFileInfo(film).absolutePath() + QStringLiteral("/film%1.mp4").arg(i);
        QVERIFY(QFile::copy(film, copy));
        mVideos << copy;
    }

    // The picture: one quad a video, side by side.
    MainWindow window;
    QVERIFY(openOutputs(window));
    TextureWidget *panel = texturePanel(window);
    const QSharedPointer<LayerBase> layer = App::instance()->currentLayer().dynamicCast<LayerBase>();
    QVERIFY(layer);
    for (int i = 0; i < Videos; ++i) {
        pick(*panel, opened(window.addTexture(mVideos.at(i))));
        Brush brush(window.brush());
        brush.detach();
        QVERIFY(brush.texture1());
        auto quad = QSharedPointer<ToolQuad>::create(brush);
        InputFeeder feeder(quad, false);
        const double left = double(i) / Videos;
        const double right = double(i + 1) / Videos;
        feeder.play({{{left, 0.25}, 1}, {{right, 0.75}, 1}, {{right, 0.75}, 0}});
        layer->addTool(quad.staticCast<Tool>());
    }
    panel->clearSelected();
    mPicture = QFileInfo(film).absolutePath() + QStringLiteral("/eight.qnk");
    QVERIFY(PictureFile::save(mPicture, window.pictureParticipants()));
    QCOMPARE(shapes(window).size(), Videos);
}

void TestPictureOpening::init()
{
    App::instance()->undoStack()->clear();
}

QList<QSharedPointer<Tool>> TestPictureOpening::shapes(const MainWindow &window)
{
    QList<QSharedPointer<Tool>> all;
    const LayerWidget *layers = window.findChild<LayerWidget *>();
    for (int id : layers->layerIds()) {
        QList<QSharedPointer<Tool>> list;
        if (const QSharedPointer<Layer> layer = layers->layer(id))
            layer->tools(list);
        all += list;
    }
    return all;
}

int TestPictureOpening::texturedShapes(const MainWindow &window)
{
    int count = 0;
    for (const QSharedPointer<Tool> &shape : shapes(window))
        count += shape->brush().texture1() ? 1 : 0;
    return count;
}

void TestPictureOpening::outputDrawsWhileVideosOpen()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    // Frames begun while some shape still waits for its video.
    int framesWhileOpening = 0;
    connect(App::instance()->events()->frame(), &EventFrame::frameBegin, &window, [&window, &framesWhileOpening]() {
        if (shapes(window).size() == Videos && texturedShapes(window) < Videos)
            ++framesWhileOpening;
    });
    QVERIFY(window.loadPainting(mPicture));
    // The shapes are there at once; their videos come from the thread pool.
    QCOMPARE(shapes(window).size(), Videos);
    QCOMPARE(texturedShapes(window), 0);
    QVERIFY2(waitUntil([&window]() { return texturedShapes(window) == Videos; }, 120000),
             qPrintable(QString::number(texturedShapes(window))));
    // Each shape has its video, and the output went on drawing meanwhile.
    for (const QSharedPointer<Tool> &shape : shapes(window))
        QCOMPARE(shape->brush().texture1()->imageSize(), QSize(1280, 720));
    QVERIFY(framesWhileOpening >= 1);
}

void TestPictureOpening::quitDuringOpeningIsActedOnAtOnce()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    // The close comes as soon as the event loop runs after the picture was asked for.
    int texturedAtClose = -1;
    QMetaObject::invokeMethod(
        &window,
        [&window, &texturedAtClose]() {
            texturedAtClose = texturedShapes(window);
            window.close();
        },
        Qt::QueuedConnection);
    QVERIFY(window.loadPainting(mPicture));
    QVERIFY(waitUntil([&window]() { return !window.isVisible(); }));
    // The close did not wait for the videos.
    QVERIFY2(texturedAtClose < Videos, qPrintable(QString::number(texturedAtClose)));
}

QUENWICK_TEST_MAIN(TestPictureOpening)
#include "tst_pictureopening.moc"
