#include "brushwidget.h"
#include "ui_brushwidget.h"

#include "app/app.h"
#include "app/events/eventpicture.h"
#include "app/files/boundedreader.h"
#include "app/files/settingsarray.h"
#include "app/noticebox.h"
#include "brushrecord.h"
#include "brushthumbnail.h"
#include "flowlayout.h"
#include "panels/files/filedialog.h"
#include "textures/texturearrivals.h"
#include "textures/textureloader.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QSet>
#include <QSettings>

BrushWidget::BrushWidget(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::BrushWidget)
    , mLibrary(QStringLiteral("brushes.dat"), QStringLiteral("brush image"))
    , mLoadFolder(this, QStringLiteral("BrushDirectory"), {QStandardPaths::PicturesLocation})
{
    mUi->setupUi(this);
    // `appendTile` adds tiles through the container's layout, which this makes.
    new FlowLayout(mUi->mBrushContainer, -1, -1, -1);
    connect(mUi->mButtonAdd, &QPushButton::clicked, this, &BrushWidget::loadClicked);
    connect(mUi->mButtonClear, &QPushButton::clicked, this, &BrushWidget::on_mButtonClear_clicked);
    connect(mUi->mButtonRemove, &QPushButton::clicked, this, &BrushWidget::on_mButtonRemove_clicked);
    // Entries of the picture before that no shape took are not the new one's.
    connect(App::instance()->events()->picture(), &EventPicture::newPicture, this,
            [this]() { mRemovedInUse.releaseStandIns(); });
}

BrushWidget::~BrushWidget()
{
    saveBrushes();
}

quint32 BrushWidget::id() const
{
    return BrushRecord::Id;
}

QList<BrushThumbnail *> BrushWidget::tiles() const
{
    // Direct children only, so a tile deleted or unparented is out of the list at once.
    return mUi->mBrushContainer->findChildren<BrushThumbnail *>(QString(), Qt::FindDirectChildrenOnly);
}

BrushWidget::TileIndex BrushWidget::indexTiles() const
{
    TileIndex index;
    for (BrushThumbnail *tile : tiles()) {
        // With duplicate uuids the first tile wins; every tile's name and hash still joins the
        // candidates that `resolveEntry` searches.
        if (!index.byUuid.contains(tile->uuid()))
            index.byUuid.insert(tile->uuid(), tile);
        index.candidates.add(tile->fileName(), tile->md5());
    }
    return index;
}

BrushThumbnail *BrushWidget::appendTile(BrushThumbnail *tile)
{
    connect(tile, &Thumbnail::selected, this, &BrushWidget::thumbSelected);
    // `ready` ends a pick that is waiting for this tile's read.
    connect(tile, &BrushThumbnail::ready, this, &BrushWidget::tileReady);
    // Written back with the thumbnail it lacked.
    connect(tile, &BrushThumbnail::thumbnailMade, this, [this]() { mLibraryChanged = true; });
    mUi->mBrushContainer->layout()->addWidget(tile);
    return tile;
}

BrushThumbnail *BrushWidget::loadBrush(const QString &fileName)
{
    // A new file makes the library dirty, so it gets saved.
    mLibraryChanged = true;
    return appendTile(new BrushThumbnail(fileName, mUi->mBrushContainer));
}

void BrushWidget::loadBrushes(const QDir &scanFolder)
{
    mLoadFolder.setLibraryFolder(scanFolder.absolutePath());
    // Without a library file, each file of the folder, sorted by name ignoring case, becomes a
    // tile, and the scan is saved as the library even when it is empty.
    if (!mLibrary.exists()) {
        qDebug() << "Looking for brushes in" << scanFolder.absolutePath();
        const QStringList names = scanFolder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QString &name : names)
            loadBrush(scanFolder.filePath(name));
        mLibraryChanged = true;
        return;
    }
    QFile file;
    // Tiles read before the damage stay; `damaged` is told how many there are.
    if (mLibrary.open(file) && !readLibrary(&file))
        mLibrary.damaged(tiles().size());
}

bool BrushWidget::readLibrary(QIODevice *file)
{
    QDataStream stream(file);
    // The same version as `saveBrushes`, so the encoding matches.
    stream.setVersion(QDataStream::Qt_5_5);
    // A library without a header counts as version 100, with no hashes.
    quint32 version = 100;
    quint32 first = 0;
    stream >> first;
    if (first == BrushRecord::Id) {
        stream >> version;
    } else {
        // An older library without a header: written again with one.
        file->seek(0);
        stream.resetStatus();
        mLibraryChanged = true;
    }
    while (!stream.atEnd()) {
        BrushRecord entry;
        // An entry cut short fails here and the whole read reports damage.
        if (!entry.read(stream, version))
            return false;
        // An entry whose file is missing stays, so the next save keeps it.
        appendTile(new BrushThumbnail(entry, mUi->mBrushContainer))->lookAtFile();
    }
    return stream.status() == QDataStream::Ok;
}

bool BrushWidget::saveBrushes()
{
    // An unchanged library is not rewritten.
    if (!mLibraryChanged)
        return true;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_5);
    stream << BrushRecord::Id << BrushRecord::Version;
    // What is known now: an image still being read keeps the entry it was
    // added with, as no file may hold up the quit.
    for (BrushThumbnail *tile : tiles())
        tile->record().write(stream);
    // On a failed save the flag stays set, so a later call tries again.
    if (!mLibrary.save(bytes))
        return false;
    mLibraryChanged = false;
    return true;
}

void BrushWidget::loadClicked()
{
    mLoadFolder.start([this](const QString &folder) {
        const QStringList files = askOpenFileNames(folder);
        BrushThumbnail *tile = nullptr;
        for (const QString &file : files)
            tile = loadBrush(file);
        mLoadFolder.remember(files);
        // Only a single chosen file is picked, and that is the last tile made; with none chosen,
        // nothing changes.
        if (files.size() == 1)
            thumbSelected(tile);
    });
}

QStringList BrushWidget::askOpenFileNames(const QString &folder)
{
    return FileDialog::getOpenFileNames(this, tr("Choose Brushes"), folder, tr("Images (*.png)"));
}

void BrushWidget::setSelectionEnabled(bool on)
{
    mUi->mButtonRemove->setEnabled(on);
    mUi->mButtonClear->setEnabled(on);
}

void BrushWidget::thumbSelected(Thumbnail *tile)
{
    // Picking the same tile again does nothing, so a pending read is not asked for twice.
    if (tile == mCurrentTile)
        return;
    if (mCurrentTile)
        mCurrentTile->deselect();
    mCurrentTile = qobject_cast<BrushThumbnail *>(tile);
    // The pointer counts as a bool: a tile that is not a brush tile casts to null, and the buttons
    // are disabled.
    setSelectionEnabled(mCurrentTile);
    // Reading an image takes long: the pick is told once the file service has read it.
    mPickPending = mCurrentTile && !mCurrentTile->imageReady();
    // `selectBrush` goes out with null too when the tile was not a brush tile.
    if (mPickPending)
        mCurrentTile->prepareImage();
    else
        emit selectBrush(mCurrentTile);
}

void BrushWidget::tileReady(BrushThumbnail *tile)
{
    // `ready` from other tiles, or once the pick has been told, is ignored.
    if (tile != mCurrentTile || !mPickPending)
        return;
    mPickPending = false;
    emit selectBrush(tile);
}

void BrushWidget::clearSelected()
{
    if (mCurrentTile) {
        mCurrentTile->deselect();
        mCurrentTile = nullptr;
        emit selectBrush(nullptr);
    }
    setSelectionEnabled(false);
}

void BrushWidget::selectedBrush(InterfaceTexture *source)
{
    // Only this panel's own current tile keeps the selection; any other source, or null, clears
    // it.
    if (source && source == mCurrentTile)
        return;
    clearSelected();
}

void BrushWidget::on_mButtonClear_clicked()
{
    clearSelected();
}

void BrushWidget::on_mButtonRemove_clicked()
{
    if (mCurrentTile) {
        mCurrentTile->deselect();
        // A brush may still draw with it: pictures keep storing its entry.
        if (mCurrentTile->hasTexture())
            mRemovedInUse.keep(mCurrentTile->texture(), mCurrentTile->record());
        // Deleting the tile takes it out of `tiles()`, so the next save leaves it out.
        delete mCurrentTile;
        mCurrentTile = nullptr;
        emit selectBrush(nullptr);
        mLibraryChanged = true;
    }
    setSelectionEnabled(false);
}

void BrushWidget::resolveEntry(const BrushRecord &entry, TileIndex &index,
                               const std::function<void(BrushThumbnail *)> &then)
{
    // A known uuid calls `then` at once, before `resolveEntry` returns.
    if (BrushThumbnail *tile = index.byUuid.value(entry.uuid)) {
        then(tile);
        return;
    }
    // An entry whose file moved is found again by another tile's file of the
    // same hash or name, or by its name beside the picture being read.
    BrushThumbnail *tile = appendTile(new BrushThumbnail(entry, mUi->mBrushContainer));
    // Indexed before the search ends, so a later entry with the same uuid in the same load reuses
    // this tile.
    index.byUuid.insert(entry.uuid, tile);
    tile->locateFile(entry.fileName, true, index.candidates, [tile, entry, then](const EntryLocator::Found &found) {
        if (found.found) {
            tile->setFileName(found.fileName);
            tile->setMd5(found.md5);
            then(tile);
            return;
        }
        qWarning().noquote() << TextureLoader::notFound(entry.fileName);
        // An entry whose file is nowhere joins no library.
        tile->setParent(nullptr);
        tile->deleteLater();
        then(nullptr);
    });
}

void BrushWidget::readPictureEntry(const BrushRecord &entry, TileIndex &index)
{
    // The picture's shapes, read next, await an image not read yet.
    const BrushThumbnail *known = index.byUuid.value(entry.uuid);
    // A tile whose image is ready needs no announcement.
    if (known && known->imageReady())
        return;
    // Expected before `resolveEntry`, which may call back, and so announce, before it returns.
    TextureArrivals::instance()->expect(entry.uuid);
    // Every `begin` is matched by an `end` in the callback; `reportNotFound` waits until the looks
    // are due.
    mLooks.begin(entry.fileName);
    resolveEntry(entry, index, [this, entry](BrushThumbnail *tile) {
        mLooks.end(entry.fileName);
        if (tile) {
            tile->openForShapes();
        } else {
            // Kept as the picture said it, for its shapes to keep naming it.
            mRemovedInUse.keepStandIn(entry);
            // A null texture lets the shapes waiting on the uuid stop waiting.
            TextureArrivals::instance()->announce(entry.uuid, QSharedPointer<Texture>());
            mNotFound << tr("%1: %2").arg(QDir::toNativeSeparators(entry.fileName), tr("the file was not found"));
        }
        // Called after each entry; it reports only once the looks are due.
        reportNotFound();
    });
}

void BrushWidget::reportNotFound(bool bound)
{
    // Due once every image was looked for, or when the looks' bound passed.
    const QStringList stillLooking = mLooks.stillLooking();
    if (!mLooks.due() && !bound)
        return;
    // Images that are only slow to be found are no news.
    if (mNotFound.isEmpty())
        return;
    QString text = tr("These brush images were not found:\n%1").arg(mNotFound.join('\n'));
    if (!stillLooking.isEmpty())
        text += QStringLiteral("\n\n")
            + tr("These brush images are still being looked for:\n%1").arg(stillLooking.join('\n'));
    // Cleared and told, so the same misses are not reported again.
    mNotFound.clear();
    mLooks.told();
    // Once the program quits, no box holds it up.
    if (!App::instance()->quitting())
        NoticeBox::warn(this, tr("Brushes"), text);
}

QList<BrushRecord> BrushWidget::entriesInUse()
{
    QList<BrushRecord> entries;
    QSet<QUuid> written;
    for (BrushThumbnail *tile : tiles()) {
        if (tile->isInUse()) {
            written.insert(tile->uuid());
            entries << tile->record();
        }
    }
    return entries + mRemovedInUse.entries(written);
}

void BrushWidget::pictureSave(QSettings *settings)
{
    const QList<BrushRecord> entries = entriesInUse();
    settings->beginGroup(QStringLiteral("brushes"));
    // Each array element holds the keys of `BrushRecord::write(QSettings&)`.
    settings->beginWriteArray(QStringLiteral("entries"));
    for (int i = 0; i < entries.size(); ++i) {
        settings->setArrayIndex(i);
        entries.at(i).write(*settings);
    }
    settings->endArray();
    settings->endGroup();
}

void BrushWidget::pictureLoad(QSettings *settings, int phase)
{
    // Only phase 0 reads entries.
    if (phase != 0)
        return;
    settings->beginGroup(QStringLiteral("brushes"));
    // One index serves every entry, so tiles made for earlier entries are found by later ones.
    TileIndex index = indexTiles();
    SettingsArray::read(*settings, QStringLiteral("entries"), [&]() {
        BrushRecord entry;
        if (entry.read(*settings))
            readPictureEntry(entry, index);
        // An entry without a uuid is skipped, and reading goes on.
        return true;
    });
    settings->endGroup();
}

void BrushWidget::pictureSave(QDataStream *stream)
{
    const QList<BrushRecord> entries = entriesInUse();
    // With no entries, nothing is written, not even the header.
    if (entries.isEmpty())
        return;
    *stream << BrushRecord::Id << BrushRecord::Version << quint32(entries.size());
    for (const BrushRecord &entry : entries)
        entry.write(*stream);
}

void BrushWidget::pictureLoad(QDataStream *stream)
{
    quint32 version = 0;
    *stream >> version;
    quint32 count = 0;
    if (stream->status() != QDataStream::Ok
        || !BoundedReader::readCount(*stream, BrushRecord::MinimumSize, "brush image entries", count))
        return;
    TileIndex index = indexTiles();
    for (quint32 i = 0; i < count; ++i) {
        BrushRecord entry;
        // A bad entry stops the read; entries read before it stay resolved.
        if (!entry.read(*stream, version))
            return;
        readPictureEntry(entry, index);
    }
}

void BrushWidget::presetSave(QDataStream *stream)
{
    *stream << BrushRecord::Id << BrushRecord::Version;
    // Without a selection only a null uuid is written, and `presetLoad` clears the selection when
    // it reads one.
    if (mCurrentTile)
        mCurrentTile->record().write(*stream);
    else
        *stream << QUuid();
}

void BrushWidget::presetLoad(QDataStream *stream)
{
    quint32 version = 0;
    BrushRecord entry;
    *stream >> version >> entry.uuid;
    if (stream->status() != QDataStream::Ok)
        return;
    if (entry.uuid.isNull()) {
        on_mButtonClear_clicked();
        return;
    }
    // The uuid has already been read, so the rest of the entry follows from here.
    if (!entry.readAfterUuid(*stream, version))
        return;
    TileIndex index = indexTiles();
    resolveEntry(entry, index, [this](BrushThumbnail *tile) {
        if (tile) {
            // `thumbSelected` tells the pick, and `select` marks the tile.
            thumbSelected(tile);
            tile->select();
        }
    });
}
