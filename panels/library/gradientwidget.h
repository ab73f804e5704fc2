#ifndef GRADIENTWIDGET_H
#define GRADIENTWIDGET_H

#include "gradientrecord.h"
#include "interfaces/pictureinterface.h"
#include "interfaces/presetinterface.h"
#include "libraryfile.h"
#include "removedinuse.h"

#include <QList>
#include <QScopedPointer>
#include <QWidget>

class GradientThumbnail;
class InterfaceTexture;
class Thumbnail;

namespace Ui {
class mGradientWidget;
}

// The gradient library: a wall of gradient tiles, the colour ramp editor of
// the selected one, and the library file "gradients.dat" in the data folder.
// Choosing or editing a gradient offers it as the brush's texture. An edited
// gradient takes a new uuid, so pictures and presets that hold an earlier
// version keep showing it. Pictures hold the gradients their brushes use,
// presets the selected one.
class GradientWidget : public QWidget, public PresetInterface, public PictureInterface
{
    Q_OBJECT
    Q_INTERFACES(PresetInterface PictureInterface)

public:
    explicit GradientWidget(QWidget *parent = nullptr);
    // Saves the library unless it was saved already.
    ~GradientWidget() override;

    // Reads the library: an absent file gives the one default gradient; a file
    // that can't be read whole is kept as it is and never written over.
    void loadGradients();
    // Writes every gradient; false (and a warning) when it could not be written.
    bool saveGradients();
    // Reads one stream entry and adds its tile; null on a damaged entry.
    GradientThumbnail *addGradient(QDataStream *stream);

    QList<GradientThumbnail *> tiles() const;
    GradientThumbnail *currentTile() const { return mCurrentTile; }

    void presetLoad(QDataStream *stream) override;
    void presetSave(QDataStream *stream) override;
    void pictureLoad(QSettings *settings, int phase) override;
    void pictureLoad(QDataStream *stream) override;
    void pictureSave(QSettings *settings) override;
    void pictureSave(QDataStream *stream) override;
    quint32 id() const override { return RecordId; }

    static constexpr quint32 RecordId = 0x47524144;
    static constexpr quint32 RecordVersion = 100;

signals:
    void selectTexture(InterfaceTexture *source);

public slots:
    // Drops the selection without telling anyone.
    void clearSelected();
    // Another source was chosen: drop the selection unless it is ours.
    void selectedTexture(InterfaceTexture *source);
    void addClicked();
    void thumbSelected(Thumbnail *tile);
    // The editor's stops go into the selected gradient.
    void gradientChanged();
    void on_mButtonClear_clicked();
    void on_mButtonRemove_clicked();

private:
    GradientThumbnail *findTile(const QUuid &uuid) const;
    // A tile for the entry unless one with its uuid exists.
    GradientThumbnail *addTile(const GradientRecord &entry);
    void appendTile(GradientThumbnail *tile);
    void setSelectionEnabled(bool on);
    // The versions brushes hold now, one entry per uuid, in tile order, then
    // those of tiles removed since.
    QList<GradientRecord> entriesInUse();

    QScopedPointer<Ui::mGradientWidget> mUi;
    GradientThumbnail *mCurrentTile = nullptr;
    LibraryFile mLibrary;
    bool mSaved = false;
    RemovedInUse<GradientRecord> mRemovedInUse;
};

#endif // GRADIENTWIDGET_H
