#ifndef PRESETWIDGET_H
#define PRESETWIDGET_H

#include "panels/presets/presetfolder.h"

#include <QList>
#include <QVariantList>
#include <QWidget>

#include <functional>

class PresetInterface;
class QListWidgetItem;

namespace Ui {
class PresetWidget;
}

// The preset panel: named snapshots of the settings of the panels and
// plug-ins that take part, one file each in the data folder's "presets".
// Typing a name and Save stores a preset; a double click on a listed preset
// loads it. The participants write and read their own records; the panel
// does not own them.
class PresetWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PresetWidget(QWidget *parent = nullptr);
    ~PresetWidget() override;

    // Participants in registration order, which is the order of the records.
    void addPresetInterface(PresetInterface *participant);
    const QList<PresetInterface *> &participants() const { return mParticipants; }

    // Read and write a preset file at a full path: the file is read or
    // written on the tasks' pool, the participants read or write their
    // records here; presetLoaded and presetSaved tell how it went (see
    // PresetFile). False when nothing was started, as the program quits.
    bool loadPreset(const QString &path);
    bool savePreset(const QString &path);

signals:
    // The presets of the folder are listed.
    void listed();
    // ok: the preset was read or written; else why not is in error.
    void presetLoaded(const QString &path, bool ok, const QString &error);
    void presetSaved(const QString &path, bool ok, const QString &error);

public slots:
    // Control input: with one value, loads the listed preset numbered (from 1)
    // by the path's last part from its fifth character on, as "load3".
    void oscPreset(const QString &path, const QVariantList &values);

private slots:
    void on_mButtonSave_clicked();
    void on_mPresetList_itemClicked(QListWidgetItem *item);
    void on_mPresetList_itemDoubleClicked(QListWidgetItem *item);
    void on_mPresetName_textChanged(const QString &text);

private:
    QListWidgetItem *listedItem(const QString &name) const;
    // Lists the folder's presets on the tasks' pool, removing the drafts of
    // saves cut short and making the folder when it is missing.
    void listFolder();
    // Asks before a present preset is overwritten, then saves it.
    void askAndSave(const QString &name, const QString &path, bool present);
    // Runs then once, on the signal's next answer for the path.
    void onAnswer(void (PresetWidget::*signal)(const QString &, bool, const QString &), const QString &path,
                  const std::function<void(bool, const QString &)> &then);

    Ui::PresetWidget *mUi = nullptr;
    QList<PresetInterface *> mParticipants;
    PresetFolder mFolder;
};

#endif // PRESETWIDGET_H
