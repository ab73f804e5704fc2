#ifndef TEXTUREWIDGET_H
#define TEXTUREWIDGET_H

#include "app/files/latestask.h"
#include "interfaces/pictureinterface.h"
#include "interfaces/presetinterface.h"
#include "panels/library/entrylocator.h"
#include "panels/library/loadfolder.h"
#include "panels/library/lookreport.h"
#include "panels/library/removedinuse.h"
#include "panels/library/texturerecord.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QWeakPointer>
#include <QWidget>

#include <functional>

class InterfaceTexture;
class QFileInfo;
class QProgressDialog;
class QSettings;
class Texture;
class TextureThumbnail;
class Thumbnail;

namespace Ui {
class TextureWidget;
}

// The texture library panel: the media files that shapes are textured with,
// one tile each in a wrapping grid. The user adds files, picks one as the
// brush's texture, removes it, clears the pick, pauses, plays and rewinds the
// picked texture or every loaded one, sets the picked texture's volume and
// converts the picked video into a DXT video file. The library is kept in
// "textures.ini" in the data folder; pictures store the textures in use and
// presets the picked one.
class TextureWidget : public QWidget, public PresetInterface, public PictureInterface
{
    Q_OBJECT
    Q_INTERFACES(PresetInterface PictureInterface)

public:
    explicit TextureWidget(QWidget *parent = nullptr);
    // Does not save: the main window saves the library at close.
    ~TextureWidget() override;

    // Reads the library: "textures.ini" in the data folder, else the older
    // "textures.dat" there, else every file of the application's "textures" folder.
    void loadTextures();
    void loadTextures(const QDir &dataFolder, const QDir &firstStartFolder);

    // The tiles in library order.
    QList<TextureThumbnail *> tiles() const;
    // True while the files of picture or preset entries are looked for,
    // before their tiles join the library.
    bool isResolving() const { return !mJoining.isEmpty(); }
    TextureThumbnail *currentTile() const { return mCurrentTile; }
    // True while a conversion runs.
    bool isConverting() const { return !mConverter.isNull(); }
    // Ends the conversion at once, for a quit: the pictures finished so far
    // stay a playable file, and nothing more is asked.
    void stopConversion();
    bool libraryChanged() const { return mLibraryChanged; }

    void presetLoad(QDataStream *stream) override;
    void presetSave(QDataStream *stream) override;
    quint32 id() const override { return TextureRecord::Id; }
    void pictureLoad(QSettings *settings, int phase) override;
    void pictureLoad(QDataStream *stream) override;
    void pictureSave(QSettings *settings) override;
    void pictureSave(QDataStream *stream) override;

signals:
    // The user picked this source (or none) as the brush's texture.
    void selectTexture(InterfaceTexture *source);

public slots:
    // Drops the pick without telling anybody.
    void clearSelected();
    // The main window's echo of any source's pick: another source's drops ours.
    void selectedTexture(InterfaceTexture *source);
    // Adds the file as a new tile, even when it can't be played; returns the tile.
    QWidget *loadTexture(const QString &fileName);
    // Writes "textures.ini" when the library changed; false (logged) when it
    // could not, and the library stays marked changed.
    bool saveTextures();
    void loadClicked();
    void thumbSelected(Thumbnail *tile);
    // The buttons and the slider, named after them. Clear drops the pick
    // and tells the sources; Remove deletes the picked tile.
    void on_mButtonClear_clicked();
    void on_mButtonRemove_clicked();
    // The picked texture, loaded when needed.
    void on_mButtonRewind_clicked();
    void on_mButtonPause_clicked() { setPlaying(false); }
    void on_mButtonPlay_clicked() { setPlaying(true); }
    void on_mButtonConvert_clicked();
    // Every texture somebody holds; nothing is loaded.
    void on_mButtonRewindAll_clicked();
    void on_mButtonPauseAll_clicked();
    void on_mButtonPlayAll_clicked();
    // The picked texture's volume, in thousandths.
    void on_mVolume_sliderMoved(int value) { on_mVolume_valueChanged(value); }
    void on_mVolume_valueChanged(int value);
    void onNewPainting();
    // A load replaces the picture shown: the textures of the picture before
    // stay open until the new one is read (releaseCarried), and the shapes
    // that name the same files, as they were when opened, take them at once.
    void carryTextures();
    void releaseCarried();
    // The converter's progress: the source's size in bytes and the position reached.
    void updatePosition(qint64 total, qint64 position);

protected:
    // The dialogs, replaced in tests.
    virtual QStringList askOpenFileNames(const QString &folder);
    virtual QString askSaveFileName(const QString &suggestion);
    // The chosen item, or empty when cancelled.
    virtual QString askItem(const QString &title, const QString &label, const QStringList &items);
    virtual void warn(const QString &text);

private:
    // Pause or Play of the picked texture.
    void setPlaying(bool playing);
    // A picked video that is not a DXT video file, and no conversion running.
    bool canConvert() const;
    // Convert's dialogs, once the film's folder (or the home folder) was
    // looked at: the file to write, then the compression; the conversion
    // starts unless one is cancelled.
    void chooseConversion(const QFileInfo &source, const QString &folder);
    // The flag of the item the user chooses; 0 when cancelled.
    int chooseFlag(const QString &title, const QString &label, const QList<QPair<QString, int>> &choices);
    // Runs the video module's converter on the thread pool behind a progress
    // dialog, which leaves the program free to be quit meanwhile; a failure
    // is told when it ends.
    void convert(const QString &source, const QString &target, int flags);
    // The video module's converter of the source, deleted on the thread pool
    // once nothing holds it: its end closes the film, which a drive that
    // stopped answering may hold. Null without the module.
    static QSharedPointer<QObject> openConverter(const QString &source);
    void reportConversionFailure(const QString &source, const QString &error);
    // Cancel: the conversion ends at once, keeping the pictures finished so far.
    void abortConversion();
    // Rewind, pause or play on every texture somebody holds.
    void forEachLoaded(void (Texture::*action)());
    void disableCurrentControls();
    // Sets the controls for the picked tile and tells the main window.
    void finishPick();
    // A tile's opening on the thread pool ended: a pick waiting for it ends,
    // the texture that tile keeps for a pick replaces the one kept before,
    // and the files of the last Load that can't be played are told.
    void tileReady(TextureThumbnail *tile);
    // Lets every tile but this one (none for null) go of the texture it kept for a pick.
    void keepOnly(TextureThumbnail *tile);
    // Once every file of a Load, a picture or a preset has been looked for
    // and opened, or when the looks' bound passed (bound), one box names the
    // files that can't be played and those still looked for.
    void reportUnplayable(bool bound = false);

    // The tiles of the library and those still joining it.
    QList<TextureThumbnail *> allTiles() const;
    // The tile appended to the grid.
    TextureThumbnail *appendTile(TextureThumbnail *tile);
    // A new tile of a stored entry, connected, in no grid yet.
    TextureThumbnail *entryTile(const TextureEntry &entry);
    TextureThumbnail *connectTile(TextureThumbnail *tile);
    // A new tile of a stored entry, connected and appended; the library is
    // not marked changed.
    TextureThumbnail *addEntry(const TextureEntry &entry);
    TextureEntry entryOf(const TextureThumbnail *tile) const;
    // A library-file entry: a missing file is kept, shown as missing once
    // the thread pool has looked.
    void readLibraryEntry(const TextureEntry &entry);
    using TileIndex = EntryLocator::Index<TextureThumbnail>;
    TileIndex indexTiles() const;
    // A picture or preset entry's tile to `then`: known uuids give their tile
    // at once; otherwise a tile of the entry stands for it, its texture
    // expected, while the thread pool looks for its file (a moved one among
    // the tiles' files): it joins the library once the file is found, and
    // goes again when the file is nowhere (null). The index gains the tile.
    void resolveEntry(const TextureEntry &entry, TileIndex &index, const std::function<void(TextureThumbnail *)> &then);
    // A picture's entry: its tile starts opening for the shapes read next (the
    // files that can't be played or are not there are told as after Load),
    // and one whose file is nowhere is kept for the shapes that name it.
    void readPictureEntry(const TextureEntry &entry, TileIndex &index);
    // The entries of every texture of this library that somebody holds or
    // that is still opening, also of tiles removed since and of entries whose
    // files are nowhere.
    QList<TextureEntry> entriesInUse();
    // The drafts beside a conversion that an earlier run ended before it did.
    void removeCutConversion();
    bool readLibraryFile(const QString &path);
    void readLegacyLibrary(const QString &path);
    void scanFolder(const QDir &folder);

    Ui::TextureWidget *mUi;
    TextureThumbnail *mCurrentTile = nullptr;
    bool mLibraryChanged = false;
    // Set when "textures.ini" exists but could not be read: it is never written over.
    bool mLibraryUnreadable = false;
    QProgressDialog *mProgressDialog = nullptr;
    // Held while it converts; its end closes the source film, on the thread
    // pool (openConverter).
    QSharedPointer<QObject> mConverter;
    QString mConversionTarget;
    bool mConversionStopped = false;
    // The look at the film's folder before Convert's save dialog opens there.
    LatestAsk mConvertFolder{this};
    // The current tile waits for its texture.
    bool mPickPending = false;
    // The brush was told of the pick while the tile's file was opening.
    bool mPickTold = false;
    // Counts the picks, clears and preset loads, so that a preset's pick
    // that waited for its file knows whether another came since.
    quint64 mPicks = 0;
    // The tiles of picture and preset entries whose files are looked for.
    QSet<TextureThumbnail *> mJoining;
    // The tile whose opening ended last: it keeps its texture for a pick,
    // which then decodes nothing again. One tile at a time, and none once
    // another tile is picked, so the library holds one file's memory at most.
    QPointer<TextureThumbnail> mKeeping;
    // The tiles that carry their texture across a picture switch, by file.
    QHash<QString, QPointer<TextureThumbnail>> mCarrying;
    // The tiles of Load still opening or not yet reported.
    QList<QPointer<TextureThumbnail>> mLoadBatch;
    // The files of picture entries found nowhere, not yet reported.
    QStringList mNotFound;
    LookReport mLooks{[this]() { reportUnplayable(true); }, this};
    // Removed tiles whose texture a brush still holds, and picture entries
    // whose file is nowhere: pictures store them.
    RemovedInUse<TextureEntry> mRemovedInUse;
    LoadFolder mLoadFolder;
};

#endif // TEXTUREWIDGET_H
