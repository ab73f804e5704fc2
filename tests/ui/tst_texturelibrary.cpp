#include "app/app.h"
#include "app/eventpicture.h"
#include "panels/presetfile.h"
#include "panels/texturethumbnail.h"
#include "panels/texturewidget.h"
#include "testenvironment.h"
#include "textures/texture.h"
#include "ui/mainwindow.h"

#include <QDockWidget>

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
    // After the window's own record, the mapping and the stroke panels.
    const QList<PresetInterface *> participants = window.presetParticipants();
    QVERIFY(participants.size() >= 4);
    QCOMPARE(participants.at(3), static_cast<PresetInterface *>(textures));
    QCOMPARE(participants.at(3)->id(), 0x54455846u);
}

void TestTextureLibrary::addTextureReturnsTheTile()
{
    MainWindow window;
    QWidget *tile = App::instance()->addTexture(mStill);
    QVERIFY(tile);
    QCOMPARE(panel(window)->tiles(), QList<TextureThumbnail *>{qobject_cast<TextureThumbnail *>(tile)});
    QCOMPARE(panel(window)->tiles().first()->sourceSize(), QSize(40, 20));
}

void TestTextureLibrary::pickPutsTheTextureOnTheBrush()
{
    MainWindow window;
    auto *first = static_cast<TextureThumbnail *>(window.addTexture(mStill));
    auto *second = static_cast<TextureThumbnail *>(window.addTexture(mOther));
    panel(window)->thumbSelected(first);
    QVERIFY(window.brush().texture1());
    QCOMPARE(window.brush().texture1(), first->loadedTexture());
    // The brush moves on with the pick: nothing holds the first texture any more.
    panel(window)->thumbSelected(second);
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
    auto *tile = static_cast<TextureThumbnail *>(window.addTexture(mStill));
    panel(window)->thumbSelected(tile);
    emit App::instance()->events()->picture()->newPicture();
    QCOMPARE(panel(window)->currentTile(), nullptr);
    QCOMPARE(tile->frameShape(), QFrame::NoFrame);
}

void TestTextureLibrary::presetSelectsItsTile()
{
    MainWindow window;
    auto *tile = static_cast<TextureThumbnail *>(window.addTexture(mStill));
    window.addTexture(mOther);
    panel(window)->thumbSelected(tile);
    const QString preset = mFolder.filePath("textured.qnp");
    QVERIFY(PresetFile::save(preset, window.presetParticipants()));
    panel(window)->thumbSelected(panel(window)->tiles().last());
    QVERIFY(window.brush().texture1() != tile->loadedTexture());
    QVERIFY(PresetFile::load(preset, window.presetParticipants()));
    QCOMPARE(panel(window)->currentTile(), tile);
    QCOMPARE(tile->frameShape(), QFrame::Panel);
    QCOMPARE(window.brush().texture1(), tile->loadedTexture());
}

QUENWICK_TEST_MAIN(TestTextureLibrary)
#include "tst_texturelibrary.moc"
