#include "texturewidget.h"
#include "ui_texturewidget.h"

#include "app/app.h"
#include "app/events/eventpicture.h"
#include "app/files/filedraft.h"
#include "app/files/filesaver.h"
#include "app/files/fileservice.h"
#include "app/files/settingsarray.h"
#include "app/files/settingsformat.h"
#include "app/noticebox.h"
#include "app/pooltask.h"
#include "app/pooltasks.h"
#include "panels/files/filedialog.h"
#include "panels/library/flowlayout.h"
#include "panels/library/texturethumbnail.h"
#include "textures/texture.h"
#include "textures/texturearrivals.h"
#include "textures/videolibrary.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QInputDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSharedPointer>

#include <algorithm>

namespace {

const char *const LibraryFile = "textures.ini";
const char *const LegacyLibraryFile = "textures.dat";
// The file a conversion under way writes; gone once the conversion ended.
const char *const ConversionKey = "ConversionUnderWay";
// The progress dialog's range.
const int ProgressSteps = 1000;

} // namespace

TextureWidget::TextureWidget(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::TextureWidget)
    , mLoadFolder(this, QStringLiteral("TextureDirectory"),
                  {QStandardPaths::MoviesLocation, QStandardPaths::PicturesLocation})
{
    mUi->setupUi(this);
    mUi->mTextureContainer->setLayout(new FlowLayout(-1, -1, -1));
    connect(mUi->mButtonLoad, &QPushButton::clicked, this, &TextureWidget::loadClicked);
    connect(mUi->mButtonClear, &QPushButton::clicked, this, &TextureWidget::on_mButtonClear_clicked);
    connect(mUi->mButtonRemove, &QPushButton::clicked, this, &TextureWidget::on_mButtonRemove_clicked);
    connect(mUi->mButtonConvert, &QPushButton::clicked, this, &TextureWidget::on_mButtonConvert_clicked);
    connect(mUi->mButtonRewind, &QToolButton::clicked, this, &TextureWidget::on_mButtonRewind_clicked);
    connect(mUi->mButtonPause, &QToolButton::clicked, this, &TextureWidget::on_mButtonPause_clicked);
    connect(mUi->mButtonPlay, &QToolButton::clicked, this, &TextureWidget::on_mButtonPlay_clicked);
    connect(mUi->mButtonRewindAll, &QToolButton::clicked, this, &TextureWidget::on_mButtonRewindAll_clicked);
    connect(mUi->mButtonPauseAll, &QToolButton::clicked, this, &TextureWidget::on_mButtonPauseAll_clicked);
    connect(mUi->mButtonPlayAll, &QToolButton::clicked, this, &TextureWidget::on_mButtonPlayAll_clicked);
    connect(mUi->mVolume, &QSlider::sliderMoved, this, &TextureWidget::on_mVolume_sliderMoved);
    connect(mUi->mVolume, &QSlider::valueChanged, this, &TextureWidget::on_mVolume_valueChanged);
    connect(App::instance()->events()->picture(), &EventPicture::newPicture, this, &TextureWidget::onNewPainting);
}

TextureWidget::~TextureWidget()
{
    delete mUi;
}

QList<TextureThumbnail *> TextureWidget::tiles() const
{
    QList<TextureThumbnail *> all = allTiles();
    all.erase(
        std::remove_if(all.begin(), all.end(), [this](TextureThumbnail *tile) { return mJoining.contains(tile); }),
        all.end());
    return all;
}

QList<TextureThumbnail *> TextureWidget::allTiles() const
{
    return mUi->mTextureContainer->findChildren<TextureThumbnail *>();
}

QWidget *TextureWidget::loadTexture(const QString &fileName)
{
    mLibraryChanged = true;
    return appendTile(connectTile(new TextureThumbnail(fileName, mUi->mTextureContainer)));
}

TextureThumbnail *TextureWidget::addEntry(const TextureEntry &entry)
{
    return appendTile(entryTile(entry));
}

TextureThumbnail *TextureWidget::entryTile(const TextureEntry &entry)
{
    auto *tile = new TextureThumbnail(entry.fileName, entry.thumbnail, entry.size, entry.uuid, entry.md5,
                                      mUi->mTextureContainer);
    tile->setVolume(entry.volume);
    return connectTile(tile);
}

TextureThumbnail *TextureWidget::connectTile(TextureThumbnail *tile)
{
    connect(tile, &Thumbnail::selected, this, &TextureWidget::thumbSelected);
    connect(tile, &TextureThumbnail::ready, this, &TextureWidget::tileReady);
    return tile;
}

TextureThumbnail *TextureWidget::appendTile(TextureThumbnail *tile)
{
    mUi->mTextureContainer->layout()->addWidget(tile);
    return tile;
}

TextureEntry TextureWidget::entryOf(const TextureThumbnail *tile) const
{
    TextureEntry entry;
    entry.uuid = tile->uuid();
    entry.fileName = tile->filePath();
    entry.thumbnail = tile->thumbnailImage();
    entry.size = tile->sourceSize();
    entry.md5 = tile->md5();
    entry.volume = tile->volume();
    return entry;
}

void TextureWidget::loadClicked()
{
    mLoadFolder.start([this](const QString &folder) {
        const QStringList files = askOpenFileNames(folder);
        for (const QString &file : files) {
            auto *tile = static_cast<TextureThumbnail *>(loadTexture(file));
            mLoadBatch << tile;
            if (tile->isLoading())
                mLooks.begin(tile->filePath());
            if (files.size() == 1)
                thumbSelected(tile);
        }
        mLoadFolder.remember(files);
    });
}

void TextureWidget::keepOnly(TextureThumbnail *tile)
{
    if (mKeeping && mKeeping != tile)
        mKeeping->letGo();
    mKeeping = tile;
}

void TextureWidget::tileReady(TextureThumbnail *tile)
{
    keepOnly(tile);
    if (tile == mCurrentTile && mPickPending)
        finishPick();
    if (mLoadBatch.contains(tile)) {
        mLooks.end(tile->filePath());
        reportUnplayable();
    }
}

void TextureWidget::reportUnplayable(bool bound)
{
    if (!mLooks.due() && !bound)
        return;
    QStringList unplayable = mNotFound;
    mNotFound.clear();
    QList<QPointer<TextureThumbnail>> opening;
    for (const QPointer<TextureThumbnail> &tile : qAsConst(mLoadBatch)) {
        if (tile && tile->isLoading())
            opening << tile;
        else if (tile && !tile->failure().isEmpty())
            unplayable << tr("%1: %2").arg(QDir::toNativeSeparators(tile->filePath()), tile->failure());
    }
    mLoadBatch = opening;
    // Files that were only slow to open are no news; those still looked for
    // at the bound while a file does not answer are, with what failed so far.
    // A busy machine's slow looks compute or wait for a processor, and so are
    // never held; yet a look the watch saw waiting for a processor may be
    // held a moment later: the looks left are weighed again at each look of
    // the watch until one is held or they all end.
    const QStringList stillLooking = mLooks.stillLooking();
    if (unplayable.isEmpty() && !stillLooking.isEmpty() && PoolTasks::heldThreads() == 0) {
        mLooks.tellAgainAfter(PoolTasks::HeldMs);
        return;
    }
    if (unplayable.isEmpty() && stillLooking.isEmpty())
        return;
    QStringList paragraphs;
    if (!unplayable.isEmpty())
        paragraphs << tr("These files could not be opened as textures:\n%1").arg(unplayable.join('\n'));
    if (!stillLooking.isEmpty())
        paragraphs << tr("These files are still being looked for or opened:\n%1").arg(stillLooking.join('\n'));
    const QString text = paragraphs.join(QStringLiteral("\n\n"));
    mLooks.told();
    // Their tiles stay, with the reason in their tooltip, as they would after
    // a restart; once the program quits, no question holds it up.
    if (!App::instance()->quitting())
        warn(text);
}

void TextureWidget::thumbSelected(Thumbnail *tile)
{
    ++mPicks;
    if (tile == mCurrentTile)
        return;
    if (mCurrentTile)
        mCurrentTile->deselect();
    mCurrentTile = qobject_cast<TextureThumbnail *>(tile);
    keepOnly(mCurrentTile);
    mPickPending = false;
    // Opening a file takes long: the thread pool opens it, and the pick ends when it is ready.
    if (mCurrentTile && !mCurrentTile->hasTexture()) {
        disableCurrentControls();
        mUi->mButtonClear->setEnabled(true);
        mUi->mButtonRemove->setEnabled(true);
        mPickPending = true;
        mCurrentTile->prepareTexture();
        // The brush takes the entry now, so that a shape drawn before the
        // file is open shows its texture once it is; the brush is not told
        // again then.
        mPickTold = TextureArrivals::instance()->isExpected(mCurrentTile->uuid());
        if (mPickTold)
            emit selectTexture(mCurrentTile);
        return;
    }
    mPickTold = false;
    finishPick();
}

void TextureWidget::finishPick()
{
    mPickPending = false;
    const bool told = mPickTold;
    mPickTold = false;
    if (mCurrentTile) {
        if (QSharedPointer<Texture> texture = mCurrentTile->texture()) {
            texture->setObjectName(mCurrentTile->objectName());
            mUi->mButtonClear->setEnabled(true);
            mUi->mButtonRemove->setEnabled(true);
            if (texture->isAnimated()) {
                mUi->mButtonPause->setEnabled(!texture->isPaused());
                mUi->mButtonPlay->setEnabled(texture->isPaused());
                mUi->mButtonRewind->setEnabled(true);
            }
            mUi->mButtonConvert->setEnabled(canConvert());
        } else {
            // A tile whose file can't be played can still be removed or cleared, nothing more.
            disableCurrentControls();
            mUi->mButtonClear->setEnabled(true);
            mUi->mButtonRemove->setEnabled(true);
        }
        mUi->mVolume->setValue(int(mCurrentTile->volume() * mUi->mVolume->maximum()));
        mUi->mVolume->setEnabled(true);
    } else {
        disableCurrentControls();
    }
    // A file that could not be opened leaves the brush without a texture.
    if (!told || !mCurrentTile || !mCurrentTile->hasTexture())
        emit selectTexture(mCurrentTile);
}

void TextureWidget::disableCurrentControls()
{
    for (QWidget *control : {static_cast<QWidget *>(mUi->mButtonClear), static_cast<QWidget *>(mUi->mButtonPause),
                             static_cast<QWidget *>(mUi->mButtonPlay), static_cast<QWidget *>(mUi->mButtonRemove),
                             static_cast<QWidget *>(mUi->mButtonRewind), static_cast<QWidget *>(mUi->mButtonConvert),
                             static_cast<QWidget *>(mUi->mVolume)})
        control->setEnabled(false);
}

void TextureWidget::clearSelected()
{
    ++mPicks;
    if (mCurrentTile) {
        mCurrentTile->deselect();
        mCurrentTile = nullptr;
    }
    disableCurrentControls();
}

void TextureWidget::selectedTexture(InterfaceTexture *source)
{
    if (source && source == static_cast<InterfaceTexture *>(mCurrentTile))
        return;
    clearSelected();
}

void TextureWidget::on_mButtonClear_clicked()
{
    ++mPicks;
    const bool convert = mUi->mButtonConvert->isEnabled();
    if (mCurrentTile) {
        mCurrentTile->deselect();
        mCurrentTile = nullptr;
        emit selectTexture(nullptr);
    }
    disableCurrentControls();
    mUi->mButtonConvert->setEnabled(convert);
}

void TextureWidget::on_mButtonRemove_clicked()
{
    ++mPicks;
    if (mCurrentTile) {
        TextureThumbnail *tile = mCurrentTile;
        mCurrentTile = nullptr;
        tile->deselect();
        // A brush may still draw with it: pictures keep storing its entry.
        if (QSharedPointer<Texture> texture = tile->loadedTexture())
            mRemovedInUse.keep(texture, entryOf(tile));
        delete tile;
        emit selectTexture(nullptr);
        mLibraryChanged = true;
    }
    disableCurrentControls();
}

void TextureWidget::onNewPainting()
{
    mRemovedInUse.releaseStandIns();
    clearSelected();
    for (TextureThumbnail *tile : tiles())
        tile->deselect();
}

void TextureWidget::carryTextures()
{
    for (TextureThumbnail *tile : allTiles()) {
        tile->carry();
        if (tile->carries())
            mCarrying.insert(tile->filePath(), tile);
    }
}

void TextureWidget::releaseCarried()
{
    mCarrying.clear();
    for (TextureThumbnail *tile : allTiles())
        tile->letCarriedGo();
}

void TextureWidget::on_mButtonRewind_clicked()
{
    if (!mCurrentTile)
        return;
    if (QSharedPointer<Texture> texture = mCurrentTile->texture())
        texture->rewind();
}

void TextureWidget::setPlaying(bool playing)
{
    if (!mCurrentTile)
        return;
    if (QSharedPointer<Texture> texture = mCurrentTile->texture()) {
        if (playing)
            texture->play();
        else
            texture->pause();
        mUi->mButtonPause->setEnabled(playing);
        mUi->mButtonPlay->setEnabled(!playing);
    }
}

void TextureWidget::on_mButtonRewindAll_clicked()
{
    forEachLoaded(&Texture::rewind);
}

void TextureWidget::on_mButtonPauseAll_clicked()
{
    forEachLoaded(&Texture::pause);
}

void TextureWidget::on_mButtonPlayAll_clicked()
{
    forEachLoaded(&Texture::play);
}

void TextureWidget::forEachLoaded(void (Texture::*action)())
{
    for (TextureThumbnail *tile : tiles()) {
        if (QSharedPointer<Texture> texture = tile->loadedTexture())
            (texture.data()->*action)();
    }
}

void TextureWidget::on_mVolume_valueChanged(int value)
{
    if (!mCurrentTile || !mCurrentTile->texture())
        return;
    mCurrentTile->setVolume(value / 1000.0);
    mLibraryChanged = true;
}

bool TextureWidget::canConvert() const
{
    return mCurrentTile && mCurrentTile->hasTexture() && !isConverting()
        && QFileInfo(mCurrentTile->filePath()).suffix().toLower() != QLatin1String("dxt");
}

void TextureWidget::on_mButtonConvert_clicked()
{
    if (!mCurrentTile || isConverting())
        return;
    // The file service looks at the film's folder first: the dialog opens
    // there when it is there, else (gone, or on a share that stopped
    // answering) in the home folder. A click while the look is under way
    // replaces it: one dialog opens.
    const QFileInfo source(mCurrentTile->filePath());
    mConvertFolder.lookAtFolders({source.absolutePath()},
                                 [this, source](const QString &folder) { chooseConversion(source, folder); });
}

void TextureWidget::chooseConversion(const QFileInfo &source, const QString &folder)
{
    if (isConverting())
        return;
    const QString target = askSaveFileName(QDir(folder).filePath(source.completeBaseName() + QStringLiteral(".dxt")));
    if (target.isEmpty())
        return;
    // libsquish's flags: the block format, then the colour fit.
    static const QList<QPair<QString, int>> types{{"DXT1", 1}, {"DXT3", 2}, {"DXT5", 4}};
    static const QList<QPair<QString, int>> speeds{{"FAST", 0x10}, {"NORMAL", 8}, {"SLOW", 0x100}};
    const int type = chooseFlag(tr("DXT Compression"), tr("Choose the type of compression"), types);
    if (type == 0)
        return;
    const int speed = chooseFlag(tr("DXT Compression Speed"), tr("Choose the speed of compression"), speeds);
    if (speed == 0)
        return;
    convert(source.absoluteFilePath(), target, type | speed);
}

int TextureWidget::chooseFlag(const QString &title, const QString &label, const QList<QPair<QString, int>> &choices)
{
    QStringList items;
    for (const auto &choice : choices)
        items << choice.first;
    const QString chosen = askItem(title, label, items);
    for (const auto &choice : choices) {
        if (choice.first == chosen)
            return choice.second;
    }
    return 0;
}

QSharedPointer<QObject> TextureWidget::openConverter(const QString &source)
{
    QObject *converter = VideoLibrary::openConverter(source);
    if (!converter)
        return {};
    // It gets no events: whichever thread lets it go last, the file service
    // deletes it, closing the film and the file it wrote.
    converter->moveToThread(nullptr);
    return QSharedPointer<QObject>(converter, [source](QObject *ended) {
        FileService::run(source, FileService::Urgency::Background, [ended]() { delete ended; });
    });
}

void TextureWidget::convert(const QString &source, const QString &target, int flags)
{
    // Shared with the conversion's task, which may outlive the panel at the quit.
    const QSharedPointer<QObject> converter = openConverter(source);
    if (!converter) {
        reportConversionFailure(source, tr("the video module could not be loaded"));
        return;
    }
    connect(converter.data(), SIGNAL(updatePosition(qint64, qint64)), this, SLOT(updatePosition(qint64, qint64)));
    // Not modal, so that the program can be quit meanwhile; Convert stays off
    // until this conversion ends.
    mProgressDialog = new QProgressDialog(tr("Converting..."), QString(), 0, ProgressSteps, this);
    // The keyboard stays where the user works: the box does not take it when
    // it shows, and its Cancel is not pressed by Return, Enter or Space (a
    // Return that ends a shape). Its click, or Escape in the box, cancels.
    mProgressDialog->setAttribute(Qt::WA_ShowWithoutActivating);
    auto *cancel = new QPushButton(tr("Cancel"));
    cancel->setAutoDefault(false);
    cancel->setDefault(false);
    cancel->setFocusPolicy(Qt::NoFocus);
    mProgressDialog->setCancelButton(cancel);
    mProgressDialog->setMinimumDuration(0);
    connect(mProgressDialog, &QProgressDialog::canceled, this, &TextureWidget::abortConversion);
    connect(mProgressDialog, &QDialog::rejected, this, &TextureWidget::abortConversion);
    mConverter = converter;
    mConversionTarget = target;
    mConversionStopped = false;
    mUi->mButtonConvert->setEnabled(false);
    // Should the program end before the conversion does, the next start
    // removes the draft it leaves.
    QSettings().setValue(QLatin1String(ConversionKey), target);
    // The answer comes back here; nothing waits for it. At the quit the
    // conversion stops at its next band of blocks and keeps the pictures
    // finished before, and the end of the program waits for it a bounded time.
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, source]() {
        watcher->deleteLater();
        QSettings().remove(QLatin1String(ConversionKey));
        delete mProgressDialog;
        mProgressDialog = nullptr;
        mConverter.clear();
        mUi->mButtonConvert->setEnabled(canConvert());
        // Empty when the file was written.
        const QString error = watcher->result();
        if (error.isEmpty() || mConversionStopped)
            return;
        reportConversionFailure(source, error);
    });
    watcher->setFuture(PoolTask<QString>::start([converter, target, flags]() {
        bool converted = false;
        QMetaObject::invokeMethod(converter.data(), "convert", Qt::DirectConnection, Q_RETURN_ARG(bool, converted),
                                  Q_ARG(QString, target), Q_ARG(double, 0.0), Q_ARG(int, flags));
        QString error;
        if (!converted)
            QMetaObject::invokeMethod(converter.data(), "errorString", Qt::DirectConnection,
                                      Q_RETURN_ARG(QString, error));
        return error;
    }));
}

void TextureWidget::reportConversionFailure(const QString &source, const QString &error)
{
    qWarning().noquote() << QStringLiteral("%1 not converted: %2").arg(source, error);
    warn(tr("%1 could not be converted: %2").arg(QDir::toNativeSeparators(source), error));
}

void TextureWidget::abortConversion()
{
    if (!mConverter)
        return;
    // What was converted so far is kept, and a stop is no failure to tell.
    mConversionStopped = true;
    QMetaObject::invokeMethod(mConverter.data(), "abortConvert", Qt::DirectConnection);
}

void TextureWidget::stopConversion()
{
    if (!mConverter)
        return;
    // The converter says what the file kept once it has stopped.
    qInfo().noquote() << QStringLiteral("Stopping the conversion into %1 for the quit").arg(mConversionTarget);
    // The pictures in flight are cut: those finished are kept.
    mConversionStopped = true;
    QMetaObject::invokeMethod(mConverter.data(), "cutConvert", Qt::DirectConnection);
}

void TextureWidget::updatePosition(qint64 total, qint64 position)
{
    // Files beyond the dialog's int range: the progress goes in steps of the whole.
    if (mProgressDialog && total > 0)
        mProgressDialog->setValue(int(qBound<qint64>(0, position * ProgressSteps / total, ProgressSteps)));
}

QStringList TextureWidget::askOpenFileNames(const QString &folder)
{
    return FileDialog::getOpenFileNames(this, tr("Choose Pictures and Videos"), folder);
}

QString TextureWidget::askSaveFileName(const QString &suggestion)
{
    const QFileInfo target(suggestion);
    return FileDialog::getSaveFileName(this, tr("Save Converted DXT"), target.path(), target.fileName(),
                                       tr("DXT Files (*.dxt)"));
}

QString TextureWidget::askItem(const QString &title, const QString &label, const QStringList &items)
{
    bool ok = false;
    const QString item = QInputDialog::getItem(this, title, label, items, 0, false, &ok);
    return ok ? item : QString();
}

void TextureWidget::warn(const QString &text)
{
    NoticeBox::warn(this, tr("Textures"), text);
}

// The library file.

void TextureWidget::loadTextures()
{
    App *app = App::instance();
    loadTextures(app->dataDir(), QDir(app->applicationDir().absoluteFilePath(QStringLiteral("textures"))));
}

void TextureWidget::loadTextures(const QDir &dataFolder, const QDir &firstStartFolder)
{
    removeCutConversion();
    mLoadFolder.setLibraryFolder(firstStartFolder.absolutePath());
    const QString library = dataFolder.absoluteFilePath(QLatin1String(LibraryFile));
    const QString legacy = dataFolder.absoluteFilePath(QLatin1String(LegacyLibraryFile));
    if (QFileInfo::exists(library)) {
        readLibraryFile(library);
    } else if (QFileInfo::exists(legacy)) {
        readLegacyLibrary(legacy);
    } else {
        scanFolder(firstStartFolder);
    }
}

void TextureWidget::removeCutConversion()
{
    QSettings settings;
    const QString target = settings.value(QLatin1String(ConversionKey)).toString();
    settings.remove(QLatin1String(ConversionKey));
    if (!target.isEmpty())
        FileDraft::removeDraftsLater(QFileInfo(target).absolutePath());
}

bool TextureWidget::readLibraryFile(const QString &path)
{
    QSettings settings(path, SettingsFormat::format());
    const QFileInfo info(path);
    if (settings.status() != QSettings::NoError || !info.isFile() || !info.isReadable()) {
        mLibraryUnreadable = true;
        qWarning().noquote() << QStringLiteral("Texture library %1 could not be read; it is left as it is").arg(path);
        warn(tr("The texture library %1 could not be read. It is left as it is, and the textures added now are "
                "not kept.")
                 .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    const QString damage = SettingsArray::read(settings, QStringLiteral("textures"), [&]() {
        readLibraryEntry(TextureRecord::readElement(settings));
        return true;
    });
    if (!damage.isEmpty())
        warn(tr("The texture library %1 is damaged; the entries it holds are read:\n\n%2")
                 .arg(QDir::toNativeSeparators(path), damage));
    return true;
}

void TextureWidget::readLibraryEntry(const TextureEntry &entry)
{
    // A file on a drive not mounted now is kept, and written back as it was.
    // The thread pool looks whether it is there and hashes an entry that has
    // no hash, so that no drive holds up the start.
    TextureThumbnail *tile = addEntry(entry);
    mLibraryChanged = true;
    tile->locateFile(entry.fileName, false, {},
                     [tile](const EntryLocator::Found &found) { tile->setMissing(!found.found); });
}

void TextureWidget::readLegacyLibrary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("Texture library %1 could not be opened").arg(path);
        return;
    }
    QList<TextureEntry> entries;
    bool hasHeader = false;
    TextureRecord::readLegacyLibrary(file, entries, hasHeader);
    for (const TextureEntry &entry : qAsConst(entries))
        readLibraryEntry(entry);
    // Only "textures.ini" is written: the next save moves the library there.
    mLibraryChanged = true;
}

void TextureWidget::scanFolder(const QDir &folder)
{
    qDebug() << "Looking for textures in" << folder.absolutePath();
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files)
        loadTexture(file.absoluteFilePath());
    mLibraryChanged = true;
}

bool TextureWidget::saveTextures()
{
    if (!mLibraryChanged)
        return true;
    const QString path = App::instance()->dataDir().absoluteFilePath(QLatin1String(LibraryFile));
    if (mLibraryUnreadable) {
        qWarning().noquote() << QStringLiteral(
                                    "Texture library %1 not saved: it could not be read at start, and is left as it is")
                                    .arg(path);
        return false;
    }
    // What is known now: a file still opening keeps the entry it was added
    // with, as no file may hold up the quit.
    const QList<TextureThumbnail *> all = tiles();
    // Written in memory, then to the disk whole through the file saver,
    // which tells why a write failed.
    QScopedPointer<QSettings> settings(SettingsFormat::unstored());
    settings->beginWriteArray(QStringLiteral("textures"));
    for (int i = 0; i < all.size(); ++i) {
        settings->setArrayIndex(i);
        TextureRecord::writeElement(*settings, entryOf(all.at(i)));
    }
    settings->endArray();
    QString error;
    if (!FileSaver::save(path, SettingsFormat::compose(*settings), &error)) {
        qWarning().noquote() << QStringLiteral("The texture library %1 could not be saved: %2").arg(path, error);
        return false;
    }
    mLibraryChanged = false;
    return true;
}

// Pictures and presets.

TextureWidget::TileIndex TextureWidget::indexTiles() const
{
    TileIndex index;
    for (TextureThumbnail *tile : allTiles()) {
        // The first tile of a uuid is the one found, as by its name.
        if (!index.byUuid.contains(tile->uuid()))
            index.byUuid.insert(tile->uuid(), tile);
        if (!mJoining.contains(tile))
            index.candidates.add(tile->filePath(), tile->md5());
    }
    return index;
}

void TextureWidget::resolveEntry(const TextureEntry &entry, TileIndex &index,
                                 const std::function<void(TextureThumbnail *)> &then)
{
    if (TextureThumbnail *tile = index.byUuid.value(entry.uuid)) {
        then(tile);
        return;
    }
    // Registered at once, so that the shapes read next await its texture;
    // it joins the library only once its file is found, and is neither
    // shown nor saved with the library before.
    TextureThumbnail *tile = entryTile(entry);
    tile->setParent(mUi->mTextureContainer);
    tile->hide();
    // A file the picture replaced had open under another entry stays open
    // for this one.
    const QPointer<TextureThumbnail> carrying = mCarrying.value(EntryLocator::firstPlace(entry.fileName));
    if (carrying && carrying->carries())
        tile->takeCarried(*carrying);
    mJoining.insert(tile);
    index.byUuid.insert(entry.uuid, tile);
    TextureArrivals::instance()->expect(entry.uuid);
    mLooks.begin(entry.fileName);
    tile->locateFile(
        entry.fileName, true, index.candidates, [this, tile, entry, then](const EntryLocator::Found &found) {
            mJoining.remove(tile);
            mLooks.end(entry.fileName);
            if (found.found) {
                mLibraryChanged = true;
                tile->setFilePath(found.fileName);
                tile->setMd5(found.md5);
                appendTile(tile)->show();
                then(tile);
                // An opening begun meanwhile announces the texture.
                TextureArrivals::instance()->withdraw(entry.uuid);
                reportUnplayable();
                return;
            }
            qWarning().noquote() << TextureLoader::notFound(entry.fileName);
            // An entry whose file is nowhere joins no library; the user is told
            // with the other files of the picture that can't be played.
            tile->setParent(nullptr);
            tile->deleteLater();
            then(nullptr);
            TextureArrivals::instance()->announce(entry.uuid, QSharedPointer<Texture>());
            mNotFound << tr("%1: %2").arg(QDir::toNativeSeparators(entry.fileName), tr("the file was not found"));
            reportUnplayable();
        });
}

void TextureWidget::readPictureEntry(const TextureEntry &entry, TileIndex &index)
{
    resolveEntry(entry, index, [this, entry](TextureThumbnail *tile) {
        if (!tile) {
            // Kept as the picture said it, for its shapes to keep naming it.
            mRemovedInUse.keepStandIn(entry);
            return;
        }
        tile->openTexture();
        if (tile->isLoading() && !mLoadBatch.contains(tile)) {
            mLoadBatch << tile;
            mLooks.begin(tile->filePath());
        }
    });
}

QList<TextureEntry> TextureWidget::entriesInUse()
{
    // The texture a finished load keeps for a pick is no use of its own.
    keepOnly(nullptr);
    QList<TextureEntry> entries;
    QSet<QUuid> written;
    // A texture still opening (or its file still looked for) for a
    // picture's shapes is in use as well.
    for (TextureThumbnail *tile : allTiles()) {
        if (tile->isInUse() || tile->isLoading() || tile->isLocating()) {
            written.insert(tile->uuid());
            entries << entryOf(tile);
        }
    }
    return entries + mRemovedInUse.entries(written);
}

void TextureWidget::pictureSave(QSettings *settings)
{
    const QList<TextureEntry> entries = entriesInUse();
    settings->beginGroup(QStringLiteral("textures"));
    settings->beginWriteArray(QStringLiteral("entries"), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        settings->setArrayIndex(i);
        TextureRecord::writeElement(*settings, entries.at(i));
    }
    settings->endArray();
    settings->endGroup();
}

void TextureWidget::pictureLoad(QSettings *settings, int phase)
{
    // The shapes' brushes, read in a later pass, find these tiles by uuid.
    if (phase != 0)
        return;
    settings->beginGroup(QStringLiteral("textures"));
    TileIndex index = indexTiles();
    SettingsArray::read(*settings, QStringLiteral("entries"), [&]() {
        readPictureEntry(TextureRecord::readElement(*settings), index);
        return true;
    });
    settings->endGroup();
}

void TextureWidget::pictureSave(QDataStream *stream)
{
    TextureRecord::writePictureRecord(*stream, entriesInUse());
}

void TextureWidget::pictureLoad(QDataStream *stream)
{
    QList<TextureEntry> entries;
    if (!TextureRecord::readPictureRecord(*stream, entries))
        return;
    TileIndex index = indexTiles();
    for (const TextureEntry &entry : qAsConst(entries))
        readPictureEntry(entry, index);
}

void TextureWidget::presetSave(QDataStream *stream)
{
    if (!mCurrentTile) {
        TextureRecord::writePresetRecord(*stream, nullptr);
        return;
    }
    const TextureEntry entry = entryOf(mCurrentTile);
    TextureRecord::writePresetRecord(*stream, &entry);
}

void TextureWidget::presetLoad(QDataStream *stream)
{
    bool selected = false;
    TextureEntry entry;
    if (!TextureRecord::readPresetRecord(*stream, selected, entry))
        return;
    if (!selected) {
        on_mButtonClear_clicked();
        return;
    }
    // A pick made after the preset was loaded (or a later preset's) wins
    // over this one, when its file is found after that.
    const quint64 pick = ++mPicks;
    TileIndex index = indexTiles();
    resolveEntry(entry, index, [this, pick](TextureThumbnail *tile) {
        if (tile && pick == mPicks) {
            thumbSelected(tile);
            tile->select();
        }
    });
}
