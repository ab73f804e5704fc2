#include "presetwidget.h"
#include "ui_presetwidget.h"

#include "app/app.h"
#include "app/files/filesaver.h"
#include "app/pooltask.h"
#include "panels/presets/presetfile.h"

#include <QDebug>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QPair>

#include <memory>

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
    if (PoolTasks::closing())
        return;
    auto *listing = new QFutureWatcher<QStringList>(this);
    connect(listing, &QFutureWatcherBase::finished, this, [this, listing]() {
        listing->deleteLater();
        // Presets saved meanwhile are listed already.
        for (const QString &name : listing->result()) {
            if (!listedItem(name))
                mUi->mPresetList->addItem(name);
        }
        emit listed();
    });
    const QString folderPath = mFolder.folder().absolutePath();
    listing->setFuture(PoolTask<QStringList>::start([folderPath]() {
        const PresetFolder folder{QDir(folderPath)};
        if (!folder.folder().exists()) {
            if (!QDir().mkpath(folder.folder().absolutePath()))
                qWarning().noquote() << "Can't create the presets folder" << folder.folder().absolutePath();
            return QStringList();
        }
        FileSaver::removeDrafts(folder.folder(), PresetFolder::Suffix);
        return folder.names();
    }));
}

PresetWidget::~PresetWidget()
{
    delete mUi;
}

void PresetWidget::addPresetInterface(PresetInterface *participant)
{
    mParticipants.append(participant);
}

bool PresetWidget::loadPreset(const QString &path)
{
    if (PoolTasks::closing())
        return false;
    // The bytes and why they could not be read.
    using Read = QPair<QByteArray, QString>;
    auto *reading = new QFutureWatcher<Read>(this);
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, path]() {
        reading->deleteLater();
        if (PoolTasks::closing())
            return;
        const Read read = reading->result();
        QString error = read.second;
        const bool ok = error.isEmpty() && PresetFile::apply(read.first, path, mParticipants, &error);
        emit presetLoaded(path, ok, error);
    });
    reading->setFuture(PoolTask<Read>::start([path]() {
        Read read;
        if (!PresetFile::fetch(path, read.first, &read.second) && read.second.isEmpty())
            read.second = tr("It could not be read.");
        return read;
    }));
    return true;
}

bool PresetWidget::savePreset(const QString &path)
{
    if (PoolTasks::closing())
        return false;
    QByteArray bytes;
    QString error;
    if (!PresetFile::compose(path, mParticipants, bytes, &error)) {
        emit presetSaved(path, false, error);
        return true;
    }
    auto *writing = new QFutureWatcher<QString>(this);
    connect(writing, &QFutureWatcherBase::finished, this, [this, writing, path]() {
        writing->deleteLater();
        const QString error = writing->result();
        emit presetSaved(path, error.isEmpty(), error);
    });
    writing->setFuture(PoolTask<QString>::start([path, bytes]() {
        QString error;
        if (PoolTasks::stopping())
            return tr("The program quit first.");
        if (!PresetFile::write(path, bytes, &error) && error.isEmpty())
            error = tr("It could not be written.");
        return error;
    }));
    return true;
}

void PresetWidget::oscPreset(const QString &path, const QVariantList &values)
{
    if (values.size() != 1)
        return;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return;
    bool ok = false;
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
        qWarning().noquote() << QStringLiteral("Preset name \"%1\" refused: %2").arg(printable(name), refusal);
        QMessageBox::warning(this, tr("Preset Name Refused"),
                             tr("\"%1\" can't be the name of a preset: %2.").arg(name, refusal));
        return;
    }
    const QString path = mFolder.path(name);
    if (listedItem(name)) {
        askAndSave(name, path, true);
        return;
    }
    // A preset saved since the folder was listed is looked for on the tasks' pool.
    if (PoolTasks::closing())
        return;
    auto *looking = new QFutureWatcher<bool>(this);
    connect(looking, &QFutureWatcherBase::finished, this, [this, looking, name, path]() {
        looking->deleteLater();
        if (!PoolTasks::closing())
            askAndSave(name, path, looking->result());
    });
    looking->setFuture(PoolTask<bool>::start([path]() { return QFileInfo::exists(path); }));
}

void PresetWidget::askAndSave(const QString &name, const QString &path, bool present)
{
    if (present) {
        const QMessageBox::StandardButton answer =
            QMessageBox::question(this, tr("Overwrite?"), tr("Overwrite Preset?"), QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    onAnswer(&PresetWidget::presetSaved, path, [this, name](bool ok, const QString &error) {
        if (!ok)
            QMessageBox::warning(this, tr("Preset Not Saved"),
                                 tr("The preset \"%1\" was not saved. %2").arg(name, error));
        else if (!listedItem(name))
            mUi->mPresetList->addItem(name);
    });
    savePreset(path);
}

void PresetWidget::on_mPresetList_itemClicked(QListWidgetItem *item)
{
    mUi->mPresetName->setText(item->text());
}

void PresetWidget::on_mPresetList_itemDoubleClicked(QListWidgetItem *item)
{
    const QString name = item->text();
    const QString path = mFolder.path(name);
    onAnswer(&PresetWidget::presetLoaded, path, [this, name](bool ok, const QString &error) {
        if (!ok)
            QMessageBox::warning(this, tr("Preset Not Loaded"),
                                 tr("The preset \"%1\" was not loaded. %2").arg(name, error));
    });
    loadPreset(path);
}

void PresetWidget::onAnswer(void (PresetWidget::*signal)(const QString &, bool, const QString &), const QString &path,
                            const std::function<void(bool, const QString &)> &then)
{
    const auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(this, signal, this, [connection, path, then](const QString &done, bool ok, const QString &error) {
            if (done != path)
                return;
            disconnect(*connection);
            then(ok, error);
        });
}

void PresetWidget::on_mPresetName_textChanged(const QString &text)
{
    mUi->mButtonSave->setEnabled(!text.isEmpty());
    QListWidgetItem *item = text.isEmpty() ? nullptr : listedItem(text);
    if (item)
        mUi->mPresetList->setCurrentItem(item);
    else
        mUi->mPresetList->clearSelection();
}

QListWidgetItem *PresetWidget::listedItem(const QString &name) const
{
    const QList<QListWidgetItem *> items = mUi->mPresetList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return items.isEmpty() ? nullptr : items.first();
}
