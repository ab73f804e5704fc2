/*
 * The gradient library panel keeps its tiles in a flow layout inside the container, loads them
 * from "gradients.dat" and saves them back. Selecting a tile puts its stops in the ramp editor and
 * emits selectTexture. An edit gives the tile a new uuid, so each version of a gradient is an
 * entry of its own. Pictures store every version that something still draws with, including those
 * of removed tiles kept in mRemovedInUse; presets store only the selected tile. Tiles are found
 * among the container's direct children by an object name that is their uuid string.
 */
#include "gradientwidget.h"
#include "ui_gradientwidget.h"

#include "app/app.h"
#include "app/files/boundedreader.h"
#include "app/files/settingsarray.h"
#include "flowlayout.h"
#include "gradientrecord.h"
#include "gradientthumbnail.h"
#include "libraryfile.h"
#include "textures/images/texturegradient.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QSet>
#include <QSettings>

GradientWidget::GradientWidget(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::mGradientWidget)
    , mLibrary(QStringLiteral("gradients.dat"), QStringLiteral("gradient"))
{
    mUi->setupUi(this);
    // The layout is parented to the container and becomes its layout, with margins and spacing of
    // 2.
    new FlowLayout(mUi->mGradientContainer, 2, 2, 2);
    connect(mUi->mGradientEditor, &QColorRampEditor::rampChanged, this, &GradientWidget::gradientChanged);
    connect(mUi->mButtonAdd, &QPushButton::clicked, this, &GradientWidget::addClicked);
    connect(mUi->mButtonClear, &QPushButton::clicked, this, &GradientWidget::on_mButtonClear_clicked);
    connect(mUi->mButtonRemove, &QPushButton::clicked, this, &GradientWidget::on_mButtonRemove_clicked);
}

GradientWidget::~GradientWidget()
{
    // saveGradients sets mSaved at its start, so any earlier call, whatever it returned, skips
    // this one.
    if (!mSaved)
        saveGradients();
}

QList<GradientThumbnail *> GradientWidget::tiles() const
{
    // Only direct children of the container are taken, so the layout and the tiles' own children
    // are left out.
    return mUi->mGradientContainer->findChildren<GradientThumbnail *>(QString(), Qt::FindDirectChildrenOnly);
}

GradientThumbnail *GradientWidget::findTile(const QUuid &uuid) const
{
    return mUi->mGradientContainer->findChild<GradientThumbnail *>(uuid.toString(), Qt::FindDirectChildrenOnly);
}

void GradientWidget::appendTile(GradientThumbnail *tile)
{
    connect(tile, &Thumbnail::selected, this, &GradientWidget::thumbSelected);
    mUi->mGradientContainer->layout()->addWidget(tile);
}

GradientThumbnail *GradientWidget::addTile(const GradientRecord &entry)
{
    // An existing tile of the same uuid is returned unchanged and keeps its own stops.
    if (GradientThumbnail *tile = findTile(entry.uuid))
        return tile;
    auto *tile = new GradientThumbnail(entry.stops, entry.uuid, mUi->mGradientContainer);
    appendTile(tile);
    return tile;
}

GradientThumbnail *GradientWidget::addGradient(QDataStream *stream)
{
    GradientRecord entry;
    if (!entry.read(*stream))
        return nullptr;
    // The library may hold one uuid twice: every entry is a tile.
    auto *tile = new GradientThumbnail(entry.stops, entry.uuid, mUi->mGradientContainer);
    appendTile(tile);
    return tile;
}

void GradientWidget::loadGradients()
{
    if (!mLibrary.exists()) {
        // When there is no library file, the library starts with a single black, white and black
        // gradient.
        const GradientRecord first{QUuid::createUuid(),
                                   {{0.0, QColor(Qt::black)}, {0.5, QColor(Qt::white)}, {1.0, QColor(Qt::black)}}};
        addTile(first);
        return;
    }
    QFile file;
    if (!mLibrary.open(file))
        return;
    QDataStream stream(&file);
    // The same stream version is used in saveGradients, so the bytes written there read back the
    // same way.
    stream.setVersion(QDataStream::Qt_5_5);
    while (!stream.atEnd()) {
        if (!addGradient(&stream)) {
            // The first entry that fails ends the read; the number of tiles read so far is passed
            // to damaged().
            mLibrary.damaged(tiles().size());
            return;
        }
    }
}

bool GradientWidget::saveGradients()
{
    mSaved = true;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_5);
    for (GradientThumbnail *tile : tiles())
        GradientRecord{tile->uuid(), tile->stops()}.write(stream);
    return mLibrary.save(bytes);
}

void GradientWidget::setSelectionEnabled(bool on)
{
    mUi->mGradientEditor->setEnabled(on);
    mUi->mButtonRemove->setEnabled(on);
    mUi->mButtonClear->setEnabled(on);
}

void GradientWidget::thumbSelected(Thumbnail *tile)
{
    // Choosing the current tile again does nothing and emits nothing.
    if (tile == mCurrentTile)
        return;
    if (mCurrentTile)
        mCurrentTile->deselect();
    // A tile that is not a gradient gives null here, which disables the editor and emits
    // selectTexture(nullptr).
    mCurrentTile = qobject_cast<GradientThumbnail *>(tile);
    setSelectionEnabled(mCurrentTile);
    if (mCurrentTile)
        mUi->mGradientEditor->setRamp(mCurrentTile->stops());
    emit selectTexture(mCurrentTile);
}

void GradientWidget::addClicked()
{
    auto *tile = new GradientThumbnail(mUi->mGradientContainer);
    appendTile(tile);
    tile->select();
    // If select() already reported the tile through the selected signal, this call returns at its
    // first check.
    thumbSelected(tile);
}

void GradientWidget::gradientChanged()
{
    if (!mCurrentTile)
        return;
    const QGradientStops stops = mUi->mGradientEditor->ramp();
    // A changed gradient is a new version: whatever holds the earlier one
    // keeps it under the old uuid.
    if (stops != mCurrentTile->stops()) {
        // The new uuid leaves every texture already made under the old uuid, which is how
        // entriesInUse tells the versions apart.
        mCurrentTile->setUuid(QUuid::createUuid());
        mCurrentTile->setStops(stops);
    }
    // The signal is emitted on each edit so that the receiver takes the texture of the new
    // version.
    emit selectTexture(mCurrentTile);
}

void GradientWidget::clearSelected()
{
    if (!mCurrentTile)
        return;
    // deselect() drops the tile's strong hold on its texture.
    mCurrentTile->deselect();
    mCurrentTile = nullptr;
    setSelectionEnabled(false);
    mUi->mGradientEditor->resetRamp();
}

void GradientWidget::selectedTexture(InterfaceTexture *source)
{
    // Only our own tile reported back keeps the selection; any other source, null included, clears
    // it without emitting.
    if (source && source == mCurrentTile)
        return;
    clearSelected();
}

void GradientWidget::on_mButtonClear_clicked()
{
    if (!mCurrentTile)
        return;
    clearSelected();
    // clearSelected() emits nothing, so the receiver is told here that no gradient is chosen.
    emit selectTexture(nullptr);
}

void GradientWidget::on_mButtonRemove_clicked()
{
    GradientThumbnail *removed = mCurrentTile;
    if (!removed)
        return;
    // The editor shows the neutral ramp, not the stops of a gradient gone.
    clearSelected();
    // Brushes may still draw with its versions: pictures keep storing them.
    for (const QSharedPointer<TextureGradient> &texture : removed->liveTextures())
        mRemovedInUse.keep(texture, {QUuid(texture->objectName()), texture->stops()});
    delete removed;
    emit selectTexture(nullptr);
}

QList<GradientRecord> GradientWidget::entriesInUse()
{
    QList<GradientRecord> entries;
    QSet<QUuid> written;
    // Every held version of every tile is listed once by its uuid; a tile whose textures nothing
    // holds adds nothing.
    for (GradientThumbnail *tile : tiles()) {
        for (const QSharedPointer<TextureGradient> &texture : tile->liveTextures()) {
            const QUuid uuid(texture->objectName());
            if (written.contains(uuid))
                continue;
            written.insert(uuid);
            entries.append({uuid, texture->stops()});
        }
    }
    // The uuids already written are passed on, along with the entries kept for removed tiles.
    return entries + mRemovedInUse.entries(written);
}

void GradientWidget::pictureSave(QSettings *settings)
{
    settings->beginGroup(QStringLiteral("gradients"));
    settings->beginWriteArray(QStringLiteral("entries"));
    const QList<GradientRecord> entries = entriesInUse();
    for (int i = 0; i < entries.size(); ++i) {
        settings->setArrayIndex(i);
        entries[i].write(*settings);
    }
    settings->endArray();
    settings->endGroup();
}

void GradientWidget::pictureLoad(QSettings *settings, int phase)
{
    // Gradients are read in phase 0 only; other phases leave the panel unchanged.
    if (phase != 0)
        return;
    settings->beginGroup(QStringLiteral("gradients"));
    SettingsArray::read(*settings, QStringLiteral("entries"), [&]() {
        GradientRecord entry;
        // An entry whose uuid already has a tile is skipped without reading its stops, and an
        // entry with a bad uuid or bad stops is skipped as well.
        if (entry.readUuid(*settings) && !findTile(entry.uuid) && entry.readStops(*settings))
            addTile(entry);
        return true;
    });
    settings->endGroup();
}

void GradientWidget::pictureSave(QDataStream *stream)
{
    const QList<GradientRecord> entries = entriesInUse();
    // When no version is in use, no record is written at all; pictureLoad reads from the version
    // on.
    if (entries.isEmpty())
        return;
    *stream << RecordId << RecordVersion << quint32(entries.size());
    for (const GradientRecord &entry : entries)
        entry.write(*stream);
}

void GradientWidget::pictureLoad(QDataStream *stream)
{
    quint32 version = 0;
    *stream >> version;
    // A stream that failed, or a version other than RecordVersion, reads nothing further.
    if (stream->status() != QDataStream::Ok || version != RecordVersion)
        return;
    quint32 count = 0;
    // Each entry takes at least MinimumSize bytes, which bounds the count.
    if (!BoundedReader::readCount(*stream, GradientRecord::MinimumSize, "gradient entries", count))
        return;
    for (quint32 i = 0; i < count; ++i) {
        GradientRecord entry;
        // The first bad entry ends the read, and the tiles added before it stay.
        if (!entry.read(*stream))
            return;
        addTile(entry);
    }
}

void GradientWidget::presetSave(QDataStream *stream)
{
    *stream << RecordId << RecordVersion;
    if (!mCurrentTile) {
        *stream << QUuid();
        return;
    }
    GradientRecord{mCurrentTile->uuid(), mCurrentTile->stops()}.write(*stream);
}

void GradientWidget::presetLoad(QDataStream *stream)
{
    quint32 version = 0;
    *stream >> version;
    if (stream->status() != QDataStream::Ok || version != RecordVersion)
        return;
    GradientRecord entry;
    *stream >> entry.uuid;
    if (stream->status() != QDataStream::Ok)
        return;
    if (entry.uuid.isNull()) {
        clearSelected();
        return;
    }
    // The stops are read even when a tile of the uuid exists, and a bad stop list leaves the
    // selection as it was.
    if (!entry.readStops(*stream))
        return;
    // A gradient already in the library keeps its own stops.
    GradientThumbnail *tile = addTile(entry);
    thumbSelected(tile);
    tile->select();
    // thumbSelected() emits nothing when the tile was already current, so the signal is emitted
    // here in every case.
    emit selectTexture(mCurrentTile);
}
