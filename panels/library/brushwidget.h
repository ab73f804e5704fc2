#ifndef BRUSHWIDGET_H
#define BRUSHWIDGET_H

#include "brushrecord.h"
#include "entrylocator.h"
#include "interfaces/pictureinterface.h"
#include "interfaces/presetinterface.h"
#include "libraryfile.h"
#include "loadfolder.h"
#include "lookreport.h"
#include "removedinuse.h"

#include <QDir>
#include <QScopedPointer>
#include <QWidget>

#include <functional>

class BrushThumbnail;
class InterfaceTexture;
class Thumbnail;

namespace Ui {
class BrushWidget;
}

// The brush-image library: a wall of image tiles and the library file
// "brushes.dat" in the data folder. Choosing a tile offers it as the brush
// image. Pictures hold the brush images in use, presets the selected one.
// An entry whose file is missing stays in the library; a library file that
// can't be read whole is kept as it is and never written over.
class BrushWidget : public QWidget, public PresetInterface, public PictureInterface
{
    Q_OBJECT
    Q_INTERFACES(PresetInterface PictureInterface)

public:
    explicit BrushWidget(QWidget *parent = nullptr);
    // Saves the library when it changed.
    ~BrushWidget() override;

    // Reads the library; without a library file every file of scanFolder
    // becomes a tile, in name order.
    void loadBrushes(const QDir &scanFolder);
    QList<BrushThumbnail *> tiles() const;
    BrushThumbnail *currentTile() const { return mCurrentTile; }
    bool libraryChanged() const { return mLibraryChanged; }

    void presetLoad(QDataStream *stream) override;
    void presetSave(QDataStream *stream) override;
    void pictureLoad(QSettings *settings, int phase) override;
    void pictureLoad(QDataStream *stream) override;
    void pictureSave(QSettings *settings) override;
    void pictureSave(QDataStream *stream) override;
    quint32 id() const override;

signals:
    void selectBrush(InterfaceTexture *source);

public slots:
    // Drops the selection and tells the main window.
    void clearSelected();
    void selectedBrush(InterfaceTexture *source);
    // Writes the library when it changed; false (and a warning) when it
    // could not be written, and it stays marked as changed.
    bool saveBrushes();
    void loadClicked();
    void thumbSelected(Thumbnail *tile);
    void on_mButtonClear_clicked();
    void on_mButtonRemove_clicked();
    // A tile for an image the user adds, also when it can't be read.
    BrushThumbnail *loadBrush(const QString &fileName);

protected:
    // The Load dialog, replaced in tests: the files chosen in it.
    virtual QStringList askOpenFileNames(const QString &folder);

private:
    using TileIndex = EntryLocator::Index<BrushThumbnail>;
    TileIndex indexTiles() const;
    BrushThumbnail *appendTile(BrushThumbnail *tile);
    void setSelectionEnabled(bool on);
    // A tile's image was read on the file service: a pick waiting for it is told.
    void tileReady(BrushThumbnail *tile);
    // A picture or preset entry: `then` gets its tile, found by its uuid at
    // once, else made once the file service has found its file; null when the
    // file is nowhere. No file is looked at on this thread. The index gains
    // the tile made.
    void resolveEntry(const BrushRecord &entry, TileIndex &index, const std::function<void(BrushThumbnail *)> &then);
    // A picture's entry: its shapes take its texture as it arrives
    // (TextureArrivals); one whose file is nowhere is kept for the shapes
    // that name it.
    void readPictureEntry(const BrushRecord &entry, TileIndex &index);
    // Once every picture entry has been looked for, or when the looks' bound
    // passed (bound), one box names the files found nowhere and those still
    // looked for.
    void reportNotFound(bool bound = false);
    bool readLibrary(QIODevice *file);
    // The entries of every brush image a brush holds, also of tiles removed
    // since and of picture entries whose files are nowhere.
    QList<BrushRecord> entriesInUse();

    QScopedPointer<Ui::BrushWidget> mUi;
    BrushThumbnail *mCurrentTile = nullptr;
    // The current tile waits for its image.
    bool mPickPending = false;
    bool mLibraryChanged = false;
    LibraryFile mLibrary;
    RemovedInUse<BrushRecord> mRemovedInUse;
    LoadFolder mLoadFolder;
    // Picture entries still looked for, and the files of those found nowhere.
    LookReport mLooks{[this]() { reportNotFound(true); }, this};
    QStringList mNotFound;
};

#endif // BRUSHWIDGET_H
