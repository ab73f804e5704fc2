#include "app/app.h"
#include "app/events/globaltimer.h"
#include "gl/glfixture.h"
#include "gl/savedimage.h"
#include "media/texturetiles.h"
#include "openoutputs.h"
#include "panels/colour/colourcalculator.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/tool.h"
#include "process/preloadeddrive.h"
#include "testenvironment.h"
#include "textures/texture.h"
#include "ui/document/picturefile.h"
#include "ui/inputroad.h"
#include "ui/mainwindow.h"
#include "waituntil.h"

#include <QAction>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

// The main window in a process whose environment preloads the stand-in of a
// drive that stops answering (QUENWICK_HUNG_FOLDER, released while
// QUENWICK_HUNG_RELEASE is there): a still on that drive is added and picked
// while its opening is held, and a quad is drawn at once. The quad takes the
// picked entry, not the texture picked before: the saved picture names it,
// and the quad shows the still once the drive answers.
class TestPickWhileOpening : public QObject
{
    Q_OBJECT

private slots:
    void quadDrawnAtOnceTakesThePick();
};

namespace {

const QSize OutputSize(200, 160);

// Button 1 held from one corner of the quad to the other, then released.
void dragQuad(MainWindow &window, const QPointF &from, const QPointF &to)
{
    static qint64 time = 1000;
    const QList<QPair<QPointF, bool>> samples{
        {from, false}, {from, true}, {(from + to) / 2, true}, {to, true}, {to, false}};
    for (const auto &sample : samples) {
        time += 20;
        InputPoint point(window.graphicsOutput()->firstViewport(), sample.first, sample.second, false, time);
        point.mSeconds = time / 1000.0;
        point.mPressure = 1.0;
        window.inputRoad()->inputEvent(point);
    }
}

QList<QSharedPointer<Tool>> shapes()
{
    QList<QSharedPointer<Tool>> list;
    if (auto *layer = dynamic_cast<LayerBase *>(App::instance()->currentLayer().data()))
        layer->tools(list);
    return list;
}

// The values of the picture's shapes' texture keys.
QStringList shapeTextures(const QString &picture)
{
    QSettings saved(picture, QSettings::IniFormat);
    QStringList textures;
    for (const QString &key : saved.allKeys()) {
        if (key.endsWith("/brush/texture1") && !saved.value(key).toString().isEmpty())
            textures << saved.value(key).toString();
    }
    return textures;
}

QStringList libraryEntries(const QString &picture)
{
    QSettings saved(picture, QSettings::IniFormat);
    QStringList uuids;
    saved.beginGroup("textures");
    const int size = saved.beginReadArray("entries");
    for (int i = 0; i < size; ++i) {
        saved.setArrayIndex(i);
        uuids << saved.value("uuid").toUuid().toString();
    }
    saved.endArray();
    return uuids;
}

// The colour of the last composed picture at a point, after the next ticks.
QRgb composedAt(MainWindow &window, const QPointF &position, const QString &folder)
{
    QSignalSpy ticks(App::instance()->globalTimer(), &GlobalTimer::frameProcess);
    ticks.wait();
    ticks.wait();
    const QString path = QDir(folder).filePath("composed.png");
    if (!savedImage(window.graphicsOutput(), path))
        return 0;
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB32);
    return image.pixel(int(position.x() * image.width()), int(position.y() * image.height()));
}

} // namespace

void TestPickWhileOpening::quadDrawnAtOnceTakesThePick()
{
    PreloadedDrive drive;
    if (!drive.isPreloaded())
        QSKIP("Run without the stand-in of a drive that stops answering");
    // The drive answers while the stills are put in place.
    QVERIFY(drive.prepare());
    QTemporaryDir local;
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString before = local.filePath("before.png");
    QVERIFY(picture.save(before));
    picture.fill(Qt::blue);
    const QString picked = drive.filePath("picked.png");
    QVERIFY(picture.save(picked));

    QSettings().clear();
    QSettings().setValue("FirstRun", false);
    App::instance()->undoStack()->clear();
    MainWindow window;
    QVERIFY(openOutputs(window));
    window.graphicsOutput()->resize(OutputSize);
    QVERIFY(
        QTest::qWaitFor([&window]() { return window.graphicsOutput()->firstViewport()->rect().size() == OutputSize; }));
    window.graphicsOutput()->firstViewport()->setCursorActive(true);
    auto *panel = window.findChild<TextureWidget *>(QStringLiteral("mTextureWidget"));
    QVERIFY(panel);
    TextureThumbnail *first = opened(window.addTexture(before));
    pick(*panel, first);
    QVERIFY(window.brush().texture1());

    // The drive stops answering: the still added now stays opening.
    QVERIFY(drive.stopAnswering());
    auto *second = static_cast<TextureThumbnail *>(window.addTexture(picked));
    QVERIFY(second->isLoading());
    panel->thumbSelected(second);
    QCOMPARE(panel->currentTile(), second);
    // White, so that the quad shows its texture's colours as they are.
    window.findChild<ColourCalculator *>()->setColour(Qt::white);
    window.findChild<QAction *>("actionQuad")->trigger();
    const QPointF from(0.25, 0.25);
    const QPointF to(0.75, 0.75);
    dragQuad(window, from, to);
    window.findChild<QAction *>("actionToolDone")->trigger();
    QCOMPARE(shapes().size(), 1);
    const QSharedPointer<Tool> quad = shapes().first();
    QVERIFY(quad->isFinished());
    QVERIFY(second->isLoading());
    // The quad holds the picked entry, not the texture picked before.
    QVERIFY(quad->brush().isAwaitingTexture());
    QVERIFY(quad->brush().texture1().isNull());
    const QString saved = local.filePath("drawn.qnk");
    QVERIFY(PictureFile::save(saved, window.pictureParticipants()));
    QCOMPARE(shapeTextures(saved), QStringList{second->uuid().toString()});
    QVERIFY(libraryEntries(saved).contains(second->uuid().toString()));

    // The drive answers again: the quad takes the still and shows it.
    QVERIFY(drive.answer());
    QVERIFY(waitUntil([&]() { return !second->isLoading(); }));
    QVERIFY(second->hasTexture());
    QVERIFY(waitUntil([&]() { return quad->brush().texture1() == second->loadedTexture(); }));
    QCOMPARE(window.brush().texture1(), second->loadedTexture());
    const QRgb shown = composedAt(window, (from + to) / 2, local.path());
    QVERIFY2(fuzzyColour(shown, qRgb(0, 0, 255), 8), qPrintable(QString::number(shown, 16)));
    App::instance()->undoStack()->clear();
}

QUENWICK_TEST_MAIN(TestPickWhileOpening)
#include "tst_pickwhileopening.moc"
