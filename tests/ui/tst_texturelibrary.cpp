#include "app/app.h"
#include "app/events/eventpicture.h"
#include "app/pooltasks.h"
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
#include <QInputDialog>
#include <QOpenGLContext>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <unistd.h>

// The texture library panel in the main window: its dock, its place among the
// participants, the tiles it hands the brush and plug-ins, and presets.
class TestTextureLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void panelSitsInTheTexturesDock();
    void addTextureReturnsTheTile();
    void pickPutsTheTextureOnTheBrush();
    void newPictureDropsThePick();
    void presetSelectsItsTile();
    void addedAndRemovedTilesLeaveNoMemory();

private:
    TextureWidget *panel(const MainWindow &window) const
    {
        return window.findChild<TextureWidget *>(QStringLiteral("mTextureWidget"));
    }

    QTemporaryDir mFolder;
    QString mStill;
    QString mOther;
};

void TestTextureLibrary::initTestCase()
{
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    mStill = mFolder.filePath("still.png");
    QVERIFY(picture.save(mStill));
    picture.fill(Qt::blue);
    mOther = mFolder.filePath("other.png");
    QVERIFY(picture.save(mOther));
}

void TestTextureLibrary::init()
{
    QSettings().clear();
    QSettings().setValue("FirstRun", false);
    QFile::remove(App::instance()->dataDir().absoluteFilePath("textures.ini"));
    App::instance()->undoStack()->clear();
}

void TestTextureLibrary::panelSitsInTheTexturesDock()
{
    MainWindow window;
    TextureWidget *textures = panel(window);
    QVERIFY(textures);
    QCOMPARE(window.docks().value("Textures")->widget(), textures);
    // After the window's own record, the brush-image, gradient, mapping and stroke panels.
    const QList<PresetInterface *> participants = window.presetParticipants();
    QVERIFY(participants.size() >= 6);
    QCOMPARE(participants.at(5), static_cast<PresetInterface *>(textures));
    QCOMPARE(participants.at(5)->id(), 0x54455846u);
}

void TestTextureLibrary::addTextureReturnsTheTile()
{
    MainWindow window;
    QWidget *tile = App::instance()->addTexture(mStill);
    QVERIFY(tile);
    QCOMPARE(panel(window)->tiles(), QList<TextureThumbnail *>{qobject_cast<TextureThumbnail *>(tile)});
    opened(tile);
    QCOMPARE(panel(window)->tiles().first()->sourceSize(), QSize(40, 20));
}

void TestTextureLibrary::pickPutsTheTextureOnTheBrush()
{
    MainWindow window;
    auto *first = opened(window.addTexture(mStill));
    auto *second = opened(window.addTexture(mOther));
    pick(*panel(window), first);
    QVERIFY(window.brush().texture1());
    QCOMPARE(window.brush().texture1(), first->loadedTexture());
    // The brush moves on with the pick: nothing holds the first texture any more.
    pick(*panel(window), second);
    QCOMPARE(window.brush().texture1(), second->loadedTexture());
    QVERIFY(!first->hasTexture());
    // Another source's pick drops the panel's.
    window.brushControl()->selectTexture(nullptr);
    QCOMPARE(panel(window)->currentTile(), nullptr);
    QVERIFY(!second->hasTexture());
}

void TestTextureLibrary::newPictureDropsThePick()
{
    MainWindow window;
    auto *tile = opened(window.addTexture(mStill));
    pick(*panel(window), tile);
    emit App::instance()->events()->picture()->newPicture();
    QCOMPARE(panel(window)->currentTile(), nullptr);
    QCOMPARE(tile->frameShape(), QFrame::NoFrame);
}

void TestTextureLibrary::presetSelectsItsTile()
{
    MainWindow window;
    auto *tile = opened(window.addTexture(mStill));
    window.addTexture(mOther);
    pick(*panel(window), tile);
    const QString preset = mFolder.filePath("textured.qnp");
    QVERIFY(PresetFile::save(preset, window.presetParticipants()));
    pick(*panel(window), panel(window)->tiles().last());
    QVERIFY(window.brush().texture1() != tile->loadedTexture());
    QVERIFY(PresetFile::load(preset, window.presetParticipants()));
    QCOMPARE(panel(window)->currentTile(), tile);
    QCOMPARE(tile->frameShape(), QFrame::Panel);
    // The tile's texture is opened on the thread pool, then handed to the brush.
    QTRY_VERIFY_WITH_TIMEOUT(tile->loadedTexture(), 30000);
    QCOMPARE(window.brush().texture1(), tile->loadedTexture());
}

namespace {

// The process's resident memory in bytes, as the program holds it.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

void TestTextureLibrary::addedAndRemovedTilesLeaveNoMemory()
{
    if (!TestMedia::available())
        QSKIP("the ffmpeg command is not available");
    TestMedia media;
    const QString video = media.make(
        "clip.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-t", "1", "-pix_fmt", "yuv420p"});
    QVERIFY(!video.isEmpty());
    // The application set the allocator up as it started (AllocatorSettings):
    // left to raise its thresholds, glibc serves blocks of a picture's size
    // from the heap of the thread that asks (under the software driver,
    // texture storage comes from the OpenGL thread's) and keeps them when
    // freed, as many as the timing of the threads makes it: 9 pictures
    // beside load.
    QSettings settings;
    TestEnvironment::markStartupDialogSeen(settings);
    MainWindow window;
    window.show();
    window.outputsOpen();
    GraphicsOutput *output = window.graphicsOutput();
    QVERIFY(output);
    QVERIFY(QTest::qWaitFor([output] { return output->firstViewport()->compositeFramebuffer(); }));
    auto *remove = panel(window)->findChild<QPushButton *>("mButtonRemove");
    qint64 time = 0;
    QWeakPointer<Texture> removed;
    // Add the file, pick it, draw a shape with it, take the shape away and
    // remove the tile, as a user would through the dock. The click comes
    // while no OpenGL context is current (another window may have released
    // it): the texture's OpenGL objects wait for the next frame.
    const auto cycle = [&] {
        pick(*panel(window), opened(window.addTexture(video)));
        removed = window.brush().texture1();
        const QSharedPointer<LayerBase> layer = App::instance()->currentLayer().dynamicCast<LayerBase>();
        QSharedPointer<Tool> shape = colourPolygon(QRectF(0, 0, 1, 1), Qt::white, output->size());
        shape->brush().setTexture1(window.brush().texture1());
        layer->addTool(shape);
        window.frameDriver()->tick(time += 40);
        layer->clear(false);
        shape.reset();
        if (QOpenGLContext *context = QOpenGLContext::currentContext())
            context->doneCurrent();
        remove->click();
        window.frameDriver()->tick(time += 40);
    };
    // Memory is measured once the texture removed last has gone and the
    // thread pool has ended every task; -1 when that does not come.
    const auto residentAfterCycles = [&](int cycles) {
        for (int i = 0; i < cycles; ++i)
            cycle();
        return waitUntil([&removed] { return removed.isNull() && PoolTasks::pending() == 0; }) ? residentBytes() : -1;
    };
    // The first rounds fill the driver's caches and what the program sets up once.
    const qint64 start = residentAfterCycles(3);
    QVERIFY(start > 0);
    const qint64 end = residentAfterCycles(40);
    QVERIFY(end > 0);
    QCOMPARE(GLTextureBin::pending(), 0);
    // A picture of this video is 3.5 MiB: one kept a cycle would be 140 MiB
    // more. What the driver and the allocator keep varies by a few MiB.
    const qint64 grown = end - start;
    QVERIFY2(grown < 16 * 1024 * 1024, qPrintable(QStringLiteral("%1 MiB more").arg(grown / 1048576)));
}

QUENWICK_TEST_MAIN(TestTextureLibrary)
#include "tst_texturelibrary.moc"
