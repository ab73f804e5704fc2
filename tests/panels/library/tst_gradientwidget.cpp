/*
 * Drives GradientWidget against the library file gradients.dat in the application's data folder.
 * Tests write that file in its binary layout with entryBytes, or leave it missing, empty or
 * unreadable. They then call loadGradients and check the tiles, what saveGradients writes or
 * refuses to overwrite, and the selectTexture signals and ramp editor state left by choosing,
 * clearing or removing a tile. Other cases carry gradients through a picture's settings file and a
 * preset stream, and compare the OpenGL texture a TextureGradient fills with its stops.
 */
#include "bytewriter.h"
#include "filebytes.h"
#include "gl/glfixture.h"
#include "testenvironment.h"

#include "app/app.h"
#include "panels/colour/qcolorrampeditor.h"
#include "panels/library/gradientthumbnail.h"
#include "panels/library/gradientwidget.h"
#include "textures/images/texturegradient.h"

#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

// Lets a QVariant hold the texture pointer that selectTexture carries, so named can read it back
// from a spied signal.
Q_DECLARE_METATYPE(InterfaceTexture *)

namespace {

// The source a selection signal named.
InterfaceTexture *named(const QList<QVariant> &arguments)
{
    // Only the first argument is read; a null pointer there means the choice was dropped.
    return arguments.first().value<InterfaceTexture *>();
}

QString libraryPath()
{
    return App::instance()->dataDir().filePath(QStringLiteral("gradients.dat"));
}

// The library file's bytes of one gradient, as its layout describes them.
QByteArray entryBytes(const QUuid &uuid, const QGradientStops &stops)
{
    // A 16-byte uuid, the stop count as u32, then an f64 position and a colour for each stop;
    // three stops make 77 bytes, 16 + 4 + 3 × (8 + 11), so each colour takes 11.
    ByteWriter bytes;
    bytes.uuid(uuid).u32(quint32(stops.size()));
    for (const QGradientStop &stop : stops)
        bytes.f64(stop.first).rgb(stop.second);
    return bytes.bytes();
}

QColorRampEditor *editor(GradientWidget &panel)
{
    // Found by object name; tests read its ramp and whether it is enabled.
    return panel.findChild<QColorRampEditor *>(QStringLiteral("mGradientEditor"));
}

// Used both as file content and as the ramp the editor is expected to show.
const QGradientStops RedBlue{{0.0, QColor(Qt::red)}, {1.0, QColor(Qt::blue)}};

} // namespace

class TestGradientWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<InterfaceTexture *>(); }
    void init();
    void firstStartWritesDefaultGradient();
    void emptyLibraryThenAdd();
    void unreadableLibraryIsKept_data();
    void unreadableLibraryIsKept();
    void choosingEmitsTwiceOnce();
    void droppedSelectionShowsTheNeutralRamp_data();
    void droppedSelectionShowsTheNeutralRamp();
    void samePictureTwiceAddsNoTile();
    void editedGradientKeepsPictureVersion();
    void presetRoundTrip();
    void textureMatchesStops();
};

void TestGradientWidget::init()
{
    // Both are needed: the "not a file" row leaves a folder at this path, which QFile::remove
    // doesn't delete.
    QFile::remove(libraryPath());
    QDir(libraryPath()).removeRecursively();
}

void TestGradientWidget::firstStartWritesDefaultGradient()
{
    GradientWidget panel;
    // With no file, one default black-white-black tile is made, and nothing is chosen.
    panel.loadGradients();
    QCOMPARE(panel.tiles().size(), 1);
    QVERIFY(!panel.currentTile());
    // The default exists only in memory until saved; the file then holds just that entry, under
    // the tile's own uuid.
    QVERIFY(panel.saveGradients());
    const QByteArray expected = entryBytes(
        panel.tiles().first()->uuid(), {{0.0, QColor(Qt::black)}, {0.5, QColor(Qt::white)}, {1.0, QColor(Qt::black)}});
    QCOMPARE(expected.size(), 77);
    QCOMPARE(fileBytes(libraryPath()), expected);
}

void TestGradientWidget::emptyLibraryThenAdd()
{
    // An empty file is a library with no gradients, unlike a missing file, which gets the default.
    QVERIFY(writeFileBytes(libraryPath(), QByteArray()));
    {
        GradientWidget panel;
        panel.loadGradients();
        QVERIFY(panel.tiles().isEmpty());
        panel.addClicked();
        QCOMPARE(panel.tiles().size(), 1);
    }
    // The panel saves as it goes away.
    const QByteArray bytes = fileBytes(libraryPath());
    // Compared from byte 16 on, past the new gradient's uuid, which the test can't know; QUuid()
    // only fills those bytes.
    QCOMPARE(bytes.mid(16), entryBytes(QUuid(), {{0.0, QColor(Qt::black)}, {1.0, QColor(Qt::white)}}).mid(16));
}

void TestGradientWidget::unreadableLibraryIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("tiles");
    // A folder in the file's place can't be opened as a file.
    QTest::newRow("not a file") << QByteArray() << 0;
    // The first entry reads; the second claims 0x7fffffff stops with none following, so one tile
    // is left.
    QByteArray huge = entryBytes(QUuid::createUuid(), RedBlue);
    huge.append(ByteWriter().uuid(QUuid::createUuid()).u32(0x7fffffff).bytes());
    QTest::newRow("stop count beyond the file") << huge << 1;
    // The second entry's stop names colour model 42, which QColor has not.
    QByteArray unknownModel = entryBytes(QUuid::createUuid(), RedBlue);
    QByteArray bad = entryBytes(QUuid::createUuid(), RedBlue);
    // 16 + 4 + 8 skips the uuid, the stop count and the first stop's position, so this overwrites
    // the first byte of that stop's colour.
    bad[16 + 4 + 8] = char(42);
    QTest::newRow("colour of no known model") << unknownModel + bad << 1;
}

void TestGradientWidget::unreadableLibraryIsKept()
{
    QFETCH(QByteArray, content);
    QFETCH(int, tiles);
    if (content.isEmpty())
        QVERIFY(QDir().mkpath(libraryPath()));
    else
        QVERIFY(writeFileBytes(libraryPath(), content));
    GradientWidget panel;
    panel.loadGradients();
    // Entries read before the fault remain as tiles.
    QCOMPARE(panel.tiles().size(), tiles);
    panel.addClicked();
    // After a failed read, saving refuses even with a tile added, and the file or folder is left
    // as it was.
    QVERIFY(!panel.saveGradients());
    if (content.isEmpty())
        QVERIFY(QFileInfo(libraryPath()).isDir());
    else
        QCOMPARE(fileBytes(libraryPath()), content);
}

void TestGradientWidget::choosingEmitsTwiceOnce()
{
    QVERIFY(writeFileBytes(libraryPath(),
                           entryBytes(QUuid::createUuid(), RedBlue)
                               + entryBytes(QUuid::createUuid(), {{0.5, QColor(Qt::green)}})));
    GradientWidget panel;
    panel.loadGradients();
    const QList<GradientThumbnail *> tiles = panel.tiles();
    QSignalSpy chosen(&panel, &GradientWidget::selectTexture);
    // The first choice emits twice, both times naming the tile, and loads its stops into the
    // editor.
    panel.thumbSelected(tiles[0]);
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(named(chosen[0]), static_cast<InterfaceTexture *>(tiles[0]));
    QCOMPARE(named(chosen[1]), static_cast<InterfaceTexture *>(tiles[0]));
    QCOMPARE(editor(panel)->ramp(), RedBlue);
    // Choosing the current tile again emits nothing.
    panel.thumbSelected(tiles[0]);
    QCOMPARE(chosen.count(), 2);
    // One stop: the editor keeps what it shows, the choice is told once.
    panel.thumbSelected(tiles[1]);
    QCOMPARE(chosen.count(), 3);
    QCOMPARE(editor(panel)->ramp(), RedBlue);
}

void TestGradientWidget::droppedSelectionShowsTheNeutralRamp_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("tilesLeft");
    // Clear keeps the tile and drops the choice; Remove drops the tile as well.
    QTest::newRow("Clear") << "mButtonClear" << 1;
    QTest::newRow("Remove") << "mButtonRemove" << 0;
}

void TestGradientWidget::droppedSelectionShowsTheNeutralRamp()
{
    QFETCH(QString, button);
    QFETCH(int, tilesLeft);
    QVERIFY(writeFileBytes(libraryPath(), entryBytes(QUuid::createUuid(), RedBlue)));
    GradientWidget panel;
    panel.loadGradients();
    panel.thumbSelected(panel.tiles().first());
    QCOMPARE(editor(panel)->ramp(), RedBlue);
    QSignalSpy chosen(&panel, &GradientWidget::selectTexture);
    panel.findChild<QPushButton *>(button)->click();
    QCOMPARE(panel.tiles().size(), tilesLeft);
    QVERIFY(!panel.currentTile());
    // Either way a single signal follows, with a null texture.
    QCOMPARE(chosen.count(), 1);
    QVERIFY(!named(chosen.first()));
    QVERIFY(!editor(panel)->isEnabled());
    const QColor base = editor(panel)->palette().color(QPalette::Base);
    // With nothing chosen, the disabled editor shows a flat ramp in its palette's Base colour.
    QCOMPARE(editor(panel)->ramp(), QGradientStops({{0.0, base}, {1.0, base}}));
}

void TestGradientWidget::samePictureTwiceAddsNoTile()
{
    QTemporaryDir folder;
    // An INI picture file in the layout pictureLoad reads: a gradients group with an entries
    // array, each holding a uuid and a stops array of p and c.
    const QString picture = folder.filePath(QStringLiteral("picture.ini"));
    {
        QSettings settings(picture, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("gradients"));
        settings.beginWriteArray(QStringLiteral("entries"));
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("uuid"), QUuid::createUuid());
        settings.beginWriteArray(QStringLiteral("stops"));
        for (int i = 0; i < RedBlue.size(); ++i) {
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("p"), RedBlue[i].first);
            settings.setValue(QStringLiteral("c"), RedBlue[i].second);
        }
        settings.endArray();
        settings.endArray();
        settings.endGroup();
    }
    // Empty library, so every tile comes from the picture.
    QVERIFY(writeFileBytes(libraryPath(), QByteArray()));
    GradientWidget panel;
    panel.loadGradients();
    // The same picture is read twice, each time through phases 0 to 3; the second read must add no
    // tile.
    for (int run = 0; run < 2; ++run) {
        QSettings settings(picture, QSettings::IniFormat);
        for (int phase = 0; phase < 4; ++phase)
            panel.pictureLoad(&settings, phase);
    }
    QCOMPARE(panel.tiles().size(), 1);
    QCOMPARE(panel.tiles().first()->stops(), RedBlue);
}

void TestGradientWidget::editedGradientKeepsPictureVersion()
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("picture.ini"));
    const QUuid original = QUuid::createUuid();
    QVERIFY(writeFileBytes(libraryPath(), entryBytes(original, RedBlue)));
    QSharedPointer<Texture> shapeTexture;
    {
        GradientWidget panel;
        panel.loadGradients();
        GradientThumbnail *tile = panel.tiles().first();
        panel.thumbSelected(tile);
        // A shape drawn with the gradient holds its texture.
        shapeTexture = tile->texture();
        // Editing gives the tile a new uuid and a new texture with the green end, while the
        // texture held above keeps RedBlue.
        editor(panel)->setSliderColor(1, Qt::green);
        QVERIFY(tile->uuid() != original);
        QCOMPARE(tile->texture().staticCast<TextureGradient>()->stops().last().second, QColor(Qt::green));
        QSettings settings(picture, QSettings::IniFormat);
        panel.pictureSave(&settings);
    }
    // The next run: the library holds only the edited gradient.
    GradientWidget panel;
    panel.loadGradients();
    QCOMPARE(panel.tiles().size(), 1);
    QSettings settings(picture, QSettings::IniFormat);
    // Phase 0 alone brings back the original RedBlue gradient from the picture as a second tile,
    // found under its original uuid.
    panel.pictureLoad(&settings, 0);
    QCOMPARE(panel.tiles().size(), 2);
    InterfaceTexture *source = App::instance()->findTexture(original);
    QVERIFY(source);
    QCOMPARE(source->texture().staticCast<TextureGradient>()->stops(), RedBlue);
    // The edit never changed the texture the shape held.
    QCOMPARE(shapeTexture.staticCast<TextureGradient>()->stops(), RedBlue);
}

void TestGradientWidget::presetRoundTrip()
{
    QVERIFY(writeFileBytes(libraryPath(), entryBytes(QUuid::createUuid(), RedBlue)));
    GradientWidget panel;
    panel.loadGradients();
    GradientThumbnail *tile = panel.tiles().first();
    panel.thumbSelected(tile);
    QByteArray record;
    {
        QDataStream out(&record, QIODevice::WriteOnly);
        // Both sides use stream version 7, so they agree on how each value is written.
        out.setVersion(7);
        panel.presetSave(&out);
    }
    ByteWriter expected;
    // A u32 tag and a u32 100 come before the entry, which is the chosen tile with its own uuid.
    expected.u32(0x47524144).u32(100);
    QCOMPARE(record, expected.bytes() + entryBytes(tile->uuid(), RedBlue));
    panel.on_mButtonClear_clicked();
    QVERIFY(!panel.currentTile());
    QSignalSpy chosen(&panel, &GradientWidget::selectTexture);
    // presetLoad gets the stream past the tag's 4 bytes, starting at the 100.
    QDataStream in(record.mid(4));
    in.setVersion(7);
    panel.presetLoad(&in);
    // The entry's uuid matches the existing tile, so that tile is chosen again, no tile is added,
    // and the last signal names it.
    QCOMPARE(panel.currentTile(), tile);
    QCOMPARE(panel.tiles().size(), 1);
    QCOMPARE(named(chosen.last()), static_cast<InterfaceTexture *>(tile));
}

void TestGradientWidget::textureMatchesStops()
{
    GLFixture gl;
    // Without an OpenGL context the test is skipped, not failed.
    if (!gl.initialise(QSize(4, 4)))
        QSKIP("No OpenGL context");
    const QGradientStops stops{{0.0, QColor(255, 0, 0)}, {0.5, QColor(0, 255, 0)}, {1.0, QColor(0, 0, 255)}};
    TextureGradient texture(stops);
    texture.bind();
    QVector<quint32> texels(TextureGradient::Width);
    gl.functions()->glGetTexImage(GL_TEXTURE_1D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    texture.release();
    QCOMPARE(gl.functions()->glGetError(), GLenum(GL_NO_ERROR));
    for (int i = 0; i < TextureGradient::Width; ++i) {
        // The gradient runs from the first texel's centre to the last one's.
        const double t = qMin(1.0, (i + 0.5) / 255.0);
        // Green rises over the first half and falls over the second; red falls over the first half
        // and blue rises over the second.
        const double up = t < 0.5 ? t * 2 : 2 - t * 2;
        const QRgb expected =
            qRgb(qRound(255 * qMax(0.0, 1 - t * 2)), qRound(255 * up), qRound(255 * qMax(0.0, t * 2 - 1)));
        // Each channel may differ by 1 from the computed value.
        QVERIFY2(
            fuzzyColour(texels[i], expected, 1),
            qPrintable(QStringLiteral("texel %1: %2 against %3").arg(i).arg(texels[i], 8, 16).arg(expected, 8, 16)));
    }
}

QUENWICK_TEST_MAIN(TestGradientWidget)
#include "tst_gradientwidget.moc"
