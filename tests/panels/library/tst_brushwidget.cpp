/*
 * Tests the brush library panel and its tiles. Images added or found by a folder scan are read on
 * the thread pool, and the tests check their texture sizes, upright photos, refusals against the
 * media budget, and failure reasons. The panel writes its library to the data folder when it goes
 * away or saves, and the next panel reads it back, keeping entries whose files are missing or
 * unreadable. init deletes that library before each test, so every test starts from none. Library
 * bytes are built by hand with ByteWriter to check what is read and written. Picture and preset
 * saving and loading are covered too, as are entries whose images arrive through TextureArrivals
 * once their file is found.
 */
#include "bytewriter.h"
#include "filebytes.h"
#include "gl/glfixture.h"
#include "media/claimedsize.h"
#include "media/orientedphoto.h"
#include "media/testmedia.h"
#include "pipefile.h"
#include "testenvironment.h"
#include "waituntil.h"
#include "warninglog.h"

#include "app/app.h"
#include "panels/library/brushthumbnail.h"
#include "panels/library/brushwidget.h"
#include "textures/texture.h"
#include "textures/texturearrivals.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

// Lets InterfaceTexture pointers travel inside QVariant; initTestCase registers the type so that
// queued signals carrying it can be spied on.
Q_DECLARE_METATYPE(InterfaceTexture *)

namespace {

// The library that loadBrushes reads and that is written back when the panel goes away or
// saveBrushes runs; it lives in the application's data folder.
QString libraryPath()
{
    return App::instance()->dataDir().filePath(QStringLiteral("brushes.dat"));
}

// Writes a solid red PNG of the given size into the folder. Returns its path, or an empty string
// when saving fails, which several callers check with isEmpty.
QString writeImage(const QDir &folder, const QString &name, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString path = folder.filePath(name);
    return image.save(path, "PNG") ? path : QString();
}

// The file's MD5 digest as a QUuid: its 16 bytes fill the uuid in RFC 4122 byte order. Tiles
// report a file's hash in this form, and library entries store it in this form.
QUuid md5Of(const QString &path)
{
    return QUuid::fromRfc4122(QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Md5));
}

// A library entry of version 100 (no hash) as its layout describes it,
// without a thumbnail.
ByteWriter entry100(const QUuid &uuid, const QString &fileName, const QSize &size)
{
    // The zero after the name stands where the thumbnail goes; the size follows it, and there is
    // no hash after, unlike entries of version 101.
    ByteWriter bytes;
    bytes.uuid(uuid).string(fileName).u32(0).u32(quint32(size.width())).u32(quint32(size.height()));
    return bytes;
}

// Waits until the thread pool has read or looked at the files of the
// entries the panel read from its library.
bool settled(const BrushWidget &panel)
{
    // Asks the panel for its tiles afresh on each poll, so tiles added while waiting are seen too.
    // False only when waitUntil gives up before every tile has finished reading and locating.
    return waitUntil([&panel]() {
        const QList<BrushThumbnail *> tiles = panel.tiles();
        return std::none_of(tiles.begin(), tiles.end(),
                            [](BrushThumbnail *tile) { return tile->isLoading() || tile->isLocating(); });
    });
}

} // namespace

// QtTest runs the private slots below in the order they are declared, not the order they are
// defined, and runs init before each one.
class TestBrushWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy stores signal arguments as QVariant, so these types must be registered before
        // any spy in this class records them.
        qRegisterMetaType<InterfaceTexture *>();
        qRegisterMetaType<QSharedPointer<Texture>>();
    }
    void init();
    void imagesGetPowerOfTwoSides_data();
    void imagesGetPowerOfTwoSides();
    void firstStartScansFolderInNameOrder();
    void headerlessLibraryIsRewritten();
    void missingFileEntrySurvives();
    void unreadableImageShowsItsNameAfterRestart();
    void unreadableImageIsNotReadAgain_data();
    void unreadableImageIsNotReadAgain();
    void pipeNamedLikeAnImageRefusedAtOnce();
    void imagesHeldToTheMediaBudget_data();
    void imagesHeldToTheMediaBudget();
    void photosShownUpright_data();
    void photosShownUpright();
    void unreadableLibraryIsKept_data();
    void unreadableLibraryIsKept();
    void pictureSaveKeepsSelection();
    void presetSelectsLibraryTile();
    void pictureEntryArrivesForItsShapes_data();
    void pictureEntryArrivesForItsShapes();

private:
    // Lives as long as the test object, so images written here by one test stay there for the
    // tests after it; each test uses its own file names.
    QTemporaryDir mFolder;
};

void TestBrushWidget::init()
{
    QFile::remove(libraryPath());
    // A folder may stand at the library path, because the "not a file" row of
    // unreadableLibraryIsKept makes one; the line above removes only a plain file.
    QDir(libraryPath()).removeRecursively();
}

void TestBrushWidget::imagesGetPowerOfTwoSides_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("expected");
    // Each side of the texture rises to the next power of two: 300 becomes 512 and 200 becomes
    // 256. Sides that are already powers of two, such as 1 and 64, stay as they are.
    QTest::newRow("300x200") << QSize(300, 200) << QSize(512, 256);
    QTest::newRow("1x1") << QSize(1, 1) << QSize(1, 1);
    QTest::newRow("64x64") << QSize(64, 64) << QSize(64, 64);
}

void TestBrushWidget::imagesGetPowerOfTwoSides()
{
    QFETCH(QSize, size);
    QFETCH(QSize, expected);
    const QString path = writeImage(QDir(mFolder.path()), QStringLiteral("brush.png"), size);
    BrushWidget panel;
    // loadBrush hands back the tile at once, before the image is read, so the loading state can
    // still be seen on the next line.
    BrushThumbnail *tile = panel.loadBrush(path);
    // The image is read on the thread pool; the tile shows the file's name
    // meanwhile, its middle left out when it is too long for the tile.
    QVERIFY(tile->isLoading());
    // The name may be shortened, but it still begins with the first letter of "brush.png" and ends
    // with its last.
    QVERIFY2(tile->text().startsWith('b') && tile->text().endsWith('g'), qPrintable(tile->text()));
    QVERIFY(tile->fontMetrics().horizontalAdvance(tile->text()) <= tile->contentsRect().width());
    QCOMPARE(tile->toolTip(), QStringLiteral("brush.png\nLoading..."));
    QVERIFY(waitUntil([tile]() { return !tile->isLoading(); }));
    QVERIFY(!tile->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(tile->sourceSize(), expected);
    QCOMPARE(tile->toolTip(), QStringLiteral("brush.png\n%1x%2").arg(expected.width()).arg(expected.height()));
    // The hash is taken from the file's bytes, so it matches the digest this test computes itself.
    QCOMPARE(tile->md5(), md5Of(path));
    const QSharedPointer<Texture> texture = tile->texture();
    QVERIFY(texture);
    QCOMPARE(texture->textureSize(), expected);
    QCOMPARE(texture->objectName(), tile->objectName());
    // Adding a brush marks the library for writing.
    QVERIFY(panel.libraryChanged());
}

void TestBrushWidget::firstStartScansFolderInNameOrder()
{
    QTemporaryDir scan;
    const QDir folder(scan.path());
    // Written out of order and with mixed case, so that the expected a, b, C shows the scan sorts
    // names without regard to case; a byte-wise sort would put C first.
    for (const char *name : {"b.png", "C.png", "a.png"})
        QVERIFY(!writeImage(folder, QLatin1String(name), QSize(2, 2)).isEmpty());
    {
        BrushWidget panel;
        panel.loadBrushes(folder);
        QStringList names;
        for (BrushThumbnail *tile : panel.tiles())
            names.append(QFileInfo(tile->fileName()).fileName());
        QCOMPARE(names, QStringList({"a.png", "b.png", "C.png"}));
    }
    // Written as the panel went away.
    QVERIFY(fileBytes(libraryPath()).startsWith(ByteWriter().u32(0x42525348).u32(101).bytes()));
}

void TestBrushWidget::headerlessLibraryIsRewritten()
{
    const QString present = writeImage(QDir(mFolder.path()), QStringLiteral("present.png"), QSize(4, 2));
    const QUuid uuid = QUuid::createUuid();
    // Only an entry of version 100 is written, with no header in front of it.
    QVERIFY(writeFileBytes(libraryPath(), entry100(uuid, present, QSize(4, 2)).bytes()));
    BrushWidget panel;
    panel.loadBrushes(QDir(mFolder.path()));
    QVERIFY(settled(panel));
    QCOMPARE(panel.tiles().size(), 1);
    // A library read without a header is marked changed, so that it is written again in the
    // current layout.
    QVERIFY(panel.libraryChanged());
    QVERIFY(panel.saveBrushes());
    // Header, uuid and file name; the thumbnail the file gave; size and hash.
    ByteWriter head;
    head.u32(0x42525348).u32(101).uuid(uuid).string(present);
    // The size of 4 x 2 and the file's hash end the rewritten entry; the thumbnail lies between
    // the name and these.
    const QByteArray tail = ByteWriter().u32(4).u32(2).uuid(md5Of(present)).bytes();
    const QByteArray bytes = fileBytes(libraryPath());
    QVERIFY(bytes.startsWith(head.bytes()));
    QVERIFY(bytes.endsWith(tail));
    // The word straight after the name is 1, because the thumbnail, absent from the old entry, was
    // made from the file.
    QCOMPARE(bytes.mid(head.bytes().size(), 4), ByteWriter().u32(1).bytes());
    QVERIFY(!panel.libraryChanged());
}

void TestBrushWidget::unreadableImageShowsItsNameAfterRestart()
{
    QTemporaryDir scan;
    // A long name with spaces, so that the tile has to shorten it.
    const QString path = QDir(mFolder.path()).filePath(QStringLiteral("a damaged brush image.png"));
    QFile file(path);
    // Nine bytes that no image reader accepts.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a PNG") == 9);
    file.close();
    QString shown;
    QString tip;
    {
        BrushWidget panel;
        panel.loadBrushes(QDir(scan.path()));
        BrushThumbnail *tile = panel.loadBrush(path);
        QVERIFY(waitUntil([tile]() { return !tile->isLoading(); }));
        shown = tile->text();
        tip = tile->toolTip();
        QVERIFY2(shown.startsWith('a') && shown.endsWith('g'), qPrintable(shown));
        QVERIFY(tile->fontMetrics().horizontalAdvance(shown) <= tile->contentsRect().width());
        // The name line with its newline is 26 characters, so a length above 27 means at least two
        // characters of reason follow it.
        QVERIFY2(tip.startsWith(QStringLiteral("a damaged brush image.png\n")) && tip.size() > 27, qPrintable(tip));
    }
    // Written to the library at the panel's end, read back at the next start.
    BrushWidget panel;
    panel.loadBrushes(QDir(scan.path()));
    QVERIFY(settled(panel));
    QCOMPARE(panel.tiles().size(), 1);
    // After the restart the same text and tooltip come from the stored entry.
    QCOMPARE(panel.tiles().first()->text(), shown);
    QCOMPARE(panel.tiles().first()->toolTip(), tip);
}

void TestBrushWidget::unreadableImageIsNotReadAgain_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    // Half of a valid PNG yields a known reason. For the text that is not an image, the empty
    // reason means any non-empty reason is accepted.
    QTest::newRow("PNG cut short") << png.left(png.size() / 2) << "The file ends early: it was cut short";
    QTest::newRow("not an image") << QByteArray("not a PNG") << "";
}

void TestBrushWidget::unreadableImageIsNotReadAgain()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir scan;
    // The first start scans an empty folder.
    QTemporaryDir empty;
    const QString path = QDir(scan.path()).filePath(QStringLiteral("damaged.png"));
    QVERIFY(writeFileBytes(path, content));
    const auto readFailures = []() {
        return WarningLog::warnings().filter(QStringLiteral("Can't read brush image")).size();
    };
    QString told;
    {
        WarningLog log;
        BrushWidget panel;
        // The empty folder is scanned, so damaged.png reaches the library only through loadBrush.
        panel.loadBrushes(QDir(empty.path()));
        BrushThumbnail *tile = panel.loadBrush(path);
        QVERIFY(waitUntil([tile]() { return !tile->isLoading(); }));
        told = tile->failure();
        QVERIFY(!told.isEmpty());
        if (!reason.isEmpty())
            QCOMPARE(told, reason);
        // Each block makes a fresh WarningLog before its panel. In this first block the file is
        // read once and fails once.
        QCOMPARE(readFailures(), 1);
    }
    // The next starts keep the reason without reading the file again.
    for (int start = 0; start < 2; ++start) {
        WarningLog log;
        BrushWidget panel;
        panel.loadBrushes(QDir(empty.path()));
        QVERIFY(settled(panel));
        QCOMPARE(panel.tiles().size(), 1);
        QCOMPARE(panel.tiles().first()->failure(), told);
        // A remembered failure gives the tile no texture.
        QVERIFY(!panel.tiles().first()->texture());
        QCOMPARE(readFailures(), 0);
    }
    // Once the file changes it is read again.
    QVERIFY(!writeImage(QDir(scan.path()), QStringLiteral("damaged.png"), QSize(32, 16)).isEmpty());
    BrushWidget panel;
    panel.loadBrushes(QDir(empty.path()));
    QVERIFY(settled(panel));
    QCOMPARE(panel.tiles().first()->failure(), QString());
    QCOMPARE(panel.tiles().first()->sourceSize(), QSize(32, 16));
}

// A FIFO would hold the thread that reads it until another program writes
// to it, and the quit with it.
void TestBrushWidget::pipeNamedLikeAnImageRefusedAtOnce()
{
    QTemporaryDir scan;
    const QString path = QDir(mFolder.path()).filePath(QStringLiteral("pipe.png"));
    // A FIFO at a path ending in .png. The tile must refuse it before opening it, or the reading
    // thread would block.
    QVERIFY(makePipe(path));
    {
        BrushWidget panel;
        panel.loadBrushes(QDir(scan.path()));
        BrushThumbnail *tile = panel.loadBrush(path);
        QVERIFY(waitUntil([tile]() { return !tile->isLoading(); }));
        // The whole tooltip is compared: the name, then the reason for the refusal.
        QCOMPARE(tile->toolTip(),
                 QStringLiteral("pipe.png\nit is not a plain file (a folder, a pipe or a device) and is not read"));
    }
    // Released, had it waited.
    QVERIFY(!releasePipeReaders(path));
}

void TestBrushWidget::imagesHeldToTheMediaBudget_data()
{
    // claimed: the size the file's header claims, for an image of 8 x 8;
    // an invalid size keeps the image's own. reason: the start of why it is
    // refused; empty when it loads.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("claimed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("header claims 16000 x 12000")
        << QSize(8, 8) << QSize(16000, 12000)
        << "its picture of 16000 x 12000, made 16384 x 16384 for its texture, would take 3.33 GiB of memory, "
           "more than the 1.00 GiB one file may take";
    // 4096 x 2048 for its texture: about 112 MB.
    QTest::newRow("photo-sized image") << QSize(3000, 2000) << QSize() << QString();
}

// A brush image is checked against the media budget by the size its header
// claims, before it is decoded: one that would take more is refused in the
// budget's words, which its tile tells; one within it loads.
void TestBrushWidget::imagesHeldToTheMediaBudget()
{
    QFETCH(QSize, size);
    QFETCH(QSize, claimed);
    QFETCH(QString, reason);
    QTemporaryDir scan;
    const QString path = writeImage(QDir(scan.path()), QStringLiteral("large.png"), size);
    QVERIFY(!path.isEmpty());
    // Only rows with a valid claim rewrite the header through claimingSize. The pixels stay 8 x 8,
    // so any refusal comes from the claimed size alone.
    if (claimed.isValid())
        QVERIFY(writeFileBytes(path, claimingSize(fileBytes(path), claimed)));
    BrushWidget panel;
    BrushThumbnail *tile = panel.loadBrush(path);
    QVERIFY(waitUntil([tile]() { return !tile->isLoading(); }));
    QCOMPARE(tile->failure(), reason);
    if (reason.isEmpty()) {
        // A picture of 3000 x 2000 gets a texture of 4096 x 2048, each side rising to the next
        // power of two.
        QCOMPARE(tile->sourceSize(), QSize(4096, 2048));
        QVERIFY(tile->texture());
    } else {
        QCOMPARE(tile->toolTip(), "large.png\n" + reason);
        QVERIFY(!tile->texture());
    }
}

void TestBrushWidget::photosShownUpright_data()
{
    QTest::addColumn<int>("orientation");
    // The stored quadrants (0 to 3 in reading order) shown in reading order.
    QTest::addColumn<QVector<int>>("shown");
    QTest::addColumn<QSize>("size");
    // Orientation is the EXIF tag value. For 6, a quarter clockwise, the stored 64 x 32 picture
    // shows as 32 x 64, with stored quadrant 2 at the top left and 0 at the top right.
    QTest::newRow("without EXIF") << 0 << QVector<int>{0, 1, 2, 3} << QSize(64, 32);
    QTest::newRow("mirrored left to right") << 2 << QVector<int>{1, 0, 3, 2} << QSize(64, 32);
    QTest::newRow("half round") << 3 << QVector<int>{3, 2, 1, 0} << QSize(64, 32);
    QTest::newRow("a quarter clockwise") << 6 << QVector<int>{2, 0, 3, 1} << QSize(32, 64);
    QTest::newRow("across the other diagonal") << 7 << QVector<int>{3, 1, 2, 0} << QSize(32, 64);
    QTest::newRow("a quarter anticlockwise") << 8 << QVector<int>{1, 3, 0, 2} << QSize(32, 64);
}

// A phone's photo taken upright, its picture stored on its side with an
// EXIF orientation that says how it is shown: the brush image is upright.
void TestBrushWidget::photosShownUpright()
{
    QFETCH(int, orientation);
    QFETCH(QVector<int>, shown);
    QFETCH(QSize, size);
    // One distinct colour for each stored quadrant, so each sampled point tells which quadrant it
    // came from.
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    const QString path = QDir(mFolder.path()).filePath(QStringLiteral("photo%1.jpg").arg(orientation));
    // The photo is stored as 64 x 32 in every row; only the orientation tag differs between rows.
    QVERIFY(writeFileBytes(path, orientedPhoto(quadrantPicture(QSize(64, 32), colours), orientation)));
    BrushWidget panel;
    BrushThumbnail *tile = panel.loadBrush(path);
    QVERIFY(waitUntil([tile]() { return !tile->isLoading(); }));
    QCOMPARE(tile->sourceSize(), size);
    const QSharedPointer<Texture> texture = tile->texture();
    QVERIFY(texture);
    const QImage image = textureImage(*texture);
    const QImage thumbnail = tile->pixmap(Qt::ReturnByValue).toImage();
    // The thumbnail must be turned the same way as the texture, standing upright when the photo
    // does.
    QCOMPARE(thumbnail.height() > thumbnail.width(), size.height() > size.width());
    for (const QImage &picture : {image, thumbnail}) {
        for (int i = 0; i < 4; ++i) {
            // Samples the middle of each quadrant. For i = 3 on a 64 x 32 picture, x = 3 * 64 / 4
            // = 48 and y = 3 * 32 / 4 = 24.
            const int x = (2 * (i % 2) + 1) * picture.width() / 4;
            const int y = (2 * (i / 2) + 1) * picture.height() / 4;
            const QRgb expected = colours[shown.at(i)];
            // A tolerance of 12 per channel leaves room for JPEG's loss.
            QVERIFY2(fuzzyColour(picture.pixel(x, y), expected, 12), qPrintable(pixelReport(picture, x, y, expected)));
        }
    }
}

void TestBrushWidget::missingFileEntrySurvives()
{
    const QString present = writeImage(QDir(mFolder.path()), QStringLiteral("kept.png"), QSize(2, 2));
    const QString missing = QDir(mFolder.path()).filePath(QStringLiteral("gone.png"));
    ByteWriter library;
    library.u32(0x42525348).u32(101);
    const QUuid gone = QUuid::createUuid();
    // A version-101 entry for a file that does not exist: no thumbnail, a size of 8 x 8 and a null
    // hash.
    library.uuid(gone).string(missing).u32(0).u32(8).u32(8).uuid(QUuid());
    QVERIFY(writeFileBytes(libraryPath(), library.bytes()));
    {
        BrushWidget panel;
        panel.loadBrushes(QDir(mFolder.path()));
        QCOMPARE(panel.tiles().size(), 1);
        // The missing file still gets a tile, but with no texture.
        QVERIFY(!panel.tiles().first()->texture());
        panel.loadBrush(present);
    }
    // Written back byte for byte, before the image added.
    QVERIFY(fileBytes(libraryPath()).startsWith(library.bytes()));
    BrushWidget panel;
    panel.loadBrushes(QDir(mFolder.path()));
    // The kept entry comes first, and the image added later follows it.
    QCOMPARE(panel.tiles().size(), 2);
    QCOMPARE(panel.tiles().first()->uuid(), gone);
    QCOMPARE(panel.tiles().first()->fileName(), missing);
}

void TestBrushWidget::unreadableLibraryIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not a file") << QByteArray();
    ByteWriter truncated;
    // The header and a uuid, then a length of 40 with no bytes after it.
    truncated.u32(0x42525348).u32(101).uuid(QUuid::createUuid()).u32(40);
    QTest::newRow("entry cut short") << truncated.bytes();
    ByteWriter hugeThumbnail;
    hugeThumbnail.u32(0x42525348).u32(101).uuid(QUuid::createUuid()).string(QStringLiteral("x.png")).u32(1);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
    // A thumbnail flag of 1, then a 1 x 1 PNG. Bytes 16 to 23, where a PNG's IHDR holds its width
    // and height, are replaced with 2000000 for each side.
    QTest::newRow("thumbnail claims 2000000 pixels a side")
        << hugeThumbnail.bytes() + png.left(16) + ByteWriter().u32(2000000).u32(2000000).bytes() + png.mid(24);
}

void TestBrushWidget::unreadableLibraryIsKept()
{
    QFETCH(QByteArray, content);
    // Empty content stands for a folder at the library path, which cannot be read as a file.
    if (content.isEmpty())
        QVERIFY(QDir().mkpath(libraryPath()));
    else
        QVERIFY(writeFileBytes(libraryPath(), content));
    BrushWidget panel;
    panel.loadBrushes(QDir(mFolder.path()));
    // An unreadable library yields no tiles rather than a partial list.
    QVERIFY(panel.tiles().isEmpty());
    panel.loadBrush(writeImage(QDir(mFolder.path()), QStringLiteral("new.png"), QSize(2, 2)));
    // Saving refuses to overwrite the library it could not read, so the new image stays unsaved
    // and the library stays marked changed.
    QVERIFY(!panel.saveBrushes());
    QVERIFY(panel.libraryChanged());
    if (content.isEmpty())
        QVERIFY(QFileInfo(libraryPath()).isDir());
    else
        QCOMPARE(fileBytes(libraryPath()), content);
}

void TestBrushWidget::pictureSaveKeepsSelection()
{
    BrushWidget panel;
    BrushThumbnail *used = panel.loadBrush(writeImage(QDir(mFolder.path()), QStringLiteral("u.png"), QSize(2, 2)));
    BrushThumbnail *other = panel.loadBrush(writeImage(QDir(mFolder.path()), QStringLiteral("o.png"), QSize(2, 2)));
    // Waits until both images have been read, so that both tiles can hand out their textures.
    QVERIFY(waitUntil([used, other]() { return used->imageReady() && other->imageReady(); }));
    // A shape holds the first image; the second is selected, held as the
    // main brush would hold it.
    const QSharedPointer<Texture> shapeTexture = used->texture();
    panel.thumbSelected(other);
    // Taking the selected tile's texture, as the main brush would, must not change the selection
    // when the picture is saved.
    other->texture();
    QSignalSpy chosen(&panel, &BrushWidget::selectBrush);
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("p.ini")), QSettings::IniFormat);
    panel.pictureSave(&settings);
    // The save does not announce the selection again, and leaves it where it was.
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(panel.currentTile(), other);
    // Both tiles are written; entry 0 is the image the shape holds and entry 1 the selected one.
    QCOMPARE(settings.beginReadArray(QStringLiteral("brushes/entries")), 2);
    settings.setArrayIndex(0);
    QCOMPARE(settings.value(QStringLiteral("uuid")).toUuid(), used->uuid());
    QCOMPARE(settings.value(QStringLiteral("filename")).toString(), used->fileName());
    settings.setArrayIndex(1);
    QCOMPARE(settings.value(QStringLiteral("uuid")).toUuid(), other->uuid());
    settings.endArray();
}

void TestBrushWidget::presetSelectsLibraryTile()
{
    BrushWidget panel;
    BrushThumbnail *tile = panel.loadBrush(writeImage(QDir(mFolder.path()), QStringLiteral("p.png"), QSize(2, 2)));
    panel.thumbSelected(tile);
    QByteArray record;
    {
        QDataStream out(&record, QIODevice::WriteOnly);
        out.setVersion(7);
        // The preset is written with stream version 7, the same version the load below uses.
        panel.presetSave(&out);
    }
    panel.on_mButtonClear_clicked();
    QSignalSpy chosen(&panel, &BrushWidget::selectBrush);
    // presetLoad gets the record without its first four bytes.
    QDataStream in(record.mid(4));
    in.setVersion(7);
    panel.presetLoad(&in);
    QCOMPARE(panel.currentTile(), tile);
    // The preset finds the tile that already exists, the same pointer, instead of adding a second
    // one.
    QCOMPARE(panel.tiles().size(), 1);
    // A sunken frame marks the selected tile.
    QCOMPARE(tile->frameShadow(), QFrame::Sunken);
    // Told once the image is read.
    QTRY_COMPARE_WITH_TIMEOUT(chosen.count(), 1, 30000);
}

void TestBrushWidget::pictureEntryArrivesForItsShapes_data()
{
    // Where the picture's entry names the image: at its place, or at a path
    // where it is no more while a library tile of the same hash has it.
    QTest::addColumn<bool>("moved");
    QTest::newRow("in place") << false;
    QTest::newRow("moved, found by its hash") << true;
}

// A picture's entry: its shapes, read right after it, await its image,
// which comes once the thread pool has found and read its file; nothing of
// the file is read as the entry is read.
void TestBrushWidget::pictureEntryArrivesForItsShapes()
{
    QFETCH(bool, moved);
    const QString path = writeImage(QDir(mFolder.path()), QStringLiteral("shape.png"), QSize(8, 4));
    BrushWidget panel;
    if (moved) {
        // When the file is "moved", a library tile reads it first, so a tile with its hash already
        // exists.
        BrushThumbnail *library = panel.loadBrush(path);
        QVERIFY(waitUntil([library]() { return !library->isLoading(); }));
    }
    const QUuid uuid = QUuid::createUuid();
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("p.ini")), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("brushes"));
    settings.beginWriteArray(QStringLiteral("entries"));
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("uuid"), uuid);
    // In the moved case the entry names a path in a folder that does not exist, while its hash is
    // still that of the real file.
    settings.setValue(QStringLiteral("filename"), moved ? QDir(mFolder.path()).filePath("gone/shape.png") : path);
    settings.setValue(QStringLiteral("md5"), md5Of(path));
    settings.endArray();
    settings.endGroup();
    QSignalSpy arrived(TextureArrivals::instance(), &TextureArrivals::arrived);
    panel.pictureLoad(&settings, 0);
    // Right after pictureLoad returns, the uuid is awaited and nothing has arrived, because the
    // file is found and read later on the thread pool.
    QVERIFY(TextureArrivals::instance()->isExpected(uuid));
    QCOMPARE(arrived.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(arrived.count(), 1, 30000);
    QCOMPARE(arrived.first().at(0).toUuid(), uuid);
    const QSharedPointer<Texture> texture = arrived.first().at(1).value<QSharedPointer<Texture>>();
    QVERIFY(texture);
    QCOMPARE(texture->textureSize(), QSize(8, 4));
    // The texture takes its name from the entry's uuid, not from any tile.
    QCOMPARE(texture->objectName(), uuid.toString());
    QVERIFY(!TextureArrivals::instance()->isExpected(uuid));
    // In both cases the last tile names the real path, not the path the moved entry gave.
    QCOMPARE(panel.tiles().last()->fileName(), path);
}

QUENWICK_TEST_MAIN(TestBrushWidget)
#include "tst_brushwidget.moc"
