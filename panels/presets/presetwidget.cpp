/*
 * Drives the preset panel. The constructor lists the folder, the name field keeps the list's
 * selection and the Save button in step, and Save and double click go through mFolder for a
 * checked path before PresetFile writes or reads the file for the registered participants. Control
 * input loads by list position, so its numbers follow the list's order: the folder's names as
 * first listed, then presets saved since, appended.
 */
#include "presetwidget.h"
#include "ui_presetwidget.h"

#include "app/app.h"
#include "app/files/filedraft.h"
#include "panels/presets/presetfile.h"

#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>

namespace {

const char *const FolderName = "presets";

// The text with its control characters as escapes, so a log entry stays one line.
QString printable(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

PresetWidget::PresetWidget(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::PresetWidget)
    , mFolder(QDir(App::instance()->dataDir().absoluteFilePath(QLatin1String(FolderName))))
{
    mUi->setupUi(this);
    connect(mUi->mButtonSave, &QPushButton::clicked, this, &PresetWidget::on_mButtonSave_clicked);
    connect(mUi->mPresetList, &QListWidget::itemClicked, this, &PresetWidget::on_mPresetList_itemClicked);
    connect(mUi->mPresetList, &QListWidget::itemDoubleClicked, this, &PresetWidget::on_mPresetList_itemDoubleClicked);
    connect(mUi->mPresetName, &QLineEdit::textChanged, this, &PresetWidget::on_mPresetName_textChanged);
    listFolder();
}

void PresetWidget::listFolder()
{
    const QDir &folder = mFolder.folder();
    // A folder just made holds no presets, so nothing is listed; a failure to make it is only
    // logged.
    if (!folder.exists()) {
        if (!QDir().mkpath(folder.absolutePath()))
            qWarning().noquote() << "Can't create the presets folder" << folder.absolutePath();
        return;
    }
    FileDraft::removeDrafts(folder);
    mUi->mPresetList->addItems(mFolder.names());
}

PresetWidget::~PresetWidget()
{
    delete mUi;
}

void PresetWidget::addPresetInterface(PresetInterface *participant)
{
    mParticipants.append(participant);
}

bool PresetWidget::loadPreset(const QString &path, QString *error)
{
    return PresetFile::load(path, mParticipants, error);
}

bool PresetWidget::savePreset(const QString &path, QString *error)
{
    return PresetFile::save(path, mParticipants, error);
}

void PresetWidget::oscPreset(const QString &path, const QVariantList &values)
{
    if (values.size() != 1)
        return;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return;
    bool ok = false;
    // The first four characters are skipped unread, so "load3" gives 3 and row 2. A number past
    // the list or below 1 finds no item, and nothing loads. No error is asked of the load, so a
    // failure is not shown.
    const int number = parts.last().mid(4).toInt(&ok);
    QListWidgetItem *item = ok ? mUi->mPresetList->item(number - 1) : nullptr;
    if (item)
        loadPreset(mFolder.path(item->text()));
}

void PresetWidget::on_mButtonSave_clicked()
{
    const QString name = mUi->mPresetName->text();
    const QString refusal = mFolder.refusal(name);
    if (!refusal.isEmpty()) {
        // The log gets the escaped name so it stays one line; the dialog shows the name as typed.
        qWarning().noquote() << QStringLiteral("Preset name \"%1\" refused: %2").arg(printable(name), refusal);
        QMessageBox::warning(this, tr("Preset Name Refused"),
                             tr("\"%1\" can't be the name of a preset: %2.").arg(name, refusal));
        return;
    }
    const QString path = mFolder.path(name);
    // Also a preset saved since the folder was listed.
    if (listedItem(name) || QFileInfo::exists(path)) {
        const QMessageBox::StandardButton answer =
            QMessageBox::question(this, tr("Overwrite?"), tr("Overwrite Preset?"), QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    QString error;
    if (!savePreset(path, &error)) {
        QMessageBox::warning(this, tr("Preset Not Saved"), tr("The preset \"%1\" was not saved. %2").arg(name, error));
        return;
    }
    // A new preset is appended at the end of the list, not sorted in among the listed ones.
    if (!listedItem(name))
        mUi->mPresetList->addItem(name);
}

void PresetWidget::on_mPresetList_itemClicked(QListWidgetItem *item)
{
    mUi->mPresetName->setText(item->text());
}

void PresetWidget::on_mPresetList_itemDoubleClicked(QListWidgetItem *item)
{
    QString error;
    if (!loadPreset(mFolder.path(item->text()), &error))
        QMessageBox::warning(this, tr("Preset Not Loaded"),
                             tr("The preset \"%1\" was not loaded. %2").arg(item->text(), error));
}

void PresetWidget::on_mPresetName_textChanged(const QString &text)
{
    // Save is enabled for any non-empty text; whether the name is refused is checked only on
    // click.
    mUi->mButtonSave->setEnabled(!text.isEmpty());
    QListWidgetItem *item = text.isEmpty() ? nullptr : listedItem(text);
    if (item)
        mUi->mPresetList->setCurrentItem(item);
    else
        mUi->mPresetList->clearSelection();
}

QListWidgetItem *PresetWidget::listedItem(const QString &name) const
{
    // Exact and case-sensitive, so "A" and "a" are different presets here; of equal items the
    // first is returned.
    const QList<QListWidgetItem *> items = mUi->mPresetList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return items.isEmpty() ? nullptr : items.first();
}
