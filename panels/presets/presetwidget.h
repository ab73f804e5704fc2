#ifndef PRESETWIDGET_H
#define PRESETWIDGET_H

#include "panels/presets/presetfolder.h"

#include <QList>
#include <QVariantList>
#include <QWidget>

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

    // Read and write a preset file at a full path, done when they return:
    // presets lie in the program's own data folder, not among a user's
    // files. False, with the reason in error, when nothing was read or
    // written (see PresetFile).
    bool loadPreset(const QString &path, QString *error = nullptr);
    bool savePreset(const QString &path, QString *error = nullptr);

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
    // Lists the folder's presets, removing the drafts of saves cut short,
    // or makes the folder when it is missing.
    void listFolder();

    Ui::PresetWidget *mUi = nullptr;
    QList<PresetInterface *> mParticipants;
    PresetFolder mFolder;
};

#endif // PRESETWIDGET_H
