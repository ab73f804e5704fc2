#include "app/app.h"
#include "app/events/eventframe.h"
#include "gl/glfixture.h"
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
#include "textures/texturearrivals.h"
#include "ui/document/picturedocument.h"
#include "ui/document/picturefile.h"
#include "ui/mainwindow.h"

#include <QElapsedTimer>
#include <QSignalSpy>

// Opening a picture whose shapes are textured with eight videos: the thread
// pool opens the videos while the output goes on drawing, each shape takes
// its video as it arrives with its picture already in OpenGL, and a quit
// meanwhile is acted on at once.
class TestPictureOpening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void outputDrawsWhileVideosOpen();
    void videosArriveWithTheirPictureUp();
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

// Whether the bound texture holds the texture's CPU image, byte for byte.
bool holdsImage(QOpenGLFunctions_2_1 *f, Texture &texture)
{
    const QSize storage = texture.textureSize();
    const QSize image = texture.imageSize();
    QByteArray texels(storage.width() * storage.height() * 4, '\0');
    f->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const int row = image.width() * 4;
    for (int y = 0; y < image.height(); ++y) {
        if (memcmp(texels.constData() + y * storage.width() * 4, texture.imageData() + y * texture.bytesPerLine(),
                   size_t(row))
            != 0)
            return false;
    }
    return !image.isEmpty() && texture.bytesPerLine() >= row;
}

// Loads the picture through the window and waits until it is read.
bool loadAndWait(MainWindow &window, const QString &file)
{
    QSignalSpy ended(window.picture(), &PictureDocument::loadFinished);
    return window.loadPainting(file) && ended.wait(60000) && ended.first().at(1).toBool();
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
    QVERIFY(loadAndWait(window, mPicture));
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

void TestPictureOpening::videosArriveWithTheirPictureUp()
{
    MainWindow window;
    QVERIFY(openOutputs(window));
    App *app = App::instance();
    // A context of the program's share group, to bind each video as it comes.
    auto *outputContext = window.graphicsOutput()->findChild<QOpenGLContext *>();
    QVERIFY(outputContext);
    GLFixture gl;
    QVERIFY(gl.initialise(QSize(4, 4), outputContext));
    gl.doneCurrent();
    // Each video comes with its storage made and its first picture up: its
    // first bind on the drawing thread uploads nothing.
    int arrived = 0;
    int readyAtArrival = 0;
    connect(TextureArrivals::instance(), &TextureArrivals::arrived, &window,
            [&](const QUuid &, const QSharedPointer<Texture> &texture) {
                if (!texture || !gl.makeCurrent())
                    return;
                ++arrived;
                app->resetFrameCounters();
                texture->bind();
                const bool uploaded = app->frameTextureUploads() > 0;
                const bool holdsPicture = holdsImage(gl.functions(), *texture);
                texture->release();
                if (!uploaded && holdsPicture)
                    ++readyAtArrival;
                gl.doneCurrent();
            });
    // The ticks while the videos arrive and start playing (until two seconds
    // after the last came), and the longest time between two.
    const qint64 settling = 2000;
    QElapsedTimer clock;
    clock.start();
    qint64 lastArrival = -1;
    connect(TextureArrivals::instance(), &TextureArrivals::arrived, &window, [&]() { lastArrival = clock.elapsed(); });
    qint64 lastFrame = -1;
    qint64 longestGap = 0;
    int frames = 0;
    connect(app->events()->frame(), &EventFrame::frameBegin, &window, [&]() {
        const qint64 now = clock.elapsed();
        if (arrived == 0 || (arrived == Videos && now > lastArrival + settling))
            return;
        if (lastFrame >= 0)
            longestGap = qMax(longestGap, now - lastFrame);
        lastFrame = now;
        ++frames;
    });
    QVERIFY(loadAndWait(window, mPicture));
    QVERIFY2(waitUntil([&]() { return arrived == Videos && clock.elapsed() > lastArrival + settling; }, 120000),
             qPrintable(QString::number(arrived)));
    qInfo().noquote() << QStringLiteral("From the first video's arrival to %1 ms after the last: %2 ticks, the "
                                        "longest %3 ms apart (a tick: %4 ms)")
                             .arg(settling)
                             .arg(frames)
                             .arg(longestGap)
                             .arg(app->mainTimerDelay());
    QCOMPARE(texturedShapes(window), Videos);
    QCOMPARE(arrived, Videos);
    QCOMPARE(readyAtArrival, Videos);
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
