/*
 * Exercises the texture panel through a subclass whose file, item and warning dialogs return
 * answers the test sets beforehand. Tests add files as tiles with loadTexture or read a library
 * with loadTextures, pick tiles with thumbSelected, and check the selectTexture signal, the
 * buttons, the loaded textures and the library that saveTextures writes to textures.ini in the
 * App's data folder. Older library files and stream records are built byte by byte with
 * ByteWriter. init and cleanup delete both library files, so no test reads another's. initTestCase
 * writes the pictures once, and a video only when the encoding tool is available; tests needing
 * the video skip otherwise.
 */
#include "bytewriter.h"
#include "dxtbytes.h"
#include "filebytes.h"
#include "gifbytes.h"
#include "panels/texturethumbnail.h"
#include "panels/texturewidget.h"
#include "presetrecord.h"
#include "testenvironment.h"
#include "testmedia.h"

#include "app/app.h"
#include "app/settingsformat.h"
#include "textures/texture.h"
#include "textures/videolibrary.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

#include <functional>

#include <unistd.h>

// Lets QSignalSpy keep the pointer argument of selectTexture, which tests read back with
// value<InterfaceTexture *>().
Q_DECLARE_METATYPE(InterfaceTexture *)

namespace {

// The panel with its dialogs answered by the test and its warnings kept.
class TestPanel : public TextureWidget
{
public:
    // Returned by every open-file dialog; it is not consumed, so one value answers all later
    // dialogs too.
    QStringList openAnswer;
    // Returned by the save dialog; suggested keeps the name the panel proposed.
    QString saveAnswer;
    QString suggested;
    // Taken from the front, one per question. When none is left, or the answer is not among the
    // offered items, an empty string is returned, and the convert test's last row shows that no
    // file is written then.
    QStringList itemAnswers;
    // Every warning text in order, instead of a box on screen.
    QStringList warnings;

protected:
    QStringList askOpenFileNames(const QString &) override { return openAnswer; }
    QString askSaveFileName(const QString &suggestion) override
    {
        suggested = suggestion;
        return saveAnswer;
    }
    QString askItem(const QString &, const QString &, const QStringList &items) override
    {
        const QString answer = itemAnswers.isEmpty() ? QString() : itemAnswers.takeFirst();
        return items.contains(answer) ? answer : QString();
    }
    void warn(const QString &text) override { warnings << text; }
};

// Finds a button of any kind by object name; null when there is none.
QAbstractButton *button(const TextureWidget &panel, const char *name)
{
    return panel.findChild<QAbstractButton *>(QLatin1String(name));
}

// The slider shows a tile's volume in thousandths: a volume of 0.333 appears as 333.
QSlider *volumeSlider(const TextureWidget &panel)
{
    return panel.findChild<QSlider *>(QStringLiteral("mVolume"));
}

// A PNG as QDataStream writes a QImage: marker 1, then the PNG file.
QByteArray streamedImage(const QImage &image)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << image;
    return bytes;
}

// A stream entry without its hash: uuid, file name, picture, size.
ByteWriter &entryFields(ByteWriter &writer, const QUuid &uuid, const QString &file, const QImage &picture,
                        const QSize &size)
{
    // Fields in the order the record reader takes them; the size goes in as two unsigned 32-bit
    // values, width first.
    return writer.append(uuid.toRfc4122())
        .string(file)
        .append(streamedImage(picture))
        .u32(quint32(size.width()))
        .u32(quint32(size.height()));
}

// Absolute path of a file in the App's data folder, where the library files live.
QString dataPath(const char *name)
{
    return App::instance()->dataDir().absoluteFilePath(QLatin1String(name));
}

// Writes the library file as QSettings writes INI files. Written under a
// name of its own first: QSettings keeps what it wrote of a file by name,
// and the panel must read the file itself.
void writeLibrary(const std::function<void(QSettings &)> &write)
{
    // Each call takes a new draft name, so QSettings never answers from what it kept of an earlier
    // draft.
    static int count = 0;
    const QString draft = App::instance()->dataDir().absoluteFilePath(QStringLiteral("draft%1.ini").arg(++count));
    {
        QSettings settings(draft, QSettings::IniFormat);
        write(settings);
    }
    // Copies the draft's bytes to textures.ini and removes the draft; a failed write ends only
    // this helper, recorded as a failure of the calling test.
    QVERIFY(writeFileBytes(dataPath("textures.ini"), fileBytes(draft)));
    QFile::remove(draft);
}

// Deletes the current library file and the older one, so the next test starts with no library at
// all.
void removeLibraryFiles()
{
    QFile::remove(dataPath("textures.ini"));
    QFile::remove(dataPath("textures.dat"));
}

} // namespace

// Members hold the media written in initTestCase and used by the tests.
class TestTextureWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { removeLibraryFiles(); }
    void cleanup() { removeLibraryFiles(); }

    void pickSetsVolumeSlider();
    void clearEmitsOnce();
    void pickingAnotherTileFreesTheFirst();
    void unplayableFileStaysInLibrary();
    void removeKeepsBrushTexture();
    void loadButtonPicksASingleFile();
    void transportButtons();
    void convert_data();
    void convert();
    void failedConversionIsReported();

    void libraryRoundTrip();
    void goldenLibraryFile();
    void legacyLibraryReadOnce_data();
    void legacyLibraryReadOnce();
    void firstStartScansFolder();
    void missingFileKept();
    void unreadableLibraryUntouched_data();
    void unreadableLibraryUntouched();
    void failedSaveKeepsChanged();
    void damagedThumbnailLeftOut();

    void pictureStoresTexturesInUse();
    void pictureEntryOfMovedFile();
    void pictureEntryOfKnownTile();
    void pictureStreamRecord();
    void pictureStreamCountBounded();
    void presetRecord();
    void presetWithNullUuidClears();

private:
    // Absolute path of a file in the temporary media folder.
    QString still(const char *name) const { return mMedia.absoluteFilePath(QLatin1String(name)); }

    // Holds the media for the whole run and is removed with the test object.
    QTemporaryDir mFolder;
    QDir mMedia;
    // Stays empty when no video could be made; the tests that need one skip on that.
    QString mMovie;
    QString mStill;
    QString mOther;
    QString mGif;
    QString mDxt;
};

void TestTextureWidget::initTestCase()
{
    qRegisterMetaType<InterfaceTexture *>();
    QVERIFY(mFolder.isValid());
    mMedia = QDir(mFolder.path());
    mStill = still("still.png");
    mOther = still("other.png");
    // An 80 x 40 picture, red for still.png and blue for other.png, so the two files differ in
    // content and in hash.
    QImage picture(80, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(mStill));
    picture.fill(Qt::blue);
    QVERIFY(picture.save(mOther));
    // Upper-case endings: the kind is chosen without regard to case.
    mGif = still("two.GIF");
    // Two 30 x 20 frames, red then blue, each with a delay of 10.
    QVERIFY(
        writeFileBytes(mGif, gifBytes(solidFramesGif(QSize(30, 20), {qRgb(255, 0, 0), qRgb(0, 0, 255)}, {10, 10}))));
    mDxt = still("green.Dxt");
    // A 40 x 20 file whose blocks are filled green; the remaining header values are passed as they
    // stand.
    QVERIFY(writeFileBytes(
        mDxt,
        dxtFileBytes(QSize(40, 20), 25, 0x01, 1 /* libsquish's kDxt1 */, {QColor(Qt::green), QColor(Qt::green)})));
    if (TestMedia::available()) {
        // Static, so it outlives this function.
        static TestMedia media;
        // A one-second 64 x 48 test pattern at 10 frames per second.
        mMovie = media.make(
            "movie.mp4", {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
        QVERIFY(!mMovie.isEmpty());
    }
}

void TestTextureWidget::pickSetsVolumeSlider()
{
    writeLibrary([this](QSettings &library) {
        library.beginWriteArray("textures");
        library.setArrayIndex(0);
        library.setValue("uuid", QUuid::createUuid());
        library.setValue("filename", mStill);
        // Four decimals: the slider counts in thousandths, so picking the tile turns 0.3333 into
        // 333 and sets the tile's volume to 0.333.
        library.setValue("volume", 0.3333);
        library.endArray();
    });
    TestPanel panel;
    panel.loadTextures(App::instance()->dataDir(), mMedia);
    QCOMPARE(panel.tiles().size(), 1);
    // Saving first clears the changed flag, so the flag seen after picking comes from picking
    // alone.
    panel.saveTextures();
    QVERIFY(!panel.libraryChanged());
    TextureThumbnail *tile = panel.tiles().first();
    panel.thumbSelected(tile);
    QCOMPARE(volumeSlider(panel)->value(), 333);
    QVERIFY(volumeSlider(panel)->isEnabled());
    QCOMPARE(tile->volume(), 0.333);
    // The volume written back from the slider marks the library changed.
    QVERIFY(panel.libraryChanged());
}

void TestTextureWidget::clearEmitsOnce()
{
    TestPanel panel;
    auto *tile = static_cast<TextureThumbnail *>(panel.loadTexture(mStill));
    // Counts selectTexture emissions; each carries the picked texture, or null when the pick is
    // cleared.
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    panel.thumbSelected(tile);
    QCOMPARE(picks.count(), 1);
    QVERIFY(button(panel, "mButtonConvert")->isEnabled());
    button(panel, "mButtonClear")->click();
    QCOMPARE(picks.count(), 2);
    // Clear sends null as the texture.
    QCOMPARE(picks.last().first().value<InterfaceTexture *>(), nullptr);
    QVERIFY(!button(panel, "mButtonClear")->isEnabled());
    QVERIFY(!button(panel, "mButtonRemove")->isEnabled());
    QVERIFY(!volumeSlider(panel)->isEnabled());
    // Convert stays enabled with nothing picked, while Clear, Remove and the slider are disabled.
    QVERIFY(button(panel, "mButtonConvert")->isEnabled());
    // A second Clear with nothing picked emits nothing.
    button(panel, "mButtonClear")->click();
    QCOMPARE(picks.count(), 2);
    // Clearing also drops the tile's loaded texture, since nothing else holds it.
    QVERIFY(!tile->hasTexture());
}

void TestTextureWidget::pickingAnotherTileFreesTheFirst()
{
    TestPanel panel;
    auto *first = static_cast<TextureThumbnail *>(panel.loadTexture(mStill));
    auto *second = static_cast<TextureThumbnail *>(panel.loadTexture(mOther));
    // Adding a tile loads no texture; picking it does.
    QVERIFY(!first->hasTexture());
    panel.thumbSelected(first);
    QVERIFY(first->hasTexture());
    panel.thumbSelected(second);
    // Picking another tile releases the first tile's texture when nothing else holds it.
    QVERIFY(!first->hasTexture());
    QVERIFY(second->hasTexture());

    // A brush holding the first texture keeps it alive.
    panel.thumbSelected(first);
    // Held here as a brush would hold it.
    const QSharedPointer<Texture> brush = first->texture();
    panel.thumbSelected(second);
    QVERIFY(first->hasTexture());
    // The tile still reports the same texture object, which is named after the tile's uuid.
    QCOMPARE(first->loadedTexture(), brush);
    QCOMPARE(brush->objectName(), first->uuid().toString());
}

void TestTextureWidget::unplayableFileStaysInLibrary()
{
    const QString broken = mMedia.absoluteFilePath("broken.mp4");
    QVERIFY(writeFileBytes(broken, QByteArray("not a video")));
    TestPanel panel;
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    auto *tile = static_cast<TextureThumbnail *>(panel.loadTexture(broken));
    // A file that cannot be read still gets a tile, with no picture and no tooltip.
    QVERIFY(tile->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(tile->toolTip().isEmpty());
    panel.thumbSelected(tile);
    QCOMPARE(picks.count(), 1);
    // The tile itself is sent although its texture failed to load.
    QCOMPARE(picks.first().first().value<InterfaceTexture *>(), static_cast<InterfaceTexture *>(tile));
    QVERIFY(tile->texture().isNull());
    QVERIFY(button(panel, "mButtonRemove")->isEnabled());
    // Only Remove stays usable; conversion and all playback buttons are disabled for this tile.
    for (const char *name : {"mButtonConvert", "mButtonPause", "mButtonPlay", "mButtonRewind"})
        QVERIFY2(!button(panel, name)->isEnabled(), name);
    QCOMPARE(panel.tiles(), QList<TextureThumbnail *>{tile});
}

void TestTextureWidget::removeKeepsBrushTexture()
{
    TestPanel panel;
    auto *tile = static_cast<TextureThumbnail *>(panel.loadTexture(mStill));
    const QUuid uuid = tile->uuid();
    panel.thumbSelected(tile);
    const QSharedPointer<Texture> brush = tile->texture();
    // Saved first so that the changed flag checked below comes from the removal alone.
    panel.saveTextures();
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    button(panel, "mButtonRemove")->click();
    // Removing the picked tile emits selectTexture once.
    QCOMPARE(picks.count(), 1);
    QVERIFY(panel.tiles().isEmpty());
    QVERIFY(panel.libraryChanged());
    // The uuid no longer resolves to a texture in the App.
    QCOMPARE(App::instance()->findTexture(uuid), nullptr);
    // The brush's texture still has its image size after the tile is gone.
    QVERIFY(!brush->imageSize().isEmpty());
}

void TestTextureWidget::loadButtonPicksASingleFile()
{
    TestPanel panel;
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    panel.openAnswer = QStringList{mStill};
    button(panel, "mButtonLoad")->click();
    QCOMPARE(panel.tiles().size(), 1);
    // One chosen file is added and picked, so selectTexture fires once.
    QCOMPARE(panel.currentTile(), panel.tiles().first());
    QCOMPARE(picks.count(), 1);
    // The folder of the chosen file is stored as the folder to start in next time.
    QCOMPARE(QSettings().value("TextureDirectory").toString(), mMedia.absolutePath());
    panel.openAnswer = QStringList{mStill, mOther};
    // Two files, one of them already a tile, add two more tiles: the same file may be added twice,
    // and with two files none is picked.
    button(panel, "mButtonLoad")->click();
    QCOMPARE(panel.tiles().size(), 3);
    QCOMPARE(picks.count(), 1);
    QVERIFY(panel.warnings.isEmpty());

    // A file that does not open is added all the same, and the user is told.
    const QString broken = mMedia.absoluteFilePath("broken.gif");
    QVERIFY(writeFileBytes(broken, QByteArray("GIF89a, but no more")));
    panel.openAnswer = QStringList{mOther, broken};
    button(panel, "mButtonLoad")->click();
    // 3 + 2 = 5 tiles: the broken file is added next to the readable one.
    QCOMPARE(panel.tiles().size(), 5);
    QCOMPARE(panel.warnings.size(), 1);
    // One warning for the one broken file, ending with its path.
    QVERIFY(panel.warnings.first().endsWith("log says why:\n" + broken));
}

void TestTextureWidget::transportButtons()
{
    if (mMovie.isEmpty())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    TestPanel panel;
    auto *movie = static_cast<TextureThumbnail *>(panel.loadTexture(mMovie));
    auto *picture = static_cast<TextureThumbnail *>(panel.loadTexture(mStill));
    // Nothing is loaded: Pause All changes nothing.
    button(panel, "mButtonPauseAll")->click();
    QVERIFY(!movie->hasTexture());
    // Picking the movie loads it playing, so Pause is usable and Play is not.
    panel.thumbSelected(movie);
    QVERIFY(button(panel, "mButtonPause")->isEnabled());
    QVERIFY(!button(panel, "mButtonPlay")->isEnabled());
    button(panel, "mButtonPause")->click();
    QVERIFY(movie->loadedTexture()->isPaused());
    QVERIFY(button(panel, "mButtonPlay")->isEnabled());
    button(panel, "mButtonPlayAll")->click();
    QVERIFY(!movie->loadedTexture()->isPaused());
    QVERIFY(button(panel, "mButtonPlay")->isEnabled());
    // Play All loads nothing: the picture that was never picked stays unloaded.
    QVERIFY(!picture->hasTexture());
}

void TestTextureWidget::convert_data()
{
    // Rows give the item answers, format then speed, and the flags value expected in the written
    // header; the row without a speed answer writes no file.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("flags");
    QTest::newRow("DXT5, SLOW") << QStringList{"DXT5", "SLOW"} << 0x104;
    QTest::newRow("DXT1, FAST") << QStringList{"DXT1", "FAST"} << 0x11;
    QTest::newRow("DXT3, NORMAL") << QStringList{"DXT3", "NORMAL"} << 0xa;
    QTest::newRow("speed cancelled") << QStringList{"DXT1"} << 0;
}

void TestTextureWidget::convert()
{
    QFETCH(QStringList, answers);
    QFETCH(int, flags);
    if (mMovie.isEmpty())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    // The converter is deleted at once; opening one only shows whether the video module can
    // convert.
    if (QScopedPointer<QObject>(VideoLibrary::openConverter(mMovie)).isNull())
        QSKIP("The video module holds no DXT converter.");
    TestPanel panel;
    auto *movie = static_cast<TextureThumbnail *>(panel.loadTexture(mMovie));
    panel.thumbSelected(movie);
    QVERIFY(button(panel, "mButtonConvert")->isEnabled());
    // The target is named after the row's flags, so every row writes its own file.
    const QString target = mMedia.absoluteFilePath(QStringLiteral("converted%1.DXT").arg(flags));
    panel.saveAnswer = target;
    panel.itemAnswers = answers;
    button(panel, "mButtonConvert")->click();
    // The save dialog proposes the video's name with a lower-case .dxt ending, in the video's
    // folder.
    QCOMPARE(panel.suggested, QFileInfo(mMovie).absolutePath() + "/movie.dxt");
    QVERIFY(panel.warnings.isEmpty());
    QCOMPARE(panel.tiles().size(), 1);
    // With the speed unanswered nothing is written and no tile is added.
    if (flags == 0) {
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    // The header's flags: a little-endian 16-bit value at byte 18.
    const QByteArray written = fileBytes(target);
    QVERIFY(written.size() > 24);
    // The two bytes combine low byte first: for the DXT1, FAST row, 0x11 and 0x00 give 0x11.
    QCOMPARE(int(quint8(written.at(18))) | int(quint8(written.at(19))) << 8, flags);
    // A DXT file converts no further.
    auto *converted = static_cast<TextureThumbnail *>(panel.loadTexture(target));
    panel.thumbSelected(converted);
    // The converted file loads as a texture of its own.
    QVERIFY(converted->hasTexture());
    QVERIFY(!button(panel, "mButtonConvert")->isEnabled());
}

void TestTextureWidget::failedConversionIsReported()
{
    TestPanel panel;
    panel.thumbSelected(static_cast<TextureThumbnail *>(panel.loadTexture(mStill)));
    // The target folder does not exist, so writing fails after both questions are answered.
    panel.saveAnswer = mMedia.absoluteFilePath("no such folder/still.dxt");
    panel.itemAnswers = QStringList{"DXT1", "FAST"};
    button(panel, "mButtonConvert")->click();
    QCOMPARE(panel.warnings.size(), 1);
    // One warning, naming the source file.
    QVERIFY(panel.warnings.first().contains("still.png could not be converted"));
}

void TestTextureWidget::libraryRoundTrip()
{
    // Computed before the panels exist, to compare with the first tile read back.
    const QUuid md5 = App::fileHash(mStill);
    QList<TextureEntry> saved;
    {
        TestPanel panel;
        panel.loadTexture(mStill);
        auto *other = static_cast<TextureThumbnail *>(panel.loadTexture(mOther));
        // A volume other than the default must survive the round trip.
        other->setVolume(0.25);
        panel.loadTexture(mGif);
        panel.loadTexture(mDxt);
        if (!mMovie.isEmpty())
            panel.loadTexture(mMovie);
        // A good save returns true, warns of nothing and clears the changed flag.
        QVERIFY(panel.saveTextures());
        QVERIFY(panel.warnings.isEmpty());
        QVERIFY(!panel.libraryChanged());
        // Every stored field of each tile, in tile order, for comparing with what a new panel
        // reads back.
        for (TextureThumbnail *tile : panel.tiles())
            saved << TextureEntry{tile->uuid(),       tile->filePath(), tile->thumbnailImage(),
                                  tile->sourceSize(), tile->md5(),      tile->volume()};
    }
    // The first panel is gone with its scope, so this one holds only what the library file gave
    // it.
    TestPanel panel;
    panel.loadTextures(App::instance()->dataDir(), mMedia);
    const QList<TextureThumbnail *> tiles = panel.tiles();
    QCOMPARE(tiles.size(), saved.size());
    for (int i = 0; i < tiles.size(); ++i) {
        QCOMPARE(tiles.at(i)->uuid(), saved.at(i).uuid);
        QCOMPARE(tiles.at(i)->filePath(), saved.at(i).fileName);
        // Read back from the file's PNG, a picture may come in another format.
        QCOMPARE(tiles.at(i)->thumbnailImage().convertToFormat(saved.at(i).thumbnail.format()),
                 saved.at(i).thumbnail);
        QCOMPARE(tiles.at(i)->sourceSize(), saved.at(i).size);
        QCOMPARE(tiles.at(i)->md5(), saved.at(i).md5);
        QCOMPARE(tiles.at(i)->volume(), saved.at(i).volume);
        // Reading the library loads no texture.
        QVERIFY(!tiles.at(i)->hasTexture());
    }
    QCOMPARE(tiles.first()->md5(), md5);
    // The 80 x 40 picture's thumbnail is 50 x 25: scaled to 50 across, keeping its 2:1 shape.
    QCOMPARE(tiles.first()->thumbnailImage().size(), QSize(50, 25));
    QCOMPARE(tiles.first()->sourceSize(), QSize(80, 40));
    QCOMPARE(tiles.at(1)->volume(), 0.25);
    // The GIF and the DXT file come back as their own kinds, at their own sizes.
    QCOMPARE(tiles.at(2)->sourceSize(), QSize(30, 20));
    QCOMPARE(tiles.at(3)->sourceSize(), QSize(40, 20));
    // Asking for the texture loads the GIF as an animation.
    QVERIFY(tiles.at(2)->texture()->isAnimated());
    // The DXT thumbnail decodes to the green it was filled with.
    QCOMPARE(QColor(tiles.at(3)->thumbnailImage().pixel(10, 10)), QColor(Qt::green));
}

void TestTextureWidget::goldenLibraryFile()
{
    // Written by hand: plain text values for the uuid and hash, a size in its
    // tagged form, no picture and no volume.
    const QUuid uuid("{0b5f6c1e-2d3a-4b7c-8e9f-a1b2c3d4e5f6}");
    const QUuid md5("{11111111-2222-3333-4444-555555555555}");
    const QByteArray text = "[textures]\n1\\filename=" + mStill.toUtf8() + "\n1\\md5=" + md5.toString().toLatin1()
        + "\n1\\size=@Size(80 40)\n1\\uuid=" + uuid.toString().toLatin1() + "\nsize=1\n";
    QVERIFY(writeFileBytes(dataPath("textures.ini"), text));
    {
        TestPanel panel;
        panel.loadTextures(App::instance()->dataDir(), mMedia);
        QCOMPARE(panel.tiles().size(), 1);
        TextureThumbnail *tile = panel.tiles().first();
        QCOMPARE(tile->uuid(), uuid);
        QCOMPARE(tile->objectName(), uuid.toString());
        QCOMPARE(tile->filePath(), mStill);
        QCOMPARE(tile->sourceSize(), QSize(80, 40));
        QCOMPARE(tile->md5(), md5);
        // A missing volume reads as 1.0 and a missing picture as a null image.
        QCOMPARE(tile->volume(), 1.0);
        QVERIFY(tile->thumbnailImage().isNull());
        // Loading registers the tile with the App under its uuid.
        QCOMPARE(App::instance()->findTexture(uuid), static_cast<InterfaceTexture *>(tile));
        panel.saveTextures();
    }
    const QByteArray written = fileBytes(dataPath("textures.ini"));
    // Lines the save must write, among them the volume line the hand-written file lacked.
    for (const QByteArray &line : {QByteArray("[textures]"), "1\\filename=" + mStill.toUtf8(),
                                   QByteArray("1\\size=@Size(80 40)"), QByteArray("1\\volume=1"), QByteArray("size=1")})
        QVERIFY2(written.contains(line + '\n'), line.constData());
}

void TestTextureWidget::legacyLibraryReadOnce_data()
{
    // With the header the file starts with a magic value and version 101 and ends with a stored
    // hash; without it the file is read as version 100 and holds no hash.
    QTest::addColumn<bool>("header");
    QTest::newRow("version 101 with header") << true;
    QTest::newRow("no header, version 100") << false;
}

void TestTextureWidget::legacyLibraryReadOnce()
{
    QFETCH(bool, header);
    const QUuid uuid = QUuid::createUuid();
    const QUuid storedMd5("{11111111-2222-3333-4444-555555555555}");
    QImage picture(50, 25, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ByteWriter bytes;
    if (header)
        bytes.u32(0x54455846).u32(101);
    entryFields(bytes, uuid, mStill, picture, QSize(80, 40));
    if (header)
        bytes.append(storedMd5.toRfc4122());
    // The old file holds this single entry with no count in front of it.
    QVERIFY(writeFileBytes(dataPath("textures.dat"), bytes.bytes()));
    {
        TestPanel panel;
        panel.loadTextures(App::instance()->dataDir(), mMedia);
        QCOMPARE(panel.tiles().size(), 1);
        TextureThumbnail *tile = panel.tiles().first();
        QCOMPARE(tile->uuid(), uuid);
        QCOMPARE(tile->sourceSize(), QSize(80, 40));
        QCOMPARE(tile->thumbnailImage().size(), QSize(50, 25));
        // Without a stored hash the panel hashes the file itself.
        QCOMPARE(tile->md5(), header ? storedMd5 : App::fileHash(mStill));
        // Reading the old format marks the library changed, so the save below writes textures.ini.
        QVERIFY(panel.libraryChanged());
        panel.saveTextures();
    }
    QVERIFY(QFileInfo::exists(dataPath("textures.ini")));
    // The library now comes from "textures.ini" alone.
    QVERIFY(writeFileBytes(dataPath("textures.dat"), QByteArray()));
    TestPanel panel;
    panel.loadTextures(App::instance()->dataDir(), mMedia);
    QCOMPARE(panel.tiles().size(), 1);
    QCOMPARE(panel.tiles().first()->uuid(), uuid);
}

void TestTextureWidget::firstStartScansFolder()
{
    QTemporaryDir scan;
    const QString b = scan.filePath("b.png");
    const QString a = scan.filePath("A.png");
    QVERIFY(QFile::copy(mStill, b));
    QVERIFY(QFile::copy(mOther, a));
    // The subfolder yields no tile.
    QVERIFY(QDir(scan.path()).mkdir("folder"));
    {
        TestPanel panel;
        panel.loadTextures(App::instance()->dataDir(), QDir(scan.path()));
        // With no library file the panel scans the given folder, adds its two pictures with A.png
        // first, and marks the library changed.
        QCOMPARE(panel.tiles().size(), 2);
        QCOMPARE(panel.tiles().at(0)->filePath(), a);
        QCOMPARE(panel.tiles().at(1)->filePath(), b);
        QVERIFY(panel.libraryChanged());
        panel.saveTextures();
    }
    // Read back with the App's settings format to check the order that was saved.
    QSettings library(dataPath("textures.ini"), SettingsFormat::format());
    QCOMPARE(library.beginReadArray("textures"), 2);
    library.setArrayIndex(0);
    QCOMPARE(library.value("filename").toString(), a);
    library.setArrayIndex(1);
    QCOMPARE(library.value("filename").toString(), b);
}

void TestTextureWidget::missingFileKept()
{
    const QUuid uuid = QUuid::createUuid();
    const QUuid md5 = QUuid::createUuid();
    const QString gone = mMedia.absoluteFilePath("unmounted/gone.mp4");
    QImage picture(50, 30, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    writeLibrary([&](QSettings &library) {
        library.beginWriteArray("textures");
        library.setArrayIndex(0);
        // A full entry for a file that does not exist, then an entry holding only a file name.
        TextureRecord::writeElement(library, TextureEntry{uuid, gone, picture, QSize(640, 384), md5, 0.5});
        library.setArrayIndex(1);
        library.setValue("filename", mStill);
        library.endArray();
    });
    {
        TestPanel panel;
        panel.loadTextures(App::instance()->dataDir(), mMedia);
        QCOMPARE(panel.tiles().size(), 2);
        TextureThumbnail *tile = panel.tiles().first();
        // The entry stays as a tile marked missing, its tooltip naming the file.
        QVERIFY(tile->isMissing());
        QVERIFY(tile->toolTip().contains("gone.mp4"));
        panel.thumbSelected(tile);
        // Picking a missing tile loads no texture.
        QVERIFY(tile->texture().isNull());
        panel.clearSelected();
        panel.saveTextures();
    }
    QSettings library(dataPath("textures.ini"), SettingsFormat::format());
    // Both entries are written back, the missing one with every field as it was read.
    QCOMPARE(library.beginReadArray("textures"), 2);
    library.setArrayIndex(0);
    const TextureEntry kept = TextureRecord::readElement(library);
    QCOMPARE(kept.uuid, uuid);
    QCOMPARE(kept.fileName, gone);
    QCOMPARE(kept.thumbnail, picture);
    QCOMPARE(kept.size, QSize(640, 384));
    QCOMPARE(kept.md5, md5);
    QCOMPARE(kept.volume, 0.5);
}

void TestTextureWidget::unreadableLibraryUntouched_data()
{
    // Rows make the library unreadable in two ways: a file without read permission, or a folder in
    // its place.
    QTest::addColumn<bool>("folder");
    QTest::newRow("file without read permission") << false;
    QTest::newRow("folder in the file's place") << true;
}

void TestTextureWidget::unreadableLibraryUntouched()
{
    QFETCH(bool, folder);
    const QByteArray text = "[textures]\n1\\filename=" + mStill.toUtf8() + "\nsize=1\n";
    QFile file(dataPath("textures.ini"));
    if (folder) {
        QVERIFY(App::instance()->dataDir().mkdir("textures.ini"));
    } else {
        // The superuser reads regardless of permission bits, so this row cannot be set up then.
        if (::geteuid() == 0)
            QSKIP("Running as root: a file without read permission can still be read.");
        QVERIFY(writeFileBytes(dataPath("textures.ini"), text));
        // Write permission alone leaves the owner unable to read the file.
        QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
    }
    TestPanel panel;
    panel.loadTextures(App::instance()->dataDir(), mMedia);
    // One warning and no tiles.
    QCOMPARE(panel.warnings.size(), 1);
    QVERIFY(panel.tiles().isEmpty());
    panel.loadTexture(mOther);
    // Saving fails over a library that could not be read, and the changed flag stays set.
    QVERIFY(!panel.saveTextures());
    QVERIFY(panel.libraryChanged());
    if (folder) {
        QVERIFY(QFileInfo(dataPath("textures.ini")).isDir());
        QVERIFY(App::instance()->dataDir().rmdir("textures.ini"));
    } else {
        // Permission is restored before reading: the file still holds its original text.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(fileBytes(dataPath("textures.ini")), text);
    }
}

void TestTextureWidget::failedSaveKeepsChanged()
{
    // A folder in the library file's place cannot be written.
    QVERIFY(App::instance()->dataDir().mkdir("textures.ini"));
    TestPanel panel;
    panel.loadTexture(mStill);
    // Fails while the folder stands in the file's place.
    QVERIFY(!panel.saveTextures());
    QVERIFY(App::instance()->dataDir().rmdir("textures.ini"));
    QVERIFY(panel.libraryChanged());
    // The same panel saves once the folder is removed, and only then does the flag clear.
    QVERIFY(panel.saveTextures());
    QVERIFY(!panel.libraryChanged());
}

void TestTextureWidget::damagedThumbnailLeftOut()
{
    // A picture whose header claims 5000 x 5000 pixels is never decoded.
    QImage big(60, 60, QImage::Format_RGB32);
    // 60 x 60 is more than the 50 x 50 a thumbnail may be, so reading the entry warns twice and
    // drops the picture while keeping the tile.
    big.fill(Qt::black);
    writeLibrary([&](QSettings &library) {
        library.beginWriteArray("textures");
        library.setArrayIndex(0);
        TextureRecord::writeElement(library, TextureEntry{QUuid::createUuid(), mStill, big, QSize(80, 40), {}, 1.0});
        library.endArray();
    });
    TestPanel panel;
    // Each of the two warnings must appear, or QTest fails the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no PNG picture of at most 50 x 50"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is left out"));
    panel.loadTextures(App::instance()->dataDir(), mMedia);
    QCOMPARE(panel.tiles().size(), 1);
    QVERIFY(panel.tiles().first()->thumbnailImage().isNull());
    QCOMPARE(panel.tiles().first()->sourceSize(), QSize(80, 40));
}

void TestTextureWidget::pictureStoresTexturesInUse()
{
    TestPanel panel;
    auto *used = static_cast<TextureThumbnail *>(panel.loadTexture(mStill));
    auto *unused = static_cast<TextureThumbnail *>(panel.loadTexture(mOther));
    // still.png a second time, as a tile of its own.
    auto *removed = static_cast<TextureThumbnail *>(panel.loadTexture(mStill));
    const QUuid removedUuid = removed->uuid();
    // Held here, this loads used's texture without picking it.
    const QSharedPointer<Texture> brush = used->texture();
    panel.thumbSelected(removed);
    const QSharedPointer<Texture> otherBrush = removed->texture();
    // removed is picked, then removed while otherBrush still holds its texture.
    panel.findChild<QAbstractButton *>("mButtonRemove")->click();
    panel.thumbSelected(unused);

    const QString path = mMedia.absoluteFilePath("picture.ini");
    {
        QSettings picture(path, QSettings::IniFormat);
        panel.pictureSave(&picture);
    }
    // After pictureSave nothing is picked, and unused no longer holds a texture.
    QVERIFY(!unused->hasTexture());
    QCOMPARE(panel.currentTile(), nullptr);
    QSettings picture(path, SettingsFormat::format());
    picture.beginGroup("textures");
    // Two entries: the textures still held by brushes, the removed tile's among them; unused, held
    // by nothing, is not stored.
    QCOMPARE(picture.beginReadArray("entries"), 2);
    picture.setArrayIndex(0);
    QCOMPARE(TextureRecord::readElement(picture).uuid, used->uuid());
    picture.setArrayIndex(1);
    QCOMPARE(TextureRecord::readElement(picture).uuid, removedUuid);
}

void TestTextureWidget::pictureEntryOfMovedFile()
{
    TestPanel panel;
    auto *known = static_cast<TextureThumbnail *>(panel.loadTexture(mStill));
    panel.thumbSelected(known);
    panel.clearSelected();
    const QUuid pictureUuid = QUuid::createUuid();
    const QString path = mMedia.absoluteFilePath("moved.ini");
    {
        QSettings picture(path, QSettings::IniFormat);
        picture.beginGroup("textures");
        picture.beginWriteArray("entries");
        picture.setArrayIndex(0);
        TextureRecord::writeElement(
            picture, TextureEntry{pictureUuid, "/elsewhere/renamed.png", QImage(), QSize(80, 40), known->md5(), 0.75});
        picture.endArray();
        picture.endGroup();
    }
    QSettings picture(path, SettingsFormat::format());
    // With 1 as the second argument the entry adds no tile; with 0 it adds one.
    panel.pictureLoad(&picture, 1);
    QCOMPARE(panel.tiles().size(), 1);
    panel.pictureLoad(&picture, 0);
    QCOMPARE(panel.tiles().size(), 2);
    TextureThumbnail *added = panel.tiles().last();
    QCOMPARE(added->uuid(), pictureUuid);
    // The hash match points the new tile at still.png, the known file with that hash, while it
    // keeps the entry's uuid and volume.
    QCOMPARE(added->filePath(), mStill);
    QCOMPARE(added->volume(), 0.75);
    QCOMPARE(App::instance()->findTexture(pictureUuid), static_cast<InterfaceTexture *>(added));
}

void TestTextureWidget::pictureEntryOfKnownTile()
{
    TestPanel panel;
    auto *known = static_cast<TextureThumbnail *>(panel.loadTexture(mStill));
    known->setVolume(0.5);
    const QString path = mMedia.absoluteFilePath("known.ini");
    {
        QSettings picture(path, QSettings::IniFormat);
        picture.beginGroup("textures");
        picture.beginWriteArray("entries");
        picture.setArrayIndex(0);
        // The first entry reuses the known tile's uuid with every other field different; the
        // second names a file that does not exist.
        TextureRecord::writeElement(picture, TextureEntry{known->uuid(), mOther, QImage(), QSize(1, 1), QUuid(), 0.1});
        picture.setArrayIndex(1);
        TextureRecord::writeElement(
            picture, TextureEntry{QUuid::createUuid(), "/nowhere/none.png", QImage(), QSize(1, 1), QUuid(), 0.1});
        picture.endArray();
        picture.endGroup();
    }
    QSettings picture(path, SettingsFormat::format());
    panel.pictureLoad(&picture, 0);
    // The known tile is kept as it was, path and volume unchanged, and the second entry adds
    // nothing.
    QCOMPARE(panel.tiles(), QList<TextureThumbnail *>{known});
    QCOMPARE(known->filePath(), mStill);
    QCOMPARE(known->volume(), 0.5);
}

void TestTextureWidget::pictureStreamRecord()
{
    TestPanel panel;
    QByteArray empty;
    {
        QDataStream out(&empty, QIODevice::WriteOnly);
        panel.pictureSave(&out);
    }
    // With no texture in use the stream record is empty.
    QVERIFY(empty.isEmpty());

    const QUuid uuid = QUuid::createUuid();
    QImage picture(50, 25, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ByteWriter writer;
    // An old record: version 100, a count of 1 and one entry with no hash.
    const QByteArray record = entryFields(writer.u32(100).u32(1), uuid, mStill, picture, QSize(80, 40)).bytes();
    QDataStream in(record);
    // Qt_4_0 fixes the stream format, so the QImage inside reads back as it was written.
    in.setVersion(QDataStream::Qt_4_0);
    panel.pictureLoad(&in);
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(panel.tiles().size(), 1);
    TextureThumbnail *tile = panel.tiles().first();
    QCOMPARE(tile->uuid(), uuid);
    // Version 100 stores no hash, so it is computed from the file; the volume defaults to 1.0.
    QCOMPARE(tile->md5(), App::fileHash(mStill));
    QCOMPARE(tile->volume(), 1.0);

    // Held so that the tile's texture is in use and pictureSave writes its entry.
    const QSharedPointer<Texture> brush = tile->texture();
    QByteArray written;
    {
        QDataStream out(&written, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_0);
        panel.pictureSave(&out);
    }
    ByteWriter expected;
    // Saving writes the current form: magic value, version 101, count, the entry and then the
    // hash.
    entryFields(expected.u32(0x54455846).u32(101).u32(1), uuid, mStill, picture, QSize(80, 40))
        .append(App::fileHash(mStill).toRfc4122());
    QCOMPARE(written, expected.bytes());
}

void TestTextureWidget::pictureStreamCountBounded()
{
    TestPanel panel;
    // 101 as the first word, then a count of 2147483647 with no entry following.
    const QByteArray record = ByteWriter().u32(101).u32(0x7fffffff).bytes();
    QDataStream in(record);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Damaged record: texture entries count"));
    panel.pictureLoad(&in);
    // The count is refused before any entry is read: the stream is marked corrupt and no tile is
    // added.
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    QVERIFY(panel.tiles().isEmpty());
}

void TestTextureWidget::presetRecord()
{
    TestPanel panel;
    auto *tile = static_cast<TextureThumbnail *>(panel.loadTexture(mStill));
    // With nothing picked the record is the header followed by 16 zero bytes.
    QCOMPARE(savedRecord(panel), ByteWriter().u32(0x54455846).u32(101).append(QByteArray(16, '\0')).bytes());
    panel.thumbSelected(tile);
    const QByteArray record = savedRecord(panel);
    ByteWriter expected;
    // With a tile picked: the header, the tile's entry, then its hash.
    entryFields(expected.u32(0x54455846).u32(101), tile->uuid(), mStill, tile->thumbnailImage(), QSize(80, 40))
        .append(tile->md5().toRfc4122());
    QCOMPARE(record, expected.bytes());

    // A known tile is picked again; an unknown one is added and picked.
    panel.clearSelected();
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    // The panel that knows the uuid picks that tile again, emitting once and drawing it with a
    // Panel frame.
    loadRecord(panel, record);
    QCOMPARE(panel.currentTile(), tile);
    QCOMPARE(tile->frameShape(), QFrame::Panel);
    QCOMPARE(picks.count(), 1);

    TestPanel other;
    // A panel without the tile adds one from the record, picks it and marks its library changed.
    loadRecord(other, record);
    QCOMPARE(other.tiles().size(), 1);
    QCOMPARE(other.currentTile(), other.tiles().first());
    QVERIFY(other.libraryChanged());
}

void TestTextureWidget::presetWithNullUuidClears()
{
    TestPanel panel;
    auto *tile = static_cast<TextureThumbnail *>(panel.loadTexture(mStill));
    const QByteArray none = ByteWriter().u32(0x54455846).u32(101).append(QByteArray(16, '\0')).bytes();
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    // With nothing picked, loading the zero-byte record emits nothing.
    loadRecord(panel, none);
    QCOMPARE(picks.count(), 0);
    panel.thumbSelected(tile);
    loadRecord(panel, none);
    // Two emissions: the pick, then the record clearing it with a null texture.
    QCOMPARE(picks.count(), 2);
    QCOMPARE(picks.last().first().value<InterfaceTexture *>(), nullptr);
    QCOMPARE(panel.currentTile(), nullptr);
}

QUENWICK_TEST_MAIN(TestTextureWidget)
#include "tst_texturewidget.moc"
