#include "filedialog.h"
#include "ui_filedialog.h"

#include "app/files/fileservice.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <numeric>

namespace {

using Kind = FolderEntries::Entry::Kind;

enum Column
{
    NameColumn,
    SizeColumn,
    TypeColumn,
    DateColumn
};

// What each column sorts by, besides folders before files.
const int SortRole = Qt::UserRole;
const int FolderRole = Qt::UserRole + 1;

class EntryItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem &other) const override
    {
        const bool folder = data(NameColumn, FolderRole).toBool();
        const bool otherFolder = other.data(NameColumn, FolderRole).toBool();
        if (folder != otherFolder)
            return folder;
        const int column = treeWidget() ? treeWidget()->sortColumn() : NameColumn;
        const QVariant mine = data(column, SortRole);
        const QVariant theirs = other.data(column, SortRole);
        if (column == SizeColumn)
            return mine.toLongLong() < theirs.toLongLong();
        if (column == DateColumn)
            return mine.toDateTime() < theirs.toDateTime();
        return QString::localeAwareCompare(mine.toString(), theirs.toString()) < 0;
    }
};

// The name patterns of one filter, "Pictures (*.qnk)" or "*.qnk *.png".
QStringList filterPatterns(const QString &filter)
{
    static const QRegularExpression named(QStringLiteral("^.*\\(([^()]*)\\)$"));
    const QRegularExpressionMatch match = named.match(filter.trimmed());
    const QString patterns = match.hasMatch() ? match.captured(1) : filter;
    return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The extension a saved file gets from a filter's first pattern "*.ext".
QString filterSuffix(const QString &filter)
{
    static const QRegularExpression plain(QStringLiteral("^\\*\\.(\\w+)$"));
    const QRegularExpressionMatch match = plain.match(filterPatterns(filter).value(0));
    return match.hasMatch() ? match.captured(1) : QString();
}

QString typeText(const FolderEntries::Entry &entry)
{
    switch (entry.kind) {
    case Kind::Folder:
        return FileDialog::tr("Folder");
    case Kind::File: {
        const QString suffix = QFileInfo(entry.name).suffix();
        return suffix.isEmpty() ? FileDialog::tr("File") : FileDialog::tr("%1 File").arg(suffix.toUpper());
    }
    case Kind::Other:
        return FileDialog::tr("Special File");
    case Kind::Unknown:
        break;
    }
    return QString();
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

FileDialog::FileDialog(QWidget *parent, Mode mode, const QString &caption, const QString &folder, const QString &name,
                       const QString &filter)
    : QDialog(parent)
    , mUi(new Ui::FileDialog)
    , mMode(mode)
    , mCompleter(new QCompleter(this))
    , mCompletions(new QStringListModel(this))
    , mPatience(new QTimer(this))
{
    mUi->setupUi(this);
    setWindowTitle(caption);
    if (mode == Mode::Save)
        mUi->mButtons->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    mUi->mButtonUp->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    mUi->mEntries->setSelectionMode(mode == Mode::OpenFiles ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
    mUi->mEntries->sortByColumn(NameColumn, Qt::AscendingOrder);
    mUi->mEntries->header()->resizeSection(NameColumn, 240);
    mUi->mEntries->header()->resizeSection(SizeColumn, 80);
    mUi->mEntries->header()->resizeSection(TypeColumn, 90);
    mUi->mSplitter->setStretchFactor(1, 1);
    mUi->mSplitter->setSizes({150, 610});

    for (const QString &one : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
        mUi->mFileType->addItem(one);
    if (mUi->mFileType->count() == 0)
        mUi->mFileType->addItem(tr("All Files (*)"));

    mCompleter->setModel(mCompletions);
    mCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    mCompleter->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    mUi->mFileName->setCompleter(mCompleter);
    mUi->mFileName->setText(name);

    mPatience->setSingleShot(true);
    mPatience->setInterval(FileService::FolderPatienceMs);
    connect(mPatience, &QTimer::timeout, this, [this]() {
        if (mReading)
            showMessage(tr("Reading the folder... it does not answer yet."));
        if (mCheck.pending())
            mUi->mStatus->setText(tr("The folder does not answer yet."));
    });

    connect(mUi->mButtons, &QDialogButtonBox::accepted, this, &FileDialog::accept);
    connect(mUi->mButtons, &QDialogButtonBox::rejected, this, &FileDialog::reject);
    connect(mUi->mButtonUp, &QToolButton::clicked, this,
            [this]() { setFolder(QDir::cleanPath(mFolder + QStringLiteral("/.."))); });
    connect(mUi->mPlaces, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *place) { setFolder(place->data(Qt::UserRole).toString()); });
    connect(mUi->mEntries, &QTreeWidget::itemActivated, this, &FileDialog::entryActivated);
    connect(mUi->mEntries, &QTreeWidget::itemSelectionChanged, this, &FileDialog::selectionChanged);
    connect(mUi->mFileName, &QLineEdit::textEdited, this, &FileDialog::fileNameEdited);
    // Return while the completer's list shows, none of its names picked: the
    // list takes the key, and the name typed is what the user chose.
    connect(mUi->mFileName, &QLineEdit::returnPressed, this, [this]() {
        if (mCompleter->popup()->isVisible() && !mCompleter->popup()->currentIndex().isValid())
            QTimer::singleShot(0, this, &FileDialog::accept);
    });
    connect(mUi->mFileName, &QLineEdit::textChanged, this, &FileDialog::updateAcceptButton);
    connect(mUi->mFileType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FileDialog::refilter);

    addPlaces();
    refilter();
    setFolder(folder.isEmpty() ? QDir::homePath() : folder);
    mUi->mFileName->setFocus();
    if (mode == Mode::Save)
        mUi->mFileName->setSelection(0, QFileInfo(name).completeBaseName().size());
}

FileDialog::~FileDialog() = default;

QStringList FileDialog::getOpenFileNames(QWidget *parent, const QString &caption, const QString &folder,
                                         const QString &filter)
{
    QPointer<FileDialog> dialog = new FileDialog(parent, Mode::OpenFiles, caption, folder, QString(), filter);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QStringList files = accepted && dialog ? dialog->selectedFiles() : QStringList();
    delete dialog;
    return files;
}

QString FileDialog::getOpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                                    const QString &filter)
{
    QPointer<FileDialog> dialog = new FileDialog(parent, Mode::OpenFile, caption, folder, QString(), filter);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QString file = accepted && dialog ? dialog->selectedFiles().value(0) : QString();
    delete dialog;
    return file;
}

QString FileDialog::getSaveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &name,
                                    const QString &filter)
{
    QPointer<FileDialog> dialog = new FileDialog(parent, Mode::Save, caption, folder, name, filter);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QString file = accepted && dialog ? dialog->selectedFiles().value(0) : QString();
    delete dialog;
    return file;
}

template<typename T>
void FileDialog::askForShown(const QString &path, std::function<T()> work, std::function<void(const T &)> answer)
{
    const std::shared_ptr<std::atomic<quint64>> shown = mShown;
    const quint64 mine = *shown;
    const auto current = [shown, mine]() { return *shown == mine; };
    FileService::ask<T>(
        this, path, FileService::Urgency::User, std::move(work),
        [current, answer = std::move(answer)](const T &result) {
            if (current())
                answer(result);
        },
        -1, nullptr, current);
}

void FileDialog::setFolder(const QString &folder)
{
    mFolder = QDir::cleanPath(resolve(folder));
    ++*mShown;
    mReading = true;
    mEntries.clear();
    mUi->mFolder->setText(QDir::toNativeSeparators(mFolder));
    mUi->mButtonUp->setEnabled(mFolder != QDir::rootPath());
    showMessage(tr("Reading the folder..."));
    mPatience->start();
    mCompletionsOffered = false;
    mCompletionAsk.drop();
    mCompletions->setStringList({});
    const QString shown = mFolder;
    askForShown<FolderEntries::Listing>(
        FolderEntries::queuePath(shown), [shown]() { return FolderEntries::list(shown); },
        [this](const FolderEntries::Listing &listing) { showListing(listing); });
}

QStringList FileDialog::shownNames() const
{
    QStringList names;
    for (int i = 0; i < mUi->mEntries->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = mUi->mEntries->topLevelItem(i);
        if (item->flags() & Qt::ItemIsEnabled)
            names << item->text(NameColumn);
    }
    return names;
}

void FileDialog::showListing(const FolderEntries::Listing &listing)
{
    mReading = false;
    if (!listing.read) {
        showMessage(tr("The folder cannot be read: %1").arg(listing.error));
        return;
    }
    qDebug().noquote() << QStringLiteral("The file dialog read the folder %1").arg(mFolder);
    mEntries = listing.entries;
    refilter();
    fileNameEdited(mUi->mFileName->text());
    // The files' sizes and times, in one look on the folder's queue; an entry
    // of a kind the listing did not tell (a link, perhaps to a share that does
    // not answer) is looked at on a queue of its own.
    QVector<Entry> files;
    for (const Entry &entry : qAsConst(mEntries)) {
        if (entry.kind == Kind::File) {
            files << entry;
        } else if (entry.kind == Kind::Unknown) {
            const QString path = QDir(mFolder).filePath(entry.name);
            askForShown<QVector<Entry>>(
                FolderEntries::queuePath(path),
                [folder = mFolder, entry]() { return FolderEntries::lookAt(folder, {entry}); },
                [this](const QVector<Entry> &looked) { showLooks(looked); });
        }
    }
    if (!files.isEmpty())
        askForShown<QVector<Entry>>(
            FolderEntries::queuePath(mFolder),
            [folder = mFolder, files]() { return FolderEntries::lookAt(folder, files); },
            [this](const QVector<Entry> &looked) { showLooks(looked); });
}

void FileDialog::showLooks(const QVector<Entry> &looked)
{
    for (const Entry &entry : looked) {
        for (Entry &shown : mEntries) {
            if (shown.name == entry.name)
                shown = entry;
        }
    }
    refilter();
}

void FileDialog::showMessage(const QString &text)
{
    mUi->mEntries->clear();
    auto *item = new QTreeWidgetItem(mUi->mEntries, {text});
    item->setFlags(Qt::NoItemFlags);
    QFont font = item->font(NameColumn);
    font.setItalic(true);
    item->setFont(NameColumn, font);
    updateAcceptButton();
}

bool FileDialog::passes(const Entry &entry) const
{
    if (entry.name.startsWith(QLatin1Char('.')))
        return false;
    if (entry.kind == Kind::Folder)
        return true;
    return std::any_of(mPatterns.begin(), mPatterns.end(),
                       [&entry](const QRegularExpression &pattern) { return pattern.match(entry.name).hasMatch(); });
}

void FileDialog::refilter()
{
    mPatterns.clear();
    const QString filter = mUi->mFileType->currentText();
    for (const QString &pattern : filterPatterns(filter))
        mPatterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
    mDefaultSuffix = filterSuffix(filter);
    if (mReading)
        return;
    QStringList selected;
    for (const QTreeWidgetItem *item : mUi->mEntries->selectedItems())
        selected << item->text(NameColumn);
    const QSignalBlocker blocker(mUi->mEntries);
    mUi->mEntries->setSortingEnabled(false);
    mUi->mEntries->clear();
    for (const Entry &entry : qAsConst(mEntries)) {
        if (!passes(entry))
            continue;
        auto *item = new EntryItem(mUi->mEntries);
        showEntry(item, entry);
        item->setSelected(selected.contains(entry.name));
    }
    mUi->mEntries->setSortingEnabled(true);
    updateAcceptButton();
}

void FileDialog::showEntry(QTreeWidgetItem *item, const Entry &entry)
{
    const bool folder = entry.kind == Kind::Folder;
    item->setIcon(NameColumn, style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    item->setText(NameColumn, entry.name);
    item->setData(NameColumn, SortRole, entry.name.toLower());
    item->setData(NameColumn, FolderRole, folder);
    if (entry.size >= 0)
        item->setText(SizeColumn, QLocale().formattedDataSize(entry.size));
    item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(SizeColumn, SortRole, entry.size);
    item->setText(TypeColumn, typeText(entry));
    item->setData(TypeColumn, SortRole, typeText(entry).toLower());
    if (entry.modified.isValid())
        item->setText(DateColumn, QLocale().toString(entry.modified, QLocale::ShortFormat));
    item->setData(DateColumn, SortRole, entry.modified);
}

void FileDialog::addPlaces()
{
    const auto add = [this](const QString &path, const QString &name, QStyle::StandardPixmap icon) {
        auto *place = new QListWidgetItem(style()->standardIcon(icon), name, mUi->mPlaces);
        place->setData(Qt::UserRole, path);
        place->setToolTip(QDir::toNativeSeparators(path));
        return place;
    };
    add(QDir::homePath(), tr("Home"), QStyle::SP_DirHomeIcon);
    for (const auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::PicturesLocation,
          QStandardPaths::MoviesLocation, QStandardPaths::MusicLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        if (path.isEmpty() || QDir::cleanPath(path) == QDir::cleanPath(QDir::homePath()))
            continue;
        // Shown once the file service found it is there.
        QListWidgetItem *place = add(path, QStandardPaths::displayName(location), QStyle::SP_DirIcon);
        place->setHidden(true);
        FileService::ask<bool>(
            this, FolderEntries::queuePath(path), FileService::Urgency::User,
            [path]() { return QFileInfo(path).isDir(); },
            [place](const bool &isFolder) { place->setHidden(!isFolder); });
    }
    add(QDir::rootPath(), tr("File System"), QStyle::SP_DriveHDIcon);
}

void FileDialog::entryActivated(QTreeWidgetItem *item)
{
    if (!(item->flags() & Qt::ItemIsEnabled))
        return;
    const QString name = item->text(NameColumn);
    if (item->data(NameColumn, FolderRole).toBool()) {
        if (mMode != Mode::Save)
            mUi->mFileName->clear();
        setFolder(QDir(mFolder).filePath(name));
        return;
    }
    mUi->mFileName->setText(name);
    accept();
}

void FileDialog::selectionChanged()
{
    QStringList names;
    for (const QTreeWidgetItem *item : mUi->mEntries->selectedItems()) {
        if (!item->data(NameColumn, FolderRole).toBool())
            names << item->text(NameColumn);
    }
    if (names.size() == 1)
        mUi->mFileName->setText(names.first());
    else if (names.size() > 1)
        mUi->mFileName->setText(
            std::accumulate(names.begin(), names.end(), QString(), [](const QString &all, const QString &name) {
                return all.isEmpty() ? quoted(name) : all + ' ' + quoted(name);
            }));
    updateAcceptButton();
}

void FileDialog::fileNameEdited(const QString &text)
{
    // The names offered are those of the folder typed so far: the folder
    // shown, or another, listed once by the file service.
    const QString typedFolder = text.left(text.lastIndexOf(QLatin1Char('/')) + 1);
    if (mCompletionsOffered && typedFolder == mCompletionFolder)
        return;
    mCompletionFolder = typedFolder;
    const QString folder = typedFolder.isEmpty() ? mFolder : QDir::cleanPath(resolve(typedFolder));
    if (folder == mFolder) {
        mCompletionAsk.drop();
        mCompletionsOffered = !mReading;
        offerCompletions(typedFolder, mReading ? QVector<Entry>() : mEntries, false);
        return;
    }
    mCompletionsOffered = true;
    mCompletions->setStringList({});
    mCompletionAsk.ask<FolderEntries::Listing>(
        FolderEntries::queuePath(folder), FileService::Urgency::User,
        [folder]() { return FolderEntries::list(folder); },
        [this, typedFolder](const FolderEntries::Listing &listing) {
            offerCompletions(typedFolder, listing.entries, true);
        });
}

void FileDialog::offerCompletions(const QString &typedFolder, const QVector<Entry> &entries, bool late)
{
    QStringList offered;
    for (const Entry &entry : entries) {
        // A link's kind is not known yet: it is offered as it is.
        if (passes(entry) || (entry.kind == Kind::Unknown && !entry.name.startsWith(QLatin1Char('.'))))
            offered << typedFolder + entry.name + (entry.kind == Kind::Folder ? QStringLiteral("/") : QString());
    }
    mCompletions->setStringList(offered);
    // Names that arrive after the typing are offered at once.
    const QString text = mUi->mFileName->text();
    if (late && mUi->mFileName->hasFocus() && text.startsWith(typedFolder)) {
        mCompleter->setCompletionPrefix(text);
        if (mCompleter->completionCount() > 0 && mCompleter->currentCompletion() != text)
            mCompleter->complete();
    }
}

QStringList FileDialog::typedNames() const
{
    const QString text = mUi->mFileName->text();
    if (text.trimmed().isEmpty())
        return {};
    if (!text.trimmed().startsWith(QLatin1Char('"')))
        return {text};
    QStringList names;
    static const QRegularExpression quotedName(QStringLiteral("\"([^\"]+)\""));
    for (auto match = quotedName.globalMatch(text); match.hasNext();)
        names << match.next().captured(1);
    return names;
}

QString FileDialog::resolve(const QString &typed) const
{
    QString path = typed;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir(mFolder.isEmpty() ? QDir::homePath() : mFolder).filePath(path));
}

const FolderEntries::Entry *FileDialog::shownEntry(const QString &name) const
{
    for (const Entry &entry : mEntries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

void FileDialog::accept()
{
    const QStringList names = typedNames();
    if (names.isEmpty()) {
        const QList<QTreeWidgetItem *> selected = mUi->mEntries->selectedItems();
        if (selected.size() == 1)
            entryActivated(selected.first());
        return;
    }
    if (names.size() == 1) {
        const Entry *entry = shownEntry(names.first());
        if (names.first().endsWith(QLatin1Char('/')) || (entry && entry->kind == Kind::Folder)) {
            setFolder(resolve(names.first()));
            mUi->mFileName->clear();
            return;
        }
    }
    QStringList paths;
    for (const QString &name : names)
        paths << resolve(name);
    // A name typed without an extension is saved with the filter's.
    if (mMode == Mode::Save && QFileInfo(paths.first()).suffix().isEmpty() && !mDefaultSuffix.isEmpty())
        paths << paths.first() + QLatin1Char('.') + mDefaultSuffix;
    mUi->mStatus->setText(tr("Looking at the file..."));
    mPatience->start();
    mCheck.ask<QVector<FolderEntries::Look>>(
        paths.first(), FileService::Urgency::User, [paths]() { return FolderEntries::lookAtPaths(paths); },
        [this](const QVector<FolderEntries::Look> &looks) { decide(looks); });
}

void FileDialog::decide(const QVector<FolderEntries::Look> &looks)
{
    mUi->mStatus->clear();
    if (!mReading)
        mPatience->stop();
    const FolderEntries::Look &typed = looks.first();
    if (typed.kind == Kind::Folder) {
        setFolder(typed.path);
        mUi->mFileName->clear();
        return;
    }
    if (mMode == Mode::Save) {
        const FolderEntries::Look &target = looks.last();
        const QString name = QDir::toNativeSeparators(target.path);
        if (!target.folderExists)
            showMessageBox(tr("%1\nThe folder does not exist.\nPlease verify the correct folder was given.").arg(name));
        else if (target.exists && target.kind != Kind::File)
            showMessageBox(tr("%1\nis not a file that can be replaced.").arg(name));
        else if (target.exists)
            confirmReplace(target.path);
        else
            finish({target.path});
        return;
    }
    QStringList files;
    for (const FolderEntries::Look &look : looks) {
        if (look.kind != Kind::File) {
            showMessageBox(tr("%1\nFile not found.\nPlease verify the correct file name was given.")
                               .arg(QDir::toNativeSeparators(look.path)));
            return;
        }
        files << look.path;
    }
    finish(files);
}

QMessageBox *FileDialog::showMessageBox(const QString &text, QMessageBox::StandardButtons buttons)
{
    // Window-modal, answered later: nothing waits here for the user.
    auto *box = new QMessageBox(buttons == QMessageBox::Ok ? QMessageBox::Warning : QMessageBox::Question,
                                windowTitle(), text, buttons, this);
    connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    box->open();
    return box;
}

void FileDialog::confirmReplace(const QString &file)
{
    QMessageBox *box = showMessageBox(
        tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(QFileInfo(file).fileName())),
        QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    connect(box, &QMessageBox::finished, this, [this, box, file]() {
        if (box->clickedButton() == box->button(QMessageBox::Yes) && isVisible())
            finish({file});
    });
}

void FileDialog::done(int result)
{
    ++*mShown;
    mCheck.drop();
    mCompletionAsk.drop();
    mPatience->stop();
    // The completer's list is a window without a parent: open, it keeps the
    // program from ending with its last window. Keys typed before the end
    // and handled after it (a termination comes first) must not show it again.
    mCompleter->popup()->hide();
    mUi->mFileName->setCompleter(nullptr);
    QDialog::done(result);
}

void FileDialog::finish(const QStringList &files)
{
    mSelected = files;
    QDialog::accept();
}

void FileDialog::updateAcceptButton()
{
    QPushButton *button = mUi->mButtons->button(mMode == Mode::Save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
    if (!button)
        return;
    const QList<QTreeWidgetItem *> selected = mUi->mEntries->selectedItems();
    const bool folderPicked = selected.size() == 1 && selected.first()->data(NameColumn, FolderRole).toBool();
    button->setEnabled(!typedNames().isEmpty() || folderPicked);
}

void FileDialog::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && focusWidget() == mUi->mFolder) {
        setFolder(mUi->mFolder->text());
        return;
    }
    // The entries' own Enter has opened the entry.
    if (enter && focusWidget() == mUi->mEntries)
        return;
    QDialog::keyPressEvent(event);
}
