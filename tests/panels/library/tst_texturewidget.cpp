/*
 * Tests the texture library panel through TestPanel, a subclass that answers the panel's open,
 * save and item dialogs from its fields and keeps each warning text instead of showing a box.
 * initTestCase makes the stills, GIF, DXT file and, when ffmpeg is there, the films once into a
 * temporary folder that lasts the whole run. init and cleanup remove both library files from the
 * application's data folder, so every test starts with no library. The tests drive the panel
 * through its buttons and calls, then wait for work done off the GUI thread (file looks, openings,
 * conversions) with helpers such as opened, pick, located and waitUntil before they check tiles,
 * signals, files on disk and boxes. Groups cover picking and freeing textures, failures told in
 * tiles and boxes, DXT conversion, the INI and legacy binary library files, and texture records in
 * pictures and presets.
 */
#include "bytewriter.h"
#include "filebytes.h"
#include "globaltime.h"
#include "media/claimedsize.h"
#include "media/dxtbytes.h"
#include "media/gifbytes.h"
#include "media/testmedia.h"
#include "media/texturetiles.h"
#include "openwatch.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "pipefile.h"
#include "presetrecord.h"
#include "standardoutput.h"
#include "testenvironment.h"
#include "warninglog.h"

#include "app/app.h"
#include "app/files/fileservice.h"
#include "app/files/settingsformat.h"
#include "app/log/warningcollector.h"
#include "app/pooltask.h"
#include "interfaces/interfaceplayhead.h"
#include "textures/dxt/dxtcompressor.h"
#include "textures/texture.h"
#include "textures/textureloader.h"
#include "textures/videolibrary.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <thread>

#include <unistd.h>

// Lets QSignalSpy keep the selectTexture argument in a QVariant, read back with
// value<InterfaceTexture *>(); initTestCase also registers the type at run time.
Q_DECLARE_METATYPE(InterfaceTexture *)

namespace {

// The panel with its dialogs answered by the test and its warnings kept.
class TestPanel : public TextureWidget
{
public:
    // Returned as it stands each time the panel asks for files to open.
    QStringList openAnswer;
    // Returned by every save dialog; left empty, as in convertDialogOpensAfterTheLook, Convert
    // gets an empty name back.
    QString saveAnswer;
    // The last folder and name the panel offered the save dialog, which the Convert tests compare
    // with the film's folder or the home folder.
    QString suggested;
    // Answers for the item dialogs, taken one per question in order; once the list is used up,
    // every further question gets an empty string.
    QStringList itemAnswers;
    // Each text the panel would have shown in a box, in the order it was told.
    QStringList warnings;
    // Counts of dialogs asked: clickLoad and clickConvert wait for them to grow, because the panel
    // asks only once its look at the folders has ended.
    int opensAsked = 0;
    int savesAsked = 0;
    // How long the save dialog stays open, its events running, as a user reading it.
    int saveOpenMs = 0;

protected:
    // The suggestion is ignored; the answer is the same list however often the dialog is asked.
    QStringList askOpenFileNames(const QString &) override
    {
        ++opensAsked;
        return openAnswer;
    }
    // Keeps the suggestion before counting, so a test that sees the count grow also finds the
    // suggestion set.
    QString askSaveFileName(const QString &suggestion) override
    {
        suggested = suggestion;
        ++savesAsked;
        // A positive saveOpenMs spins a local event loop, so the panel's timers and finished looks
        // run while the dialog would be up, as they do under a real modal dialog.
        if (saveOpenMs > 0) {
            QEventLoop open;
            QTimer::singleShot(saveOpenMs, &open, &QEventLoop::quit);
            open.exec();
        }
        return saveAnswer;
    }
    // An answer that is not among the offered items comes back empty, so the "speed cancelled"
    // row, with one answer for two questions, ends the second question with an empty answer.
    QString askItem(const QString &, const QString &, const QStringList &items) override
    {
        // takeFirst consumes the answer, so each question gets the next one.
        const QString answer = itemAnswers.isEmpty() ? QString() : itemAnswers.takeFirst();
        return items.contains(answer) ? answer : QString();
    }
    // Kept rather than shown, so the tests can compare the box's exact wording and never block on
    // a box.
    void warn(const QString &text) override { warnings << text; }
};

// Looks the child up by its object name, such as mButtonLoad or mButtonConvert.
QAbstractButton *button(const TextureWidget &panel, const char *name)
{
    return panel.findChild<QAbstractButton *>(QLatin1String(name));
}

// Load..., once the folders were looked at and the dialog answered.
void clickLoad(TestPanel &panel)
{
    // The count before the click: waiting for a larger count, not for a nonzero one, lets the
    // helper be used several times on one panel.
    const int asked = panel.opensAsked;
    button(panel, "mButtonLoad")->click();
    // A failed QVERIFY here records the failure but returns only from this helper.
    QVERIFY(waitUntil([&panel, asked]() { return panel.opensAsked > asked; }));
}

// Convert..., once the film's folder was looked at and the save dialog answered.
void clickConvert(TestPanel &panel)
{
    // As in clickLoad, measured against the count before this click.
    const int asked = panel.savesAsked;
    button(panel, "mButtonConvert")->click();
    QVERIFY(waitUntil([&panel, asked]() { return panel.savesAsked > asked; }));
}

QSlider *volumeSlider(const TextureWidget &panel)
{
    // Its value is the picked tile's volume in thousandths: pickSetsVolumeSlider expects 333 for a
    // stored 0.3333.
    return panel.findChild<QSlider *>(QStringLiteral("mVolume"));
}

// A PNG as QDataStream writes a QImage: marker 1, then the PNG file.
QByteArray streamedImage(const QImage &image)
{
    // The stream writes into the byte array; its version is the library's default, which the
    // panel's readers accept for this field.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << image;
    return bytes;
}

// A stream entry without its hash: uuid, file name, picture, size.
ByteWriter &entryFields(ByteWriter &writer, const QUuid &uuid, const QString &file, const QImage &picture,
                        const QSize &size)
{
    // Fields in the order the panel reads them: the uuid's 16 bytes in RFC 4122 order, the file
    // name, the streamed picture, then width and height as 32-bit values. The legacy library file,
    // picture streams and preset records all begin an entry this way; a caller appends the hash
    // where its form has one.
    return writer.append(uuid.toRfc4122())
        .string(file)
        .append(streamedImage(picture))
        .u32(quint32(size.width()))
        .u32(quint32(size.height()));
}

QString dataPath(const char *name)
{
    // The application's data folder, where textures.ini and textures.dat live.
    return App::instance()->dataDir().absoluteFilePath(QLatin1String(name));
}

// Writes the library file as QSettings writes INI files. Written under a
// name of its own first: QSettings keeps what it wrote of a file by name,
// and the panel must read the file itself.
void writeLibrary(const std::function<void(QSettings &)> &write)
{
    // Grows over the run, so every draft has a name QSettings has not seen: the third call writes
    // draft3.ini.
    static int count = 0;
    const QString draft = App::instance()->dataDir().absoluteFilePath(QStringLiteral("draft%1.ini").arg(++count));
    {
        // The inner scope ends the QSettings object, which writes the draft to disk before its
        // bytes are copied.
        QSettings settings(draft, QSettings::IniFormat);
        write(settings);
    }
    // The bytes go into textures.ini whole, so the panel reads a file it never wrote through
    // QSettings, as at a new start.
    QVERIFY(writeFileBytes(dataPath("textures.ini"), fileBytes(draft)));
    // The draft is gone once copied, so the data folder holds only the library files.
    QFile::remove(draft);
}

// The file holds the bytes; null bytes: the file is not there.
bool placeFile(const QString &path, const QByteArray &bytes)
{
    // Removed first: a null array then leaves no file, and other bytes are written to a new file.
    QFile::remove(path);
    // Null and empty differ: QByteArray() leaves the file absent, while an empty but not null
    // array writes an empty file.
    return bytes.isNull() || writeFileBytes(path, bytes);
}

void removeLibraryFiles()
{
    // Both forms are removed, the INI file and the legacy binary file, so no test reads what
    // another wrote.
    QFile::remove(dataPath("textures.ini"));
    QFile::remove(dataPath("textures.dat"));
}

} // namespace

// Runs the panel tests against the media files made in initTestCase; each slot builds its own
// panel.
class TestTextureWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Before and after each test, so a library left by a failing test does not reach the next one.
    void init() { removeLibraryFiles(); }
    void cleanup() { removeLibraryFiles(); }

    void pickSetsVolumeSlider();
    void clearEmitsOnce();
    void pickingAnotherTileFreesTheFirst();
    void pickTakesTheTextureTheAddingOpened();
    void unplayableFileStaysInLibrary_data();
    void unplayableFileStaysInLibrary();
    void loadFailureToldInTheUsersWords_data();
    void loadFailureToldInTheUsersWords();
    void damagedVideoPlaysWhatItHolds_data();
    void damagedVideoPlaysWhatItHolds();
    void failedTileNameLosesItsMiddle_data();
    void failedTileNameLosesItsMiddle();
    void failedTileShowsItsNameAfterRestart();
    void pipeNamedLikeMediaRefusedAtOnce_data();
    void pipeNamedLikeMediaRefusedAtOnce();
    void fileReadIsTheOneChecked_data();
    void fileReadIsTheOneChecked();
    void hugeStillRefusedInBudgetWordsOnce_data();
    void hugeStillRefusedInBudgetWordsOnce();
    void failedTileOpensOnceItsFileChanged_data();
    void failedTileOpensOnceItsFileChanged();
    void removeKeepsBrushTexture();
    void loadButtonPicksASingleFile();
    void loadingKeepsTheInterfaceTicking();
    void transportButtons();
    void convert_data();
    void convert();
    void failedConversionIsReported();
    void convertDialogOpensAfterTheLook_data();
    void convertDialogOpensAfterTheLook();
    void draftOfCutConversionRemoved();
    void convertReadsOnlyPlainFiles_data();
    void convertReadsOnlyPlainFiles();
    void cancelEndsAtOnceKeepingPicturesWritten();
    void keysTypedDoNotCancelConversion_data();
    void keysTypedDoNotCancelConversion();

    void libraryRoundTrip();
    void saveDoesNotWaitForFilesOpening();
    void goldenLibraryFile();
    void legacyLibraryReadOnce_data();
    void legacyLibraryReadOnce();
    void firstStartScansFolder();
    void missingFileKept_data();
    void missingFileKept();
    void unreadableLibraryUntouched_data();
    void unreadableLibraryUntouched();
    void failedSaveKeepsChanged();
    void damagedThumbnailLeftOut();

    void pictureStoresTexturesInUse();
    void pictureEntryOfMovedFile();
    void pictureEntryOfKnownTile();
    void pictureFilesNotFoundToldInOneBox();
    void pictureEntryJoinsOnceFound();
    void pictureStreamRecord();
    void pictureStreamCountBounded();
    void presetRecord();
    void presetWithNullUuidClears();
    void pickAfterPresetLoadWins();

private:
    // A path in the media folder; the file need not exist, as for the films made later.
    QString still(const char *name) const { return mMedia.absoluteFilePath(QLatin1String(name)); }
    // A picture file whose "textures" group holds the entries.
    QString pictureOf(const char *name, const QList<TextureEntry> &entries) const;

    // Holds every media file for the whole run and is removed when the test object goes.
    QTemporaryDir mFolder;
    QDir mMedia;
    // Empty when ffmpeg is not available: tests that need a film skip, and data functions leave
    // out the rows that need one.
    QString mMovie;
    // Four seconds, a key picture every half second, its index at the start;
    // the same with sound.
    QString mLongMovie;
    QString mSoundMovie;
    // A single picture of a film, used where a JPEG is needed.
    QString mPhoto;
    QString mStill;
    QString mOther;
    // A two-picture GIF with an upper-case ending.
    QString mGif;
    // A DXT file with a mixed-case ending, opened as the DXT kind.
    QString mDxt;
};

void TestTextureWidget::initTestCase()
{
    // The loader's collectors install their message handler once, before
    // any WarningLog, which puts back the handler it found when it goes.
    {
        // Built and dropped at once: only its installing of the handler matters here.
        const WarningCollector first;
    }
    // The run-time registration QSignalSpy needs to keep InterfaceTexture pointers.
    qRegisterMetaType<InterfaceTexture *>();
    QVERIFY(mFolder.isValid());
    mMedia = QDir(mFolder.path());
    mStill = still("still.png");
    mOther = still("other.png");
    // 80 x 40: the size several tests expect as a tile's source size, and which gives a 50 x 25
    // thumbnail.
    QImage picture(80, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(mStill));
    // The same picture in another colour, so the two files have different contents and hashes.
    picture.fill(Qt::blue);
    QVERIFY(picture.save(mOther));
    // Upper-case endings: the kind is chosen without regard to case.
    mGif = still("two.GIF");
    // A 30 x 20 GIF of one red and one blue picture; libraryRoundTrip expects it back as an
    // animated texture of that size.
    QVERIFY(
        writeFileBytes(mGif, gifBytes(solidFramesGif(QSize(30, 20), {qRgb(255, 0, 0), qRgb(0, 0, 255)}, {10, 10}))));
    mDxt = still("green.Dxt");
    // A green 40 x 20 DXT file; libraryRoundTrip checks its size and its green thumbnail.
    QVERIFY(writeFileBytes(
        mDxt,
        dxtFileBytes(QSize(40, 20), 25, 0x01, 1 /* libsquish's kDxt1 */, {QColor(Qt::green), QColor(Qt::green)})));
    // When ffmpeg is missing, every film path stays empty.
    if (TestMedia::available()) {
        // Static, so the object outlives initTestCase and the later tests that use its files.
        static TestMedia media;
        // One second at ten pictures a second: ten pictures of 64 x 48.
        mMovie = media.make(
            "movie.mp4", {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
        QVERIFY(!mMovie.isEmpty());
        // Four seconds at ten a second, forty pictures; -g 5 puts a key picture every fifth
        // picture, half a second apart.
        mLongMovie = media.make("long.mp4",
                                {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=4", "-c:v", "libx264", "-pix_fmt",
                                 "yuv420p", "-g", "5", "-movflags", "+faststart"});
        QVERIFY(!mLongMovie.isEmpty());
        // The same pictures with a four-second sine tone encoded as AAC, so the damaged-film test
        // can cut a film whose packets mix picture and sound.
        mSoundMovie =
            media.make("sound.mp4",
                       {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=4", "-f", "lavfi", "-i", "sine=d=4", "-c:v",
                        "libx264", "-pix_fmt", "yuv420p", "-g", "5", "-c:a", "aac", "-movflags", "+faststart"});
        QVERIFY(!mSoundMovie.isEmpty());
        // One 64 x 48 picture saved as JPEG; loadFailureToldInTheUsersWords cuts it to 100 bytes.
        mPhoto = media.make("photo.jpg", {"-f", "lavfi", "-i", "testsrc2=s=64x48", "-frames:v", "1"});
        QVERIFY(!mPhoto.isEmpty());
    }
}

void TestTextureWidget::pickSetsVolumeSlider()
{
    // The volume is written with more digits than the slider shows, so the pick has to round it.
    writeLibrary([this](QSettings &library) {
        library.beginWriteArray("textures");
        library.setArrayIndex(0);
        library.setValue("uuid", QUuid::createUuid());
        library.setValue("filename", mStill);
        library.setValue("volume", 0.3333);
        library.endArray();
    });
    TestPanel panel;
    // The second argument is the folder scanned when there is no library; here the library exists,
    // so only its entry is read.
    panel.loadTextures(App::instance()->dataDir(), mMedia);
    QCOMPARE(panel.tiles().size(), 1);
    // Saved at once, so that the change found below comes from the pick alone.
    panel.saveTextures();
    QVERIFY(!panel.libraryChanged());
    TextureThumbnail *tile = panel.tiles().first();
    pick(panel, tile);
    // 0.3333 becomes 333 on the slider, and the tile takes 0.333 from it, which is why the library
    // counts as changed after the pick.
    QCOMPARE(volumeSlider(panel)->value(), 333);
    QVERIFY(volumeSlider(panel)->isEnabled());
    QCOMPARE(tile->volume(), 0.333);
    QVERIFY(panel.libraryChanged());
}

void TestTextureWidget::clearEmitsOnce()
{
    TestPanel panel;
    auto *tile = opened(panel.loadTexture(mStill));
    // The spy starts after the adding, so only the picks and Clear are counted.
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    pick(panel, tile);
    QCOMPARE(picks.count(), 1);
    QVERIFY(button(panel, "mButtonConvert")->isEnabled());
    button(panel, "mButtonClear")->click();
    // Clear sends one selectTexture, with a null texture.
    QCOMPARE(picks.count(), 2);
    QCOMPARE(picks.last().first().value<InterfaceTexture *>(), nullptr);
    QVERIFY(!button(panel, "mButtonClear")->isEnabled());
    QVERIFY(!button(panel, "mButtonRemove")->isEnabled());
    QVERIFY(!volumeSlider(panel)->isEnabled());
    // Convert keeps its state after Clear; only the buttons tied to a pick are disabled.
    QVERIFY(button(panel, "mButtonConvert")->isEnabled());
    // A second Clear with nothing picked sends nothing more.
    button(panel, "mButtonClear")->click();
    QCOMPARE(picks.count(), 2);
    // Once cleared, the tile holds no texture of its own.
    QVERIFY(!tile->hasTexture());
}

void TestTextureWidget::pickingAnotherTileFreesTheFirst()
{
    TestPanel panel;
    auto *first = opened(panel.loadTexture(mStill));
    auto *second = opened(panel.loadTexture(mOther));
    // Adding the second file took away the texture the first adding kept, as
    // pickTakesTheTextureTheAddingOpened shows.
    QVERIFY(!first->hasTexture());
    pick(panel, first);
    QVERIFY(first->hasTexture());
    pick(panel, second);
    QVERIFY(!first->hasTexture());
    QVERIFY(second->hasTexture());

    // A brush holding the first texture keeps it alive.
    pick(panel, first);
    // A strong reference held by the test stands for a brush.
    const QSharedPointer<Texture> brush = first->texture();
    pick(panel, second);
    QVERIFY(first->hasTexture());
    // The tile still reaches the texture the brush holds, the same object, named by the tile's
    // uuid.
    QCOMPARE(first->loadedTexture(), brush);
    QCOMPARE(brush->objectName(), first->uuid().toString());
}

void TestTextureWidget::pickTakesTheTextureTheAddingOpened()
{
    TestPanel panel;
    auto *first = opened(panel.loadTexture(mStill));
    // A weak pointer, so the test itself does not keep the texture alive.
    const QWeakPointer<Texture> opening = first->loadedTexture();
    QVERIFY(opening);
    // Picked, the tile needs no opening of its file.
    panel.thumbSelected(first);
    QVERIFY(!first->isLoading());
    // The picked texture is the same object the adding opened.
    QCOMPARE(first->loadedTexture(), opening.toStrongRef());

    // A file added next keeps its own; picking another tile lets it go.
    auto *second = opened(panel.loadTexture(mOther));
    // Added last, the second tile keeps its texture until another file is added.
    QVERIFY(second->hasTexture());
    auto *third = opened(panel.loadTexture(mStill));
    // The third adding takes the second's texture away.
    QVERIFY(!second->hasTexture());
    QVERIFY(third->hasTexture());
    pick(panel, second);
    // Picking another tile frees what the adding kept for the third, and the first, picked before,
    // holds nothing either.
    QVERIFY(!third->hasTexture());
    QVERIFY(!first->hasTexture());
}

void TestTextureWidget::unplayableFileStaysInLibrary_data()
{
    // name: the file's name in the media folder; bytes: its contents; reason: a word the tooltip
    // must hold, in any case.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // Each kind fails at a different point: the video as FFmpeg data, the GIF after its signature,
    // the DXT file at its header.
    QTest::newRow("video") << "broken.mp4" << QByteArray("not a video") << "invalid data";
    QTest::newRow("GIF") << "broken.gif" << QByteArray("GIF89a, but no more") << "GIF";
    QTest::newRow("DXT") << "broken.dxt" << QByteArray("VTXD") << "header";
}

void TestTextureWidget::unplayableFileStaysInLibrary()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // Written before each row, so a row never sees another row's file.
    const QString broken = mMedia.absoluteFilePath(name);
    QVERIFY(writeFileBytes(broken, bytes));
    TestPanel panel;
    // The spy starts before the adding, so the later count of one shows the adding itself sent
    // nothing.
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    auto *tile = opened(panel.loadTexture(broken));
    // A failed tile has no thumbnail picture.
    QVERIFY(tile->pixmap(Qt::ReturnByValue).isNull());
    // The tile shows the file's name, and its tooltip why it can't be played.
    QVERIFY2(tile->toolTip().startsWith(name + "\n"), qPrintable(tile->toolTip()));
    QVERIFY2(tile->toolTip().contains(reason, Qt::CaseInsensitive), qPrintable(tile->toolTip()));
    // The tooltip holds the file's name, not its whole path.
    QVERIFY(!tile->toolTip().contains(broken));
    // A failed tile can still be picked: selectTexture sends the tile itself though it opens no
    // texture.
    pick(panel, tile);
    QCOMPARE(picks.count(), 1);
    QCOMPARE(picks.first().first().value<InterfaceTexture *>(), static_cast<InterfaceTexture *>(tile));
    QVERIFY(tile->texture().isNull());
    QVERIFY(tile->toolTip().contains(reason, Qt::CaseInsensitive));
    QVERIFY(button(panel, "mButtonRemove")->isEnabled());
    // Buttons that need an open texture stay disabled; Remove does not, so the user can take the
    // tile away.
    for (const char *button_ : {"mButtonConvert", "mButtonPause", "mButtonPlay", "mButtonRewind"})
        QVERIFY2(!button(panel, button_)->isEnabled(), button_);
    // The tile stays the one tile of the library.
    QCOMPARE(panel.tiles(), QList<TextureThumbnail *>{tile});
}

void TestTextureWidget::loadFailureToldInTheUsersWords_data()
{
    // bytes: the file's bytes; null for a file that is not there.
    QTest::addColumn<QString>("name");
    // bytes: the file's bytes; a null array leaves no file at all.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The reason both damaged videos share.
    const QString unreadable = "not a video or picture this program can read (invalid data)";
    QTest::newRow("damaged video") << "damaged.mp4" << QByteArray("not a video") << unreadable;
    // Without its index, which the encoder writes at the end.
    const QByteArray movie = mMovie.isEmpty() ? QByteArray() : fileBytes(mMovie);
    if (!movie.isEmpty())
        QTest::newRow("truncated video") << "truncated.mp4" << movie.left(movie.size() / 2) << unreadable;
    // Cut within its tables: the one picture can't be decoded.
    if (!mPhoto.isEmpty())
        QTest::newRow("JPEG cut short") << "cut.jpg" << fileBytes(mPhoto).left(100)
                                        << "the file is damaged: no picture in it can be read";
    // A null array, so placeFile leaves the file absent.
    QTest::newRow("missing file") << "missing.mp4" << QByteArray() << "the file was not found";
    QTest::newRow("subtitles alone") << "words.srt" << QByteArray("1\n00:00:00,000 --> 00:00:01,000\nHello\n")
                                     << "it holds no picture or sound this program can play";
}

void TestTextureWidget::loadFailureToldInTheUsersWords()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // The same name in every run of a row, so placeFile removes what an earlier run left.
    const QString path = mMedia.absoluteFilePath(name);
    QVERIFY(placeFile(path, bytes));
    TestPanel panel;
    // Through the Load button rather than loadTexture, so the panel's own box comes at the end of
    // the loading.
    panel.openAnswer = QStringList{path};
    clickLoad(panel);
    // One box once every file was tried; the timeout covers a slow first opening.
    QTRY_COMPARE_WITH_TIMEOUT(panel.warnings.size(), 1, 30000);
    // The box's form: a heading line, then the path with native separators, a colon and the
    // reason.
    QCOMPARE(panel.warnings.first(),
             "These files could not be opened as textures:\n" + QDir::toNativeSeparators(path) + ": " + reason);
    QCOMPARE(panel.tiles().size(), 1);
    // The tooltip: the file's name, then the same reason on a second line.
    QCOMPARE(panel.tiles().first()->toolTip(), name + "\n" + reason);
}

void TestTextureWidget::damagedVideoPlaysWhatItHolds_data()
{
    // film: a four-second film; bytes: its damaged copy; checks: playback
    // times in ms, each to show the film's picture of its time in the pass;
    // ffmpeg: what FFmpeg says of the damage, through the log (where the cut
    // falls decides it for a film with sound); whole: the film loops at its
    // stated length.
    QTest::addColumn<QString>("film");
    // Rows only with ffmpeg; the test skips without it.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<int>>("checks");
    QTest::addColumn<QString>("ffmpeg");
    QTest::addColumn<bool>("whole");
    if (mLongMovie.isEmpty())
        return;
    // The whole four-second film, from which each row cuts or garbles a copy.
    const QByteArray movie = fileBytes(mLongMovie);
    // Its second half missing: it loops over its first.
    QTest::newRow("cut short") << mLongMovie << movie.left(movie.size() / 2) << QVector<int>{500, 2900, 3300, 4500}
                               << "partial file" << false;
    // The film with sound gives no FFmpeg words to look for, as the empty string in its row shows.
    const QByteArray sound = fileBytes(mSoundMovie);
    QTest::newRow("cut short, with sound")
        << mSoundMovie << sound.left(sound.size() / 2) << QVector<int>{500, 2900, 3300, 4500} << QString() << false;
    // Packets in its middle garbled: the pictures recover at the next key
    // picture, and it loops.
    QByteArray garbled = movie;
    // 1500 bytes from the middle replaced by 0xff; the file keeps its length and its index.
    garbled.replace(movie.size() / 2, 1500, QByteArray(1500, '\xff'));
    QTest::newRow("garbled middle") << mLongMovie << garbled << QVector<int>{1000, 3500, 4500}
                                    << "Invalid NAL unit size" << true;
}

void TestTextureWidget::damagedVideoPlaysWhatItHolds()
{
    QFETCH(QString, film);
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<int>, checks);
    QFETCH(QString, ffmpeg);
    QFETCH(bool, whole);
    if (mLongMovie.isEmpty())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    // Named by the row's tag, so each row writes a file of its own, such as "damaged-garbled
    // middle.mp4".
    const QString path = mMedia.absoluteFilePath(QStringLiteral("damaged-%1.mp4").arg(QTest::currentDataTag()));
    QVERIFY(writeFileBytes(path, bytes));
    // Collects the warnings from here on, for the count of the damage warning below.
    const WarningLog log;
    TestPanel panel;
    panel.openAnswer = QStringList{path};
    clickLoad(panel);
    QCOMPARE(panel.tiles().size(), 1);
    TextureThumbnail *tile = opened(panel.tiles().first());
    pick(panel, tile);
    // The texture the pick opened; the tile holds it as loaded.
    const QSharedPointer<Texture> texture = tile->loadedTexture();
    QVERIFY(texture);
    texture->addUse(1);
    auto *playhead = qobject_cast<InterfacePlayhead *>(texture.data());
    QVERIFY(playhead);
    // The stated length, within a picture of 4000 ms, is what the playhead tells before the damage
    // is met.
    QVERIFY2(qAbs(playhead->duration() - 4000) <= 100, qPrintable(QString::number(playhead->duration())));
    // Played in steps of a picture, past the damage and round the loop.
    const int end = checks.last();
    // Every 100 ms, one picture at ten a second, is played, so the reader goes past the damage in
    // order; only the check times are compared.
    for (int ms = 0; ms <= end; ms += 100) {
        setGlobalTime(ms);
        texture->update(ms, false);
        if (!checks.contains(ms))
            continue;
        QString report;
        QMap<int, QImage> references;
        // Updated again until the picture matches, since decoding may come after the first update.
        const bool shown = waitUntil([&]() {
            texture->update(ms, false);
            // Once the reader met the end of the pictures, the film ends there.
            const int index = int(ms % playhead->duration()) / 100;
            const QImage image = textureImage(*texture);
            // Each reference is made once per index and reused while waiting.
            if (!references.contains(index))
                references.insert(index, TestMedia::referencePicture(film, index, false, image.size()));
            // Compared with a tolerance of 8 per channel, as a decoded picture differs a little
            // from the reference.
            return sameImage(image, references.value(index), &report, 8);
        });
        QVERIFY2(shown, qPrintable(QStringLiteral("at %1 ms: %2").arg(ms).arg(report)));
    }
    // Read after the playback: a film cut short has had its length shortened, and the garbled one
    // keeps its four seconds.
    const qint64 length = playhead->duration();
    QVERIFY2(whole ? qAbs(length - 4000) <= 100 : length < 3000, qPrintable(QString::number(length)));
    // Told once, in the user's words, with FFmpeg's own words in the log naming the file.
    const QString damaged = QStringLiteral("%1: damaged from about 0:0").arg(path);
    // The damage warning appears once over the whole playback, not once per picture.
    const QStringList warnings = log.warnings();
    QCOMPARE(std::count_if(warnings.begin(), warnings.end(),
                           [&damaged](const QString &warning) { return warning.startsWith(damaged); }),
             1);
    // Where a row names FFmpeg's words, some warning holds them and ends with the file's path in
    // brackets.
    QVERIFY2(ffmpeg.isEmpty()
                 || std::any_of(warnings.begin(), warnings.end(),
                                [&](const QString &warning) {
                                    return warning.contains(ffmpeg)
                                        && warning.endsWith(QStringLiteral("(%1)").arg(path));
                                }),
             qPrintable(warnings.join('\n')));
    // The tooltip tells the name, the size and the damage, and ends saying the film still plays.
    QVERIFY2(tile->toolTip().startsWith(QFileInfo(path).fileName() + "\n64x48\nDamaged from about 0:0"),
             qPrintable(tile->toolTip()));
    QVERIFY2(tile->toolTip().endsWith(": plays what can be read of it"), qPrintable(tile->toolTip()));
}

void TestTextureWidget::failedTileNameLosesItsMiddle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shortened");
    // Long names are shortened in their middle; a short name is shown whole.
    QTest::newRow("long name") << "truncated.mp4" << true;
    QTest::newRow("long name with spaces") << "a holiday by the sea.mp4" << true;
    QTest::newRow("short name") << "clip" << false;
}

void TestTextureWidget::failedTileNameLosesItsMiddle()
{
    QFETCH(QString, name);
    QFETCH(bool, shortened);
    const QString path = mMedia.absoluteFilePath(name);
    // Written for each row so that the tile fails.
    QVERIFY(writeFileBytes(path, QByteArray("not a video")));
    TestPanel panel;
    auto *tile = opened(panel.loadTexture(path));
    // Picked, the tile has its frame: the narrower look.
    pick(panel, tile);
    // The text the tile shows, checked against the width inside its frame.
    const QString shown = tile->text();
    QVERIFY2(tile->fontMetrics().horizontalAdvance(shown) <= tile->contentsRect().width(), qPrintable(shown));
    // On one line, not wrapped.
    QVERIFY(!shown.contains('\n'));
    if (shortened) {
        // U+2026, the one-character ellipsis.
        const QChar ellipsis(0x2026);
        QCOMPARE(shown.count(ellipsis), 1);
        // Split at the one ellipsis: the part before must begin the name and the part after end
        // it.
        const QString start = shown.section(ellipsis, 0, 0);
        const QString end = shown.section(ellipsis, 1);
        QVERIFY2(!start.isEmpty() && name.startsWith(start), qPrintable(shown));
        QVERIFY2(!end.isEmpty() && name.endsWith(end), qPrintable(shown));
    } else {
        // A short name is shown as it is.
        QCOMPARE(shown, name);
    }
    QVERIFY2(tile->toolTip().startsWith(name + "\n"), qPrintable(tile->toolTip()));
}

void TestTextureWidget::failedTileShowsItsNameAfterRestart()
{
    const QString path = mMedia.absoluteFilePath("truncated.mp4");
    QVERIFY(writeFileBytes(path, QByteArray("not a video")));
    QString shown;
    {
        TestPanel panel;
        shown = opened(panel.loadTexture(path))->text();
        QVERIFY(panel.saveTextures());
    }
    TestPanel panel;
    panel.loadTextures(App::instance()->dataDir(), mMedia);
    QCOMPARE(panel.tiles().size(), 1);
    TextureThumbnail *tile = panel.tiles().first();
    QCOMPARE(tile->text(), shown);
    // After the start the tooltip is the name alone: the reason was not stored and comes only when
    // the file is tried again.
    QCOMPARE(tile->toolTip(), "truncated.mp4");
    // Picked, it is tried again and says why it can't be played.
    pick(panel, tile);
    QVERIFY(tile->texture().isNull());
    // The second line is the reason the loader gives.
    QCOMPARE(tile->toolTip(), "truncated.mp4\nnot a video or picture this program can read (invalid data)");
}

void TestTextureWidget::pipeNamedLikeMediaRefusedAtOnce_data()
{
    QTest::addColumn<QString>("name");
    // A FIFO under each ending the panel opens by kind.
    QTest::newRow("video") << "pipe.mp4";
    QTest::newRow("GIF") << "pipe.gif";
    QTest::newRow("DXT") << "pipe.dxt";
}

// A FIFO would hold the thread that opens it until another program writes
// to it, and the quit with it.
void TestTextureWidget::pipeNamedLikeMediaRefusedAtOnce()
{
    QFETCH(QString, name);
    const QString path = mMedia.absoluteFilePath(name);
    // Removed first, so makePipe finds the name free in a repeated run.
    QFile::remove(path);
    QVERIFY(makePipe(path));
    const QString reason = "it is not a plain file (a folder, a pipe or a device) and is not read";
    {
        TestPanel panel;
        // The tile is not waited for by opened; the bounded QTRY below shows the refusal comes
        // without the pipe's opening holding the pool.
        TextureThumbnail *tile = static_cast<TextureThumbnail *>(panel.loadTexture(path));
        QTRY_VERIFY_WITH_TIMEOUT(!tile->isLoading(), 30000);
        QCOMPARE(tile->toolTip(), name + "\n" + reason);
        // A null hash: the file was never read to be hashed.
        QVERIFY(tile->md5().isNull());
    }
    // A blocked opening, released before the test ends.
    QVERIFY2(!releasePipeReaders(path), "the pipe was opened for reading");
}

void TestTextureWidget::fileReadIsTheOneChecked_data()
{
    QTest::addColumn<QString>("source");
    // One row for each kind the loader opens.
    QTest::newRow("GIF") << mGif;
    QTest::newRow("DXT") << mDxt;
    if (!mMovie.isEmpty())
        QTest::newRow("video") << mMovie;
}

// The file is opened once: what is read is what was checked to be a plain
// file, not whatever the name leads to a moment later.
void TestTextureWidget::fileReadIsTheOneChecked()
{
    QFETCH(QString, source);
    // A copy that nothing else in the test knows of.
    QTemporaryDir folder;
    // The copy keeps the source's ending, so the loader chooses the same kind.
    const QString file = folder.filePath("checked." + QFileInfo(source).suffix());
    QVERIFY(QFile::copy(source, file));
    // Counts each opening of the copy from here on.
    const OpenWatch watch(file);
    QVERIFY(watch.watching());
    QString reason;
    // The loader is called directly, so no look by the panel adds an opening.
    const QSharedPointer<Texture> texture = TextureLoader::open(file, &reason);
    QVERIFY2(texture, qPrintable(reason));
    // One opening: the check and the reading use the same open file.
    QCOMPARE(watch.openings(), 1);
}

void TestTextureWidget::hugeStillRefusedInBudgetWordsOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << "huge.png";
    QTest::newRow("JPEG") << "huge.jpg";
}

// A picture whose header claims more than the memory budget allows is
// refused with the budget's reason before anything decodes it, and a tile
// that failed keeps its reason rather than opening the file at every pick.
void TestTextureWidget::hugeStillRefusedInBudgetWordsOnce()
{
    QFETCH(QString, name);
    // ffmpeg makes the small picture whose header is then changed.
    if (mMovie.isEmpty())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    TestMedia media;
    // A real 160 x 120 picture, so only its claimed size is wrong.
    const QString small = media.make(name, {"-f", "lavfi", "-i", "testsrc2=s=160x120", "-frames:v", "1"});
    QVERIFY(!small.isEmpty());
    const QString path = mMedia.absoluteFilePath(name);
    // The same file with a header claiming 16000 x 12000.
    QVERIFY(writeFileBytes(path, claimingSize(fileBytes(small), QSize(16000, 12000))));

    // Set before the loading, as the message must be expected before it is logged; it is looked
    // for once.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Couldn't load " + QRegularExpression::escape(path)
                                            + ": its pictures of 16000 x 12000, decoded and shown, would take "));
    TestPanel panel;
    TextureThumbnail *tile = opened(panel.loadTexture(path));
    // The amount needed and the budget are matched loosely, but the words and units must be as
    // written.
    const QRegularExpression reason("^" + QRegularExpression::escape(name)
                                    + "\n\\Qits pictures of 16000 x 12000, decoded and shown, would take\\E \\S+ GiB "
                                      "of memory, more than the 1\\S+ GiB one file may take$");
    QVERIFY2(reason.match(tile->toolTip()).hasMatch(), qPrintable(tile->toolTip()));
    // Each pick ends at once, without opening the file again.
    const OpenWatch watch(path);
    QVERIFY(watch.watching());
    // Two rounds: a second pick after Clear also opens nothing.
    for (int round = 0; round < 2; ++round) {
        pick(panel, tile);
        QCOMPARE(watch.openings(), 0);
        QVERIFY(tile->texture().isNull());
        QVERIFY(button(panel, "mButtonClear")->isEnabled());
        // Clear, so the next round's pick is a new pick rather than one of the tile already
        // picked.
        button(panel, "mButtonClear")->click();
    }
    QVERIFY2(reason.match(tile->toolTip()).hasMatch(), qPrintable(tile->toolTip()));
}

void TestTextureWidget::failedTileOpensOnceItsFileChanged_data()
{
    // before: the file's bytes when it is added; null for a file not there
    // yet. stored: an entry of the library, read at start, not a file added.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("stored");
    // Two added files: one absent at first, one there but damaged.
    QTest::newRow("file copied in later") << "later.png" << QByteArray() << false;
    QTest::newRow("damaged file replaced") << "replaced.png" << QByteArray("not a picture") << false;
    // An entry read from the library, whose file is not there yet, as on a drive not yet mounted.
    QTest::newRow("drive mounted later") << "mounted.png" << QByteArray() << true;
}

// A tile whose file failed is not opened again while the file stays as it
// was, and opens at the next pick once a good file stands in its place.
void TestTextureWidget::failedTileOpensOnceItsFileChanged()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, before);
    QFETCH(bool, stored);
    const QString path = mMedia.absoluteFilePath(name);
    // The file as it is before the change: absent or holding bytes that fail.
    QVERIFY(placeFile(path, before));
    TestPanel panel;
    TextureThumbnail *tile = nullptr;
    if (stored) {
        // The entry has no hash and a stored size of 80 x 40.
        writeLibrary([&path](QSettings &library) {
            library.beginWriteArray("textures");
            library.setArrayIndex(0);
            TextureRecord::writeElement(library,
                                        TextureEntry{QUuid::createUuid(), path, QImage(), QSize(80, 40), QUuid(), 1.0});
            library.endArray();
        });
        panel.loadTextures(App::instance()->dataDir(), mMedia);
        QCOMPARE(panel.tiles().size(), 1);
        tile = panel.tiles().first();
        // A library entry is not tried before a pick; this pick makes it fail, and Clear ends the
        // pick.
        pick(panel, tile);
        button(panel, "mButtonClear")->click();
    } else {
        tile = opened(panel.loadTexture(path));
    }
    // Either way the tile now holds a failure.
    QVERIFY(!tile->failure().isEmpty());
    {
        // While the file is unchanged, a pick opens nothing and so logs nothing.
        const WarningLog log;
        pick(panel, tile);
        QVERIFY(tile->texture().isNull());
        QVERIFY2(log.warnings().isEmpty(), qPrintable(log.warnings().join('\n')));
        button(panel, "mButtonClear")->click();
    }
    // The still's bytes now stand at the same path.
    QVERIFY(writeFileBytes(path, fileBytes(mStill)));
    // This pick sees the changed file and opens it.
    pick(panel, tile);
    QVERIFY(tile->texture());
    QCOMPARE(tile->failure(), QString());
    // The tooltip is now the name and the picture's size, the failure gone.
    QCOMPARE(tile->toolTip(), name + "\n80x40");
}

void TestTextureWidget::removeKeepsBrushTexture()
{
    TestPanel panel;
    auto *tile = opened(panel.loadTexture(mStill));
    const QUuid uuid = tile->uuid();
    pick(panel, tile);
    const QSharedPointer<Texture> brush = tile->texture();
    // Saved first, so the change found after the Remove comes from it.
    panel.saveTextures();
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    button(panel, "mButtonRemove")->click();
    // Removing the picked tile sends one selectTexture.
    QCOMPARE(picks.count(), 1);
    QVERIFY(panel.tiles().isEmpty());
    QVERIFY(panel.libraryChanged());
    // The uuid no longer finds a texture in the application.
    QCOMPARE(App::instance()->findTexture(uuid), nullptr);
    // The texture the brush holds still has its picture.
    QVERIFY(!brush->imageSize().isEmpty());
}

void TestTextureWidget::loadButtonPicksASingleFile()
{
    TestPanel panel;
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    panel.openAnswer = QStringList{mStill};
    clickLoad(panel);
    QCOMPARE(panel.tiles().size(), 1);
    // One file chosen: its tile becomes the current one.
    QCOMPARE(panel.currentTile(), panel.tiles().first());
    // The pick is told once the texture is open, so the count is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(picks.count(), 1, 30000);
    // The folder of the chosen files is kept in the settings for the next dialog.
    QCOMPARE(QSettings().value("TextureDirectory").toString(), mMedia.absolutePath());
    panel.openAnswer = QStringList{mStill, mOther};
    clickLoad(panel);
    // Two files chosen: both are added and neither is picked, so the count of picks stays at one.
    QCOMPARE(panel.tiles().size(), 3);
    QVERIFY(waitUntil([&panel]() { return !panel.tiles().last()->isLoading(); }));
    QCOMPARE(picks.count(), 1);
    QVERIFY(panel.warnings.isEmpty());

    // Files that do not open are added all the same, and the user is told
    // each one with its reason, once all of them have been tried.
    const QString brokenGif = mMedia.absoluteFilePath("broken.gif");
    QVERIFY(writeFileBytes(brokenGif, QByteArray("GIF89a, but no more")));
    const QString brokenVideo = mMedia.absoluteFilePath("broken.mp4");
    QVERIFY(writeFileBytes(brokenVideo, QByteArray("not a video")));
    panel.openAnswer = QStringList{brokenGif, mOther, brokenVideo};
    clickLoad(panel);
    // Six tiles: one, then two, then three, the failed ones among them.
    QCOMPARE(panel.tiles().size(), 6);
    QTRY_COMPARE_WITH_TIMEOUT(panel.warnings.size(), 1, 30000);
    // Three lines: the heading, then each failed file in the order chosen; mOther opened and is
    // not named.
    const QStringList lines = panel.warnings.first().split('\n');
    QCOMPARE(lines.size(), 3);
    // The GIF's line carries some reason after the colon.
    QVERIFY2(lines.at(1).startsWith(brokenGif + ": ") && lines.at(1).size() > brokenGif.size() + 2,
             qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).startsWith(brokenVideo + ": ") && lines.at(2).contains("invalid data"),
             qPrintable(lines.at(2)));
    // The fourth tile, the broken GIF, shows in its tooltip the reason the box gave after its
    // path.
    QCOMPARE(panel.tiles().at(3)->toolTip(), "broken.gif\n" + lines.at(1).mid(brokenGif.size() + 2));
}

void TestTextureWidget::loadingKeepsTheInterfaceTicking()
{
    // Large stills: each takes a while to decode, hash and shrink.
    QStringList files;
    // A large patterned picture, so each file takes long to decode, hash and shrink.
    QImage picture(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(x ^ y, (x * y) >> 4, x + y);
    }
    for (int i = 0; i < 4; ++i) {
        files << mMedia.absoluteFilePath(QStringLiteral("large%1.png").arg(i));
        // Four copies of the same picture, so every tile must get the same size and hash.
        QVERIFY(picture.save(files.last(), "PNG", 80));
    }
    // What one file costs on this thread, as it was done before.
    QElapsedTimer clock;
    clock.start();
    // Hash and opening timed on this thread: the time one file would hold the GUI thread.
    const QUuid hash = App::fileHash(files.first());
    QVERIFY(!hash.isNull());
    const QSharedPointer<Texture> texture = TextureLoader::open(files.first());
    QVERIFY(texture);
    const qint64 oneFile = clock.elapsed();
    // Within the largest texture this application allows.
    const QSize size = texture->imageSize();

    // Which threads hash the files: they log at once, from the thread pool.
    static QList<QThread *> hashingThreads;
    // Static, since a lambda with no capture is needed to pass as a plain QtMessageHandler
    // function pointer.
    static QMutex hashingLock;
    static QtMessageHandler previous = nullptr;
    // Cleared, as the static list would keep threads from a repeated run.
    hashingThreads.clear();
    // Records the thread of each hash message, then hands every message on to the handler found.
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (message.contains("Creating hash for")) {
            const QMutexLocker lock(&hashingLock);
            hashingThreads << QThread::currentThread();
        }
        previous(type, context, message);
    });

    TestPanel panel;
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticks;
    // Each timeout records the time since the last one; the longest gap is how long the GUI thread
    // was held at one time.
    QObject::connect(&ticks, &QTimer::timeout, [&]() { longestGap = qMax(longestGap, sinceTick.restart()); });
    // A tick every 5 ms, so any hold longer than that shows.
    ticks.start(5);
    sinceTick.start();
    panel.openAnswer = files;
    clickLoad(panel);
    // Four camera pictures open in seconds alone; a loaded machine may take minutes.
    const bool loaded = waitUntil(
        [&panel]() {
            const QList<TextureThumbnail *> tiles = panel.tiles();
            return std::none_of(tiles.begin(), tiles.end(), [](TextureThumbnail *tile) { return tile->isLoading(); });
        },
        120000);
    ticks.stop();
    // Restored before the check, so a failure does not leave the handler in place.
    qInstallMessageHandler(previous);
    QVERIFY(loaded);

    // One hash message per file, and none of them from the GUI thread.
    QCOMPARE(hashingThreads.size(), files.size());
    QVERIFY(!hashingThreads.contains(QThread::currentThread()));
    // On this thread the four files would hold it at least four times as long.
    QVERIFY2(longestGap < 2 * oneFile,
             qPrintable(QStringLiteral("longest gap %1 ms, one file %2 ms").arg(longestGap).arg(oneFile)));
    const QList<TextureThumbnail *> tiles = panel.tiles();
    QCOMPARE(tiles.size(), files.size());
    for (int i = 0; i < tiles.size(); ++i) {
        QCOMPARE(tiles.at(i)->filePath(), files.at(i));
        QCOMPARE(tiles.at(i)->sourceSize(), size);
        // 4000 x 3000 shrunk to 50 wide is 37.5 high, shown as 38.
        QCOMPARE(tiles.at(i)->thumbnailImage().size(), QSize(50, 38));
        QCOMPARE(tiles.at(i)->md5(), hash);
    }
    // Only the file opened last keeps its texture, for a pick.
    QCOMPARE(std::count_if(tiles.begin(), tiles.end(), [](TextureThumbnail *tile) { return tile->hasTexture(); }), 1);
    QVERIFY(panel.warnings.isEmpty());
}

void TestTextureWidget::transportButtons()
{
    if (mMovie.isEmpty())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    TestPanel panel;
    auto *movie = opened(panel.loadTexture(mMovie));
    auto *picture = opened(panel.loadTexture(mStill));
    // Nothing is loaded: Pause All changes nothing.
    button(panel, "mButtonPauseAll")->click();
    QVERIFY(!movie->hasTexture());
    pick(panel, movie);
    QVERIFY(button(panel, "mButtonPause")->isEnabled());
    // A film plays once picked, so Play is disabled and Pause enabled.
    QVERIFY(!button(panel, "mButtonPlay")->isEnabled());
    button(panel, "mButtonPause")->click();
    // Pause acts on the picked tile's texture.
    QVERIFY(movie->loadedTexture()->isPaused());
    QVERIFY(button(panel, "mButtonPlay")->isEnabled());
    // Play All starts the paused film again.
    button(panel, "mButtonPlayAll")->click();
    QVERIFY(!movie->loadedTexture()->isPaused());
    QVERIFY(button(panel, "mButtonPlay")->isEnabled());
    // Play All opens nothing: the still tile still holds no texture.
    QVERIFY(!picture->hasTexture());
}

void TestTextureWidget::convert_data()
{
    // answers: the items chosen in turn; flags: the value expected in the written header.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("flags");
    QTest::newRow("DXT5, SLOW") << QStringList{"DXT5", "SLOW"} << 0x104;
    QTest::newRow("DXT1, FAST") << QStringList{"DXT1", "FAST"} << 0x11;
    QTest::newRow("DXT3, NORMAL") << QStringList{"DXT3", "NORMAL"} << 0xa;
    // One answer: the speed question gets an empty answer, and no file is written, as flags 0
    // marks.
    QTest::newRow("speed cancelled") << QStringList{"DXT1"} << 0;
}

void TestTextureWidget::convert()
{
    QFETCH(QStringList, answers);
    QFETCH(int, flags);
    if (mMovie.isEmpty())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    // The converter is opened and deleted at once; a null one means no conversion can run here.
    if (QScopedPointer<QObject>(VideoLibrary::openConverter(mMovie)).isNull())
        QSKIP("The video module holds no DXT converter.");
    TestPanel panel;
    auto *movie = opened(panel.loadTexture(mMovie));
    pick(panel, movie);
    QVERIFY(button(panel, "mButtonConvert")->isEnabled());
    // Named by the flags, with an upper-case ending, so rows write different files.
    const QString target = mMedia.absoluteFilePath(QStringLiteral("converted%1.DXT").arg(flags));
    panel.saveAnswer = target;
    panel.itemAnswers = answers;
    clickConvert(panel);
    // Converting ends before anything is checked; the timeout covers the slowest fit.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isConverting(), 60000);
    // The suggestion is the film's folder and base name with a lower-case .dxt ending.
    QCOMPARE(panel.suggested, QFileInfo(mMovie).absolutePath() + "/movie.dxt");
    QVERIFY(panel.warnings.isEmpty());
    QCOMPARE(panel.tiles().size(), 1);
    // With the speed question unanswered, nothing is written.
    if (flags == 0) {
        QVERIFY(!QFileInfo::exists(target));
        return;
    }
    // The header's flags: a little-endian 16-bit value at byte 18.
    const QByteArray written = fileBytes(target);
    QVERIFY(written.size() > 24);
    // Low byte first: 0x104 is stored as 0x04 at byte 18 and 0x01 at byte 19.
    QCOMPARE(int(quint8(written.at(18))) | int(quint8(written.at(19))) << 8, flags);
    // A DXT file converts no further.
    auto *converted = opened(panel.loadTexture(target));
    pick(panel, converted);
    // The written file opens as a texture.
    QVERIFY(converted->hasTexture());
    QVERIFY(!button(panel, "mButtonConvert")->isEnabled());
}

void TestTextureWidget::failedConversionIsReported()
{
    TestPanel panel;
    pick(panel, opened(panel.loadTexture(mStill)));
    // A folder that does not exist, so the file cannot be made.
    panel.saveAnswer = mMedia.absoluteFilePath("no such folder/still.dxt");
    panel.itemAnswers = QStringList{"DXT1", "FAST"};
    clickConvert(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isConverting(), 60000);
    QCOMPARE(panel.warnings.size(), 1);
    // The box names the file by its name.
    QVERIFY(panel.warnings.first().contains("still.png could not be converted"));
}

void TestTextureWidget::convertDialogOpensAfterTheLook_data()
{
    QTest::addColumn<bool>("folderGone");
    QTest::addColumn<int>("openMs");
    QTest::newRow("film's folder") << false << 0;
    QTest::newRow("film's folder gone") << true << 0;
    // The dialog stays open, its events running, 3000 ms past the file service's patience with a
    // folder.
    QTest::newRow("dialog held open past the look's patience") << false << FileService::FolderPatienceMs + 3000;
}

// Convert's save dialog opens once, after the file service looked at the
// film's folder: in it, with the film's name, or in the home folder when
// the folder is gone.
void TestTextureWidget::convertDialogOpensAfterTheLook()
{
    QFETCH(bool, folderGone);
    QFETCH(int, openMs);
    QVERIFY(mMedia.mkpath("films"));
    // A copy in a folder of its own, so that folder can be removed.
    const QString film = mMedia.absoluteFilePath("films/film.png");
    // Removed first, so the copy succeeds in a repeated run.
    QFile::remove(film);
    QVERIFY(QFile::copy(mStill, film));
    TestPanel panel;
    pick(panel, opened(panel.loadTexture(film)));
    QVERIFY(button(panel, "mButtonConvert")->isEnabled());
    // Removed only after the film was opened and picked.
    if (folderGone)
        QVERIFY(QDir(mMedia.absoluteFilePath("films")).removeRecursively());
    panel.saveOpenMs = openMs;
    // Clicked directly rather than with clickConvert, so the count can be checked before anything
    // waits.
    button(panel, "mButtonConvert")->click();
    // Nothing is asked before the look answered.
    QCOMPARE(panel.savesAsked, 0);
    QVERIFY(waitUntil([&panel]() { return panel.savesAsked > 0; }));
    QCOMPARE(panel.savesAsked, 1);
    // The home folder once the film's folder is gone.
    const QString folder = folderGone ? QDir::homePath() : mMedia.absoluteFilePath("films");
    QCOMPARE(panel.suggested, QDir(folder).filePath("film.dxt"));
    // saveAnswer is left empty, and no conversion starts.
    QVERIFY(!panel.isConverting());
    QVERIFY(panel.warnings.isEmpty());
    // Removed so that the next row starts without it.
    QDir(mMedia.absoluteFilePath("films")).removeRecursively();
}

void TestTextureWidget::draftOfCutConversionRemoved()
{
    // A run ended while it converted into cut.dxt: its draft is left, beside
    // the user's copies, some named as other programs' drafts are.
    const QString target = mMedia.absoluteFilePath("cut.dxt");
    // A draft as a conversion into cut.dxt leaves it: a leading dot, the target's name and a
    // marked suffix.
    const QString draft = mMedia.absoluteFilePath(".cut.dxt.quenwick-Ab3xYz");
    // Files that share the target's name with other endings, one of them the draft's own last
    // part: all must survive.
    const QStringList copies{target + ".backup", target + ".Backup", target + ".Copy01", target + ".2024v1",
                             target + ".Ab3xYz"};
    QVERIFY(writeFileBytes(draft, "VTXD, cut short"));
    for (const QString &copy : copies)
        QVERIFY(writeFileBytes(copy, "the user's"));
    // The setting a conversion keeps while it runs, left as an ended run leaves it.
    QSettings().setValue("ConversionUnderWay", target);
    TestPanel panel;
    panel.loadTextures(App::instance()->dataDir(), mMedia);
    // The draft may go after the loading returns, so it is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(draft), 30000);
    for (const QString &copy : copies) {
        // Each of the user's copies keeps its bytes.
        QCOMPARE(fileBytes(copy), QByteArray("the user's"));
        QFile::remove(copy);
    }
    // The setting goes once the draft is removed.
    QVERIFY(!QSettings().contains("ConversionUnderWay"));
}

void TestTextureWidget::convertReadsOnlyPlainFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << "pipe";
    // A symbolic link whose target is a device.
    QTest::newRow("link to a device") << "link to a device";
}

// A tile's file replaced since it was opened: Convert refuses it in words,
// and the GUI thread never waits in its opening.
void TestTextureWidget::convertReadsOnlyPlainFiles()
{
    QFETCH(QString, kind);
    if (mMovie.isEmpty())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    const QString path = mMedia.absoluteFilePath("replaced.mp4");
    const QString target = mMedia.absoluteFilePath("replaced.dxt");
    QFile::remove(path);
    // A real film at first, so the tile opens and Convert is enabled.
    QVERIFY(QFile::copy(mMovie, path));
    TestPanel panel;
    pick(panel, opened(panel.loadTexture(path)));
    QVERIFY(button(panel, "mButtonConvert")->isEnabled());
    // The film replaced after its opening by a pipe or a link to a device under the same name.
    QVERIFY(QFile::remove(path));
    QCOMPARE(makeInPlaceOfFile(kind, path), path);
    panel.saveAnswer = target;
    panel.itemAnswers = QStringList{"DXT1", "FAST"};

    // Tells afterwards whether anything waited in the pipe's opening.
    PipeWatch pipe(path);
    clickConvert(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isConverting(), 30000);
    const bool waited = pipe.stop();
    QFile::remove(path);
    QVERIFY2(!waited, "the GUI thread waited in the pipe's opening");
    // One box: the path with native separators, then the loader's words with the path as it
    // stands.
    QCOMPARE(panel.warnings,
             QStringList{QStringLiteral("%1 could not be converted: Couldn't open %2: it is not a plain "
                                        "file (a folder, a pipe or a device) and is not read")
                             .arg(QDir::toNativeSeparators(path), path)});
    // Nothing is written for the refused file.
    QVERIFY(!QFileInfo::exists(target));
}

namespace {

// Whole DXT1 pictures in a file of that size.
qint64 dxt1Pictures(qint64 fileSize, const QSize &size)
{
    // 24 header bytes, then whole pictures: a file of 24 + 2 x F + 10 bytes, with F the bytes of
    // one picture, counts 2.
    return (fileSize - 24) / DxtCompressor::frameBytes(size.width(), size.height(), 0x01);
}

// The pictures the converter said it wrote, a line each on standard output.
int picturesSaidWritten(const QByteArray &output, const QString &film)
{
    // Each line reads as the film's name, " - frame: " and a count; the largest count found is
    // kept.
    const QByteArray said = QFileInfo(film).fileName().toUtf8() + " - frame: ";
    int written = 0;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith(said))
            written = qMax(written, line.mid(said.size()).toInt());
    }
    // Zero when no such line was written yet.
    return written;
}

} // namespace

// Cancel of a conversion at the slowest fit, of a 1080p film whose grain
// makes a core take long for each picture: it ends at once, without
// finishing the pictures in flight, and the file holds the pictures written.
// Its first pictures are black, quick to compress, so that a picture is
// written soon even where the machine gives the conversion little time.
void TestTextureWidget::cancelEndsAtOnceKeepingPicturesWritten()
{
    if (mMovie.isEmpty())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    if (QScopedPointer<QObject>(VideoLibrary::openConverter(mMovie)).isNull())
        QSKIP("The video module holds no DXT converter.");
    static TestMedia media;
    // The first three pictures are black.
    const int blackPictures = 3;
    // Grain everywhere, the first pictures filled black; -g 1 makes every picture a key picture,
    // and 25 pictures in all.
    const QString film =
        media.make("grain.mp4",
                   {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=1", "-vf",
                    QStringLiteral("noise=alls=60:allf=t,drawbox=c=black:t=fill:enable='lt(n,%1)'").arg(blackPictures),
                    "-c:v", "mpeg4", "-g", "1", "-q:v", "31"});
    QVERIFY(!film.isEmpty());
    const QSize size(1920, 1080);
    // The baseline: what one thread takes for a grainy picture at that fit,
    // from an eighth of one (its grain is alike all over).
    const QImage grainy = TestMedia::referencePicture(film, blackPictures).convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(grainy.size(), size);
    // Room for one whole picture at this fit.
    QByteArray blocks(int(DxtCompressor::frameBytes(size.width(), size.height(), 0x101)), '\0');
    QElapsedTimer compressing;
    compressing.start();
    // size.height() / 4 / 8 is 33 for 1080, an eighth of the 270 that 1080 / 4 gives; timed on one
    // thread.
    DxtCompressor(0x101, 1).compressRows(grainy.constBits(), size.width(), 0, size.height() / 4 / 8,
                                         reinterpret_cast<uchar *>(blocks.data()));
    // Times eight, for a whole picture.
    const qint64 onePicture = compressing.elapsed() * 8;

    TestPanel panel;
    pick(panel, opened(panel.loadTexture(film)));
    const QString target = mMedia.absoluteFilePath("grain.dxt");
    QFile::remove(target);
    panel.saveAnswer = target;
    panel.itemAnswers = QStringList{"DXT1", "SLOW"};
    // Catches the process's standard output, where the converter tells each picture written.
    StandardOutput output;
    QVERIFY(output.isValid());
    clickConvert(panel);
    // Once a picture is written.
    QTRY_VERIFY_WITH_TIMEOUT(picturesSaidWritten(output.written(), film) >= 1, 120000);
    auto *progress = panel.findChild<QProgressDialog *>();
    QVERIFY(progress);
    // The count told just before Cancel: the file may not hold fewer.
    const int writtenAtCancel = picturesSaidWritten(output.written(), film);
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    // The progress box's one push button, its Cancel.
    progress->findChild<QPushButton *>()->click();
    // Both the conversion and its box must be gone.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isConverting() && !panel.findChild<QProgressDialog *>(), 60000);
    const qint64 ended = sinceCancel.elapsed();
    // At least a second, or a quarter of one picture's time, whichever is larger: with 8000 ms for
    // one picture, the bound is 2000 ms.
    QVERIFY2(
        ended < qMax<qint64>(1000, onePicture / 4),
        qPrintable(
            QStringLiteral("%1 ms after Cancel; one picture takes %2 ms on one thread").arg(ended).arg(onePicture)));
    QVERIFY(panel.warnings.isEmpty());
    // "VTXD", version 1, 1920 x 1080 padded the same, 25 fps, DXT1 with the
    // iterative cluster fit, and whole pictures.
    const QByteArray file = fileBytes(target);
    QCOMPARE(file.left(24).toHex(), QByteArray("56545844010000008007380480073804a861010100000000"));
    // The file is its header and whole pictures only.
    const qint64 pictures = dxt1Pictures(file.size(), size);
    QCOMPARE(file.size(), 24 + pictures * DxtCompressor::frameBytes(size.width(), size.height(), 0x01));
    // No fewer than told at Cancel, and fewer than the film's 25.
    QVERIFY2(pictures >= writtenAtCancel && pictures < 25,
             qPrintable(QStringLiteral("%1 pictures, %2 at Cancel").arg(pictures).arg(writtenAtCancel)));
    // Every picture told is in the file, and no more.
    QCOMPARE(picturesSaidWritten(output.take(), film), int(pictures));
    QFile::remove(target);
}

void TestTextureWidget::keysTypedDoNotCancelConversion_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("cancels");
    // The Return that ends a shape, and the like, typed while the box is up.
    QTest::newRow("Return") << int(Qt::Key_Return) << false;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << false;
    QTest::newRow("Space") << int(Qt::Key_Space) << false;
    // Only Escape cancels.
    QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
}

// A key typed while the progress box is up and has the keyboard: only
// Escape stops the conversion.
void TestTextureWidget::keysTypedDoNotCancelConversion()
{
    QFETCH(int, key);
    QFETCH(bool, cancels);
    if (mMovie.isEmpty())
        QSKIP("The ffmpeg command is not installed (Debian package ffmpeg).");
    if (QScopedPointer<QObject>(VideoLibrary::openConverter(mMovie)).isNull())
        QSKIP("The video module holds no DXT converter.");
    // Grainy, so that its conversion at the slowest fit takes a while.
    static TestMedia media;
    // Two seconds at 25 a second.
    const int filmPictures = 50;
    const QString film = media.make("grain320.mp4",
                                    {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2", "-vf", "noise=alls=60:allf=t",
                                     "-c:v", "mpeg4", "-q:v", "31"});
    QVERIFY(!film.isEmpty());
    TestPanel panel;
    // Shown, so the progress box can become an active window.
    panel.show();
    pick(panel, opened(panel.loadTexture(film)));
    const QString target = mMedia.absoluteFilePath("grain320.dxt");
    QFile::remove(target);
    panel.saveAnswer = target;
    panel.itemAnswers = QStringList{"DXT1", "SLOW"};
    clickConvert(panel);
    QProgressDialog *progress = nullptr;
    // The box is looked for until it is there and visible.
    QTRY_VERIFY_WITH_TIMEOUT((progress = panel.findChild<QProgressDialog *>()) && progress->isVisible(), 30000);
    // The box has the keyboard, as when the user clicked it (or a window
    // manager gave it the keyboard as it showed).
    progress->activateWindow();
    // The key goes to the active box only once it has the keyboard.
    QVERIFY(QTest::qWaitForWindowActive(progress));
    // The widget with the keyboard inside the box, or the box itself.
    QWidget *typedInto = QApplication::focusWidget() ? QApplication::focusWidget() : progress;
    // The key is handled as it is sent: a cancel it brought has come by the
    // time it returns.
    QSignalSpy cancelled(progress, &QProgressDialog::canceled);
    // keyClick delivers the key at once, so the count can be checked right after.
    QTest::keyClick(typedInto, Qt::Key(key));
    QCOMPARE(cancelled.count(), cancels ? 1 : 0);
    if (!cancels) {
        // Whole, or still under way: the user's Escape ends it now rather
        // than after minutes on a machine that gives the conversion little time.
        QVERIFY(panel.isConverting() || QFileInfo::exists(target));
        if (panel.isConverting())
            QTest::keyClick(progress, Qt::Key_Escape);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isConverting(), 120000);
    QVERIFY(panel.warnings.isEmpty());
    // Zero pictures when no file was written.
    const qint64 pictures = QFileInfo::exists(target) ? dxt1Pictures(QFileInfo(target).size(), QSize(320, 240)) : 0;
    // A cancel leaves fewer pictures than the film's 50.
    if (cancels)
        QVERIFY2(pictures < filmPictures, qPrintable(QString::number(pictures)));
    QFile::remove(target);
}

void TestTextureWidget::libraryRoundTrip()
{
    // Hashed directly, for comparison with the tile read back.
    const QUuid md5 = App::fileHash(mStill);
    QList<TextureEntry> saved;
    {
        TestPanel panel;
        opened(panel.loadTexture(mStill));
        auto *other = opened(panel.loadTexture(mOther));
        // A volume other than 1, to see it stored and read back.
        other->setVolume(0.25);
        opened(panel.loadTexture(mGif));
        opened(panel.loadTexture(mDxt));
        // Without ffmpeg there is one tile fewer, and both lists agree on that.
        if (!mMovie.isEmpty())
            opened(panel.loadTexture(mMovie));
        QVERIFY(panel.saveTextures());
        QVERIFY(panel.warnings.isEmpty());
        // Saving clears the change mark.
        QVERIFY(!panel.libraryChanged());
        // What each tile knows at the save, to compare after the reading.
        for (TextureThumbnail *tile : panel.tiles())
            saved << TextureEntry{tile->uuid(),       tile->filePath(), tile->thumbnailImage(),
                                  tile->sourceSize(), tile->md5(),      tile->volume()};
    }
    // A new panel reads the saved file.
    TestPanel panel;
    panel.loadTextures(App::instance()->dataDir(), mMedia);
    const QList<TextureThumbnail *> tiles = panel.tiles();
    QCOMPARE(tiles.size(), saved.size());
    for (int i = 0; i < tiles.size(); ++i) {
        QCOMPARE(tiles.at(i)->uuid(), saved.at(i).uuid);
        QCOMPARE(tiles.at(i)->filePath(), saved.at(i).fileName);
        // Read back from the file's PNG, a picture may come in another format.
        QCOMPARE(tiles.at(i)->thumbnailImage().convertToFormat(saved.at(i).thumbnail.format()), saved.at(i).thumbnail);
        QCOMPARE(tiles.at(i)->sourceSize(), saved.at(i).size);
        QCOMPARE(tiles.at(i)->md5(), saved.at(i).md5);
        QCOMPARE(tiles.at(i)->volume(), saved.at(i).volume);
        // Read back, no tile holds a texture before a pick.
        QVERIFY(!tiles.at(i)->hasTexture());
    }
    QCOMPARE(tiles.first()->md5(), md5);
    // 80 x 40 shrunk to 50 wide gives 50 x 25.
    QCOMPARE(tiles.first()->thumbnailImage().size(), QSize(50, 25));
    QCOMPARE(tiles.first()->sourceSize(), QSize(80, 40));
    QCOMPARE(tiles.at(1)->volume(), 0.25);
    // The GIF and the DXT file come back as their own kinds, at their own sizes.
    QCOMPARE(tiles.at(2)->sourceSize(), QSize(30, 20));
    QCOMPARE(tiles.at(3)->sourceSize(), QSize(40, 20));
    // The GIF opens as an animated texture.
    QVERIFY(heldTexture(tiles.at(2))->isAnimated());
    // The DXT file's thumbnail shows its green.
    QCOMPARE(QColor(tiles.at(3)->thumbnailImage().pixel(10, 10)), QColor(Qt::green));
}

// Saving at the quit takes what the tiles know: a file still opening keeps
// the entry it was added with, and nothing waits for it.
void TestTextureWidget::saveDoesNotWaitForFilesOpening()
{
    // Every thread of the tasks' pool held, so the tile's opening waits its turn.
    QSemaphore held;
    QSemaphore release;
    // One holding task for each thread the pool may use.
    const int threads = PoolTasks::pool()->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        // Each task tells it holds a thread, then waits for the release.
        PoolTask<bool>::start([&held, &release]() {
            held.release();
            release.acquire();
            return true;
        });
    }
    // Every thread is held before the file is added.
    QVERIFY(held.tryAcquire(threads, 30000));
    QSemaphore saved;
    // Lets the pool go on once the save returned; at the latest after a generous limit.
    std::thread releaser([&saved, &release, threads]() {
        saved.tryAcquire(1, 30000);
        release.release(threads);
    });
    bool releasedFirst = false;
    QUuid uuid;
    {
        TestPanel panel;
        auto *tile = static_cast<TextureThumbnail *>(panel.loadTexture(mStill));
        uuid = tile->uuid();
        // The file is still waiting for a thread.
        QVERIFY(tile->isLoading());
        QVERIFY(panel.saveTextures());
        // True only if the threads had been freed, or the tile had opened, by the time the save
        // returned.
        releasedFirst = release.available() > 0 || !tile->isLoading();
        saved.release();
        // The releaser has freed the pool by now.
        releaser.join();
        // The opening ends before the panel goes.
        opened(tile);
    }
    QVERIFY(!releasedFirst);
    QSettings library(dataPath("textures.ini"), QSettings::IniFormat);
    QCOMPARE(library.beginReadArray("textures"), 1);
    library.setArrayIndex(0);
    QCOMPARE(library.value("uuid").toUuid(), uuid);
    // The entry is the one the file was added with.
    QCOMPARE(library.value("filename").toString(), mStill);
    // No hash: the opening had not run when the library was saved.
    QVERIFY(library.value("md5").toUuid().isNull());
}

void TestTextureWidget::goldenLibraryFile()
{
    // Written by hand: plain text values for the uuid and hash, a size in its
    // tagged form, no picture and no volume.
    const QUuid uuid("{0b5f6c1e-2d3a-4b7c-8e9f-a1b2c3d4e5f6}");
    const QUuid md5("{11111111-2222-3333-4444-555555555555}");
    // A uuid and hash as text, a size as @Size, and size=1 for the array count, entries counted
    // from 1 as QSettings writes them.
    const QByteArray text = "[textures]\n1\\filename=" + mStill.toUtf8() + "\n1\\md5=" + md5.toString().toLatin1()
        + "\n1\\size=@Size(80 40)\n1\\uuid=" + uuid.toString().toLatin1() + "\nsize=1\n";
    QVERIFY(writeFileBytes(dataPath("textures.ini"), text));
    {
        TestPanel panel;
        panel.loadTextures(App::instance()->dataDir(), mMedia);
        QCOMPARE(panel.tiles().size(), 1);
        TextureThumbnail *tile = panel.tiles().first();
        QCOMPARE(tile->uuid(), uuid);
        // The tile's object name is its uuid, as for the textures.
        QCOMPARE(tile->objectName(), uuid.toString());
        QCOMPARE(tile->filePath(), mStill);
        QCOMPARE(tile->sourceSize(), QSize(80, 40));
        QCOMPARE(tile->md5(), md5);
        QCOMPARE(tile->volume(), 1.0);
        // No picture in the entry, so none in the tile.
        QVERIFY(tile->thumbnailImage().isNull());
        // The uuid finds this tile in the application.
        QCOMPARE(App::instance()->findTexture(uuid), static_cast<InterfaceTexture *>(tile));
        // Saved again, the file keeps these lines and adds the volume.
        panel.saveTextures();
    }
    const QByteArray written = fileBytes(dataPath("textures.ini"));
    for (const QByteArray &line : {QByteArray("[textures]"), "1\\filename=" + mStill.toUtf8(),
                                   QByteArray("1\\size=@Size(80 40)"), QByteArray("1\\volume=1"), QByteArray("size=1")})
        QVERIFY2(written.contains(line + '\n'), line.constData());
}

void TestTextureWidget::legacyLibraryReadOnce_data()
{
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
    // With the header: a marker and version 101; without it, version 100, whose entry carries no
    // hash.
    if (header)
        bytes.u32(0x54455846).u32(101);
    entryFields(bytes, uuid, mStill, picture, QSize(80, 40));
    // Version 101 adds the hash after the entry's fields.
    if (header)
        bytes.append(storedMd5.toRfc4122());
    QVERIFY(writeFileBytes(dataPath("textures.dat"), bytes.bytes()));
    {
        TestPanel panel;
        panel.loadTextures(App::instance()->dataDir(), mMedia);
        // Waits until the panel has looked for the entry's file.
        located(panel);
        QCOMPARE(panel.tiles().size(), 1);
        TextureThumbnail *tile = panel.tiles().first();
        QCOMPARE(tile->uuid(), uuid);
        QCOMPARE(tile->sourceSize(), QSize(80, 40));
        QCOMPARE(tile->thumbnailImage().size(), QSize(50, 25));
        // The stored hash with a header; without, the file's own hash.
        QCOMPARE(tile->md5(), header ? storedMd5 : App::fileHash(mStill));
        // Read from the legacy file, the library counts as changed, so the save writes
        // textures.ini.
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
    // Copied after b.png, and under another name than its contents'.
    const QString a = scan.filePath("A.png");
    QVERIFY(QFile::copy(mStill, b));
    QVERIFY(QFile::copy(mOther, a));
    // A folder in the scanned folder adds no tile.
    QVERIFY(QDir(scan.path()).mkdir("folder"));
    {
        TestPanel panel;
        panel.loadTextures(App::instance()->dataDir(), QDir(scan.path()));
        QCOMPARE(panel.tiles().size(), 2);
        // A.png comes first, then b.png.
        QCOMPARE(panel.tiles().at(0)->filePath(), a);
        QCOMPARE(panel.tiles().at(1)->filePath(), b);
        // A scanned library counts as changed, so the save writes it.
        QVERIFY(panel.libraryChanged());
        panel.saveTextures();
    }
    // The file holds the tiles in the same order.
    QSettings library(dataPath("textures.ini"), SettingsFormat::format());
    QCOMPARE(library.beginReadArray("textures"), 2);
    library.setArrayIndex(0);
    QCOMPARE(library.value("filename").toString(), a);
    library.setArrayIndex(1);
    QCOMPARE(library.value("filename").toString(), b);
}

void TestTextureWidget::missingFileKept_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("missing");
    QTest::newRow("missing") << "unmounted/gone.mp4" << true;
    // Present, but no texture opens it (as a GIF above the largest texture size).
    QTest::newRow("does not open") << "damaged/damaged.gif" << false;
}

// An entry whose file can't be opened now is written back as it was read.
void TestTextureWidget::missingFileKept()
{
    QFETCH(QString, file);
    QFETCH(bool, missing);
    const QUuid uuid = QUuid::createUuid();
    const QString gone = mMedia.absoluteFilePath(file);
    // Only the second row writes its file.
    if (!missing) {
        QVERIFY(mMedia.mkpath("damaged"));
        QVERIFY(writeFileBytes(gone, QByteArray("GIF89a, and nothing of a picture")));
    }
    // A made-up hash for the missing file; the real one for the damaged file.
    const QUuid md5 = missing ? QUuid::createUuid() : App::fileHash(gone);
    QImage picture(50, 30, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    writeLibrary([&](QSettings &library) {
        library.beginWriteArray("textures");
        library.setArrayIndex(0);
        // Every field set, so each can be compared after the save.
        TextureRecord::writeElement(library, TextureEntry{uuid, gone, picture, QSize(640, 384), md5, 0.5});
        library.setArrayIndex(1);
        // A second entry with only its file name.
        library.setValue("filename", mStill);
        library.endArray();
    });
    {
        TestPanel panel;
        panel.loadTextures(App::instance()->dataDir(), mMedia);
        located(panel);
        QCOMPARE(panel.tiles().size(), 2);
        TextureThumbnail *tile = panel.tiles().first();
        // Only the absent file is marked missing; the damaged one is present.
        QCOMPARE(tile->isMissing(), missing);
        QVERIFY(tile->toolTip().contains(QFileInfo(file).fileName()));
        // The pick tries the file and opens nothing.
        pick(panel, tile);
        QVERIFY(tile->texture().isNull());
        // Cleared, so the save runs with no pick.
        panel.clearSelected();
        panel.saveTextures();
    }
    QSettings library(dataPath("textures.ini"), SettingsFormat::format());
    QCOMPARE(library.beginReadArray("textures"), 2);
    library.setArrayIndex(0);
    // The entry comes back field by field as it was written.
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
    QTest::addColumn<bool>("folder");
    // Two ways the file cannot be read: no read permission, or a folder in its place.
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
        // Root reads files whatever their permission.
        if (::geteuid() == 0)
            QSKIP("Running as root: a file without read permission can still be read.");
        QVERIFY(writeFileBytes(dataPath("textures.ini"), text));
        // Write permission only, so the file exists but cannot be read.
        QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
    }
    TestPanel panel;
    panel.loadTextures(App::instance()->dataDir(), mMedia);
    // One box, and no tiles from the file.
    QCOMPARE(panel.warnings.size(), 1);
    QVERIFY(panel.tiles().isEmpty());
    // A change: adding a file marks the library as changed.
    panel.loadTexture(mOther);
    // The save refuses to write over a library it could not read.
    QVERIFY(!panel.saveTextures());
    // The change mark stays after the refused save.
    QVERIFY(panel.libraryChanged());
    if (folder) {
        QVERIFY(QFileInfo(dataPath("textures.ini")).isDir());
        QVERIFY(App::instance()->dataDir().rmdir("textures.ini"));
    } else {
        // Read permission restored to read the file back.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The file keeps its bytes.
        QCOMPARE(fileBytes(dataPath("textures.ini")), text);
    }
}

void TestTextureWidget::failedSaveKeepsChanged()
{
    // A folder in the library file's place cannot be written.
    QVERIFY(App::instance()->dataDir().mkdir("textures.ini"));
    TestPanel panel;
    panel.loadTexture(mStill);
    // The save fails on the folder.
    QVERIFY(!panel.saveTextures());
    QVERIFY(App::instance()->dataDir().rmdir("textures.ini"));
    // After the failure the change mark stays, so a later save still writes.
    QVERIFY(panel.libraryChanged());
    // With the folder gone, the save writes and clears the mark.
    QVERIFY(panel.saveTextures());
    QVERIFY(!panel.libraryChanged());
}

void TestTextureWidget::damagedThumbnailLeftOut()
{
    // A picture whose header claims 5000 x 5000 pixels is never decoded.
    QImage big(60, 60, QImage::Format_RGB32);
    // A 60 x 60 picture: over the 50 x 50 that the warning below says a thumbnail may be.
    big.fill(Qt::black);
    writeLibrary([&](QSettings &library) {
        library.beginWriteArray("textures");
        library.setArrayIndex(0);
        TextureRecord::writeElement(library, TextureEntry{QUuid::createUuid(), mStill, big, QSize(80, 40), {}, 1.0});
        library.endArray();
    });
    TestPanel panel;
    // Both warnings are expected before the loading.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no PNG picture of at most 50 x 50"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is left out"));
    panel.loadTextures(App::instance()->dataDir(), mMedia);
    // The entry stays though its picture is left out.
    QCOMPARE(panel.tiles().size(), 1);
    QVERIFY(panel.tiles().first()->thumbnailImage().isNull());
    QCOMPARE(panel.tiles().first()->sourceSize(), QSize(80, 40));
}

void TestTextureWidget::pictureStoresTexturesInUse()
{
    TestPanel panel;
    auto *used = opened(panel.loadTexture(mStill));
    auto *picked = opened(panel.loadTexture(mOther));
    auto *removed = opened(panel.loadTexture(mStill));
    const QUuid removedUuid = removed->uuid();
    // Held as a shape holds its texture.
    const QSharedPointer<Texture> brush = heldTexture(used);
    // The tile to be removed is picked, its texture kept by a second brush.
    pick(panel, removed);
    const QSharedPointer<Texture> otherBrush = removed->texture();
    // Removed from the library while the brush still holds its texture.
    panel.findChild<QAbstractButton *>("mButtonRemove")->click();
    // The pick of another tile stays.
    pick(panel, picked);
    // Added last, it keeps its texture for a pick, and no shape uses it.
    auto *added = opened(panel.loadTexture(mOther));
    QVERIFY(added->hasTexture());

    const QString path = mMedia.absoluteFilePath("picture.ini");
    {
        QSettings picture(path, QSettings::IniFormat);
        // The picture's settings are written.
        panel.pictureSave(&picture);
    }
    // The pick stays, held as the main brush would hold it; what the adding
    // kept for a pick goes.
    QCOMPARE(panel.currentTile(), picked);
    // The texture the adding kept goes at the save.
    QVERIFY(!added->hasTexture());
    QSettings picture(path, SettingsFormat::format());
    picture.beginGroup("textures");
    // Three entries: the one a shape holds, the one picked and the removed one still held; the
    // tile added last, used by nothing, is left out.
    QCOMPARE(picture.beginReadArray("entries"), 3);
    picture.setArrayIndex(0);
    QCOMPARE(TextureRecord::readElement(picture).uuid, used->uuid());
    picture.setArrayIndex(1);
    QCOMPARE(TextureRecord::readElement(picture).uuid, picked->uuid());
    picture.setArrayIndex(2);
    QCOMPARE(TextureRecord::readElement(picture).uuid, removedUuid);
}

void TestTextureWidget::pictureEntryOfMovedFile()
{
    TestPanel panel;
    auto *known = opened(panel.loadTexture(mStill));
    pick(panel, known);
    // Cleared, so the known tile is not in use.
    panel.clearSelected();
    const QUuid pictureUuid = QUuid::createUuid();
    const QString path = mMedia.absoluteFilePath("moved.ini");
    {
        QSettings picture(path, QSettings::IniFormat);
        picture.beginGroup("textures");
        picture.beginWriteArray("entries");
        picture.setArrayIndex(0);
        // Another path with the known tile's hash and its own volume.
        TextureRecord::writeElement(
            picture, TextureEntry{pictureUuid, "/elsewhere/renamed.png", QImage(), QSize(80, 40), known->md5(), 0.75});
        picture.endArray();
        picture.endGroup();
    }
    QSettings picture(path, SettingsFormat::format());
    // With 1 as its second argument the loading adds no tile; with 0 below it does.
    panel.pictureLoad(&picture, 1);
    QCOMPARE(panel.tiles().size(), 1);
    panel.pictureLoad(&picture, 0);
    // Waits until the file was looked for.
    located(panel);
    QCOMPARE(panel.tiles().size(), 2);
    TextureThumbnail *added = panel.tiles().last();
    QCOMPARE(added->uuid(), pictureUuid);
    // The entry takes the path of the library's file with the same hash.
    QCOMPARE(added->filePath(), mStill);
    // The volume comes from the picture's entry.
    QCOMPARE(added->volume(), 0.75);
    // The picture's uuid finds the new tile.
    QCOMPARE(App::instance()->findTexture(pictureUuid), static_cast<InterfaceTexture *>(added));
}

void TestTextureWidget::pictureEntryOfKnownTile()
{
    TestPanel panel;
    auto *known = opened(panel.loadTexture(mStill));
    // A volume the picture's entry must not change.
    known->setVolume(0.5);
    const QString path = mMedia.absoluteFilePath("known.ini");
    {
        QSettings picture(path, QSettings::IniFormat);
        picture.beginGroup("textures");
        picture.beginWriteArray("entries");
        picture.setArrayIndex(0);
        // The known uuid with another file and volume: the tile keeps its own.
        TextureRecord::writeElement(picture, TextureEntry{known->uuid(), mOther, QImage(), QSize(1, 1), QUuid(), 0.1});
        picture.setArrayIndex(1);
        // A file that is nowhere adds no tile.
        TextureRecord::writeElement(
            picture, TextureEntry{QUuid::createUuid(), "/nowhere/none.png", QImage(), QSize(1, 1), QUuid(), 0.1});
        picture.endArray();
        picture.endGroup();
    }
    QSettings picture(path, SettingsFormat::format());
    panel.pictureLoad(&picture, 0);
    located(panel);
    // Only the known tile stays.
    QCOMPARE(panel.tiles(), QList<TextureThumbnail *>{known});
    QCOMPARE(known->filePath(), mStill);
    QCOMPARE(known->volume(), 0.5);
}

QString TestTextureWidget::pictureOf(const char *name, const QList<TextureEntry> &entries) const
{
    // In the media folder, and written once its QSettings goes at the return.
    const QString path = mMedia.absoluteFilePath(QLatin1String(name));
    QSettings picture(path, QSettings::IniFormat);
    picture.beginGroup("textures");
    picture.beginWriteArray("entries");
    for (int i = 0; i < entries.size(); ++i) {
        picture.setArrayIndex(i);
        TextureRecord::writeElement(picture, entries.at(i));
    }
    picture.endArray();
    picture.endGroup();
    return path;
}

void TestTextureWidget::pictureFilesNotFoundToldInOneBox()
{
    TestPanel panel;
    QList<TextureEntry> entries;
    QStringList names;
    // Eight entries whose files are all missing.
    for (int i = 0; i < 8; ++i) {
        names << QStringLiteral("/unmounted/film%1.mp4").arg(i);
        entries << TextureEntry{QUuid::createUuid(), names.last(), QImage(), QSize(64, 48), QUuid(), 1.0};
    }
    QSettings picture(pictureOf("eight.ini", entries), SettingsFormat::format());
    panel.pictureLoad(&picture, 0);
    located(panel);
    QVERIFY(panel.tiles().isEmpty());
    // One box for all eight, not one each.
    QCOMPARE(panel.warnings.size(), 1);
    // Each file is named in it, with native separators.
    for (const QString &name : qAsConst(names))
        QVERIFY2(panel.warnings.first().contains(QDir::toNativeSeparators(name) + ": the file was not found"),
                 qPrintable(panel.warnings.first()));
}

void TestTextureWidget::pictureEntryJoinsOnceFound()
{
    TestPanel panel;
    auto *known = opened(panel.loadTexture(mStill));
    const QString missing = "/unmounted/film.mp4";
    QSettings picture(pictureOf("joins.ini",
                                {TextureEntry{QUuid::createUuid(), missing, QImage(), QSize(64, 48), QUuid(), 1.0},
                                 TextureEntry{QUuid::createUuid(), mOther, QImage(), QSize(80, 40), QUuid(), 1.0}}),
                      SettingsFormat::format());
    // The entries are looked for off the GUI thread.
    panel.pictureLoad(&picture, 0);
    // A quit before the files were looked for writes the library as it was.
    QCOMPARE(panel.tiles(), QList<TextureThumbnail *>{known});
    // A save at this point writes neither of the picture's files.
    QVERIFY(panel.saveTextures());
    const QByteArray library = fileBytes(dataPath("textures.ini"));
    QVERIFY(library.contains(mStill.toUtf8()));
    QVERIFY(!library.contains(missing.toUtf8()));
    QVERIFY(!library.contains(mOther.toUtf8()));
    // The entry whose file is there joins the library; the other one never does.
    located(panel);
    QCOMPARE(panel.tiles().size(), 2);
    QCOMPARE(panel.tiles().last()->filePath(), mOther);
    QVERIFY(!panel.tiles().last()->isHidden());
    // The join marks the library as changed.
    QVERIFY(panel.libraryChanged());
}

void TestTextureWidget::pictureStreamRecord()
{
    TestPanel panel;
    QByteArray empty;
    {
        QDataStream out(&empty, QIODevice::WriteOnly);
        // An empty panel writes nothing at all to the stream.
        panel.pictureSave(&out);
    }
    QVERIFY(empty.isEmpty());

    const QUuid uuid = QUuid::createUuid();
    QImage picture(50, 25, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ByteWriter writer;
    // Version 100 and a count of 1, without a marker and without a hash.
    const QByteArray record = entryFields(writer.u32(100).u32(1), uuid, mStill, picture, QSize(80, 40)).bytes();
    QDataStream in(record);
    // The stream version with which the picture is read.
    in.setVersion(QDataStream::Qt_4_0);
    panel.pictureLoad(&in);
    QCOMPARE(in.status(), QDataStream::Ok);
    located(panel);
    QCOMPARE(panel.tiles().size(), 1);
    TextureThumbnail *tile = panel.tiles().first();
    QCOMPARE(tile->uuid(), uuid);
    // Version 100 carries no hash, so it is made from the file.
    QCOMPARE(tile->md5(), App::fileHash(mStill));
    // No volume in that form, so 1.
    QCOMPARE(tile->volume(), 1.0);

    // Held as a shape holds it, so the tile is written.
    const QSharedPointer<Texture> brush = heldTexture(tile);
    QByteArray written;
    {
        QDataStream out(&written, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_0);
        panel.pictureSave(&out);
    }
    ByteWriter expected;
    // Written back as version 101, with the marker, the count, the entry and the file's hash.
    entryFields(expected.u32(0x54455846).u32(101).u32(1), uuid, mStill, picture, QSize(80, 40))
        .append(App::fileHash(mStill).toRfc4122());
    QCOMPARE(written, expected.bytes());
}

void TestTextureWidget::pictureStreamCountBounded()
{
    TestPanel panel;
    // Version 101 then a huge count, with no entries after it.
    const QByteArray record = ByteWriter().u32(101).u32(0x7fffffff).bytes();
    QDataStream in(record);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Damaged record: texture entries count"));
    panel.pictureLoad(&in);
    // The count is refused before any entry is read, and the stream is marked damaged.
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    QVERIFY(panel.tiles().isEmpty());
}

void TestTextureWidget::presetRecord()
{
    TestPanel panel;
    auto *tile = opened(panel.loadTexture(mStill));
    // With no pick: the marker, version 101, and a null uuid's 16 zero bytes.
    QCOMPARE(savedRecord(panel), ByteWriter().u32(0x54455846).u32(101).append(QByteArray(16, '\0')).bytes());
    pick(panel, tile);
    // With a pick: the entry, then its hash.
    const QByteArray record = savedRecord(panel);
    ByteWriter expected;
    entryFields(expected.u32(0x54455846).u32(101), tile->uuid(), mStill, tile->thumbnailImage(), QSize(80, 40))
        .append(tile->md5().toRfc4122());
    QCOMPARE(record, expected.bytes());

    // A known tile is picked again; an unknown one is added and picked.
    panel.clearSelected();
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    loadRecord(panel, record);
    QCOMPARE(panel.currentTile(), tile);
    // A known tile is picked again at once, with the frame of a picked tile.
    QCOMPARE(tile->frameShape(), QFrame::Panel);
    // Told once the texture is open.
    QTRY_COMPARE_WITH_TIMEOUT(picks.count(), 1, 30000);

    // A panel without the tile: it adds the entry and picks it.
    TestPanel other;
    loadRecord(other, record);
    located(other);
    QCOMPARE(other.tiles().size(), 1);
    QCOMPARE(other.currentTile(), other.tiles().first());
    // The added entry marks the library as changed.
    QVERIFY(other.libraryChanged());
}

void TestTextureWidget::presetWithNullUuidClears()
{
    TestPanel panel;
    auto *tile = opened(panel.loadTexture(mStill));
    // The marker, version 101 and a null uuid.
    const QByteArray none = ByteWriter().u32(0x54455846).u32(101).append(QByteArray(16, '\0')).bytes();
    QSignalSpy picks(&panel, &TextureWidget::selectTexture);
    loadRecord(panel, none);
    // With nothing picked, the null uuid sends nothing.
    QCOMPARE(picks.count(), 0);
    pick(panel, tile);
    loadRecord(panel, none);
    // Two signals: the pick and the clear by the null record.
    QCOMPARE(picks.count(), 2);
    QCOMPARE(picks.last().first().value<InterfaceTexture *>(), nullptr);
    // No tile is current after the clear.
    QCOMPARE(panel.currentTile(), nullptr);
}

void TestTextureWidget::pickAfterPresetLoadWins()
{
    TestPanel panel;
    auto *known = opened(panel.loadTexture(mStill));
    // A file the library does not hold, under a new uuid.
    const TextureEntry entry{QUuid::createUuid(), mOther, QImage(), QSize(80, 40), QUuid(), 1.0};
    ByteWriter writer;
    // The entry followed by a null hash.
    const QByteArray record =
        entryFields(writer.u32(0x54455846).u32(101), entry.uuid, entry.fileName, entry.thumbnail, entry.size)
            .append(QUuid().toRfc4122())
            .bytes();
    // The user picks a tile while the preset's file is still looked for.
    loadRecord(panel, record);
    // The user's pick while the preset's file is still looked for.
    panel.thumbSelected(known);
    located(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!known->isLoading(), 30000);
    // The preset's tile is added all the same.
    QCOMPARE(panel.tiles().size(), 2);
    QCOMPARE(panel.currentTile(), known);
    // Added but not picked, it has no frame.
    QCOMPARE(panel.tiles().last()->frameShape(), QFrame::NoFrame);

    // Without a pick since, the preset's tile is picked once found.
    TestPanel other;
    opened(other.loadTexture(mStill));
    // With no pick after the loading, the preset's tile is picked once found.
    loadRecord(other, record);
    located(other);
    QCOMPARE(other.currentTile(), other.tiles().last());
    QCOMPARE(other.currentTile()->uuid(), entry.uuid);
}

QUENWICK_TEST_MAIN(TestTextureWidget)
#include "tst_texturewidget.moc"
