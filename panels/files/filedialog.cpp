/*
 * Implements a file open and save dialog that hands folder listings, file looks, completions,
 * folder making and the final check to FileService and acts on the answers later. Answers tied to
 * the shown folder go through askForShown, which drops them once showFolder or done has bumped the
 * shared counter mShown. Navigation pushes folders onto a history, and showFolder lists them.
 * showListing then fills the model and asks for sizes and kinds in slices, gathered by two timers.
 * accept parses the name field, resolves each name and asks for a look at the paths. decide then
 * enters a folder, reports a problem or finishes with the files.
 */
#include "filedialog.h"
#include "ui_filedialog.h"

#include "app/files/fileservice.h"

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <numeric>

#include <pwd.h>
#include <unistd.h>

namespace {

using Kind = FolderEntries::Entry::Kind;

// How long looks that answered gather before they are shown together.
const int LookBatchMs = 40;
// How many entries of their own queues are asked for at a time.
const int LookSlice = 64;

// The name patterns of one filter, "Pictures (*.qnk)" or "*.qnk *.png".
QStringList filterPatterns(const QString &filter)
{
    // Takes the text inside the parentheses that end the filter: "Pictures (*.qnk *.png)" gives
    // "*.qnk *.png". A filter without them is split as it stands.
    static const QRegularExpression named(QStringLiteral("^.*\\(([^()]*)\\)$"));
    const QRegularExpressionMatch match = named.match(filter.trimmed());
    const QString patterns = match.hasMatch() ? match.captured(1) : filter;
    return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The extension a saved file gets from a filter's first pattern "*.ext".
QString filterSuffix(const QString &filter)
{
    static const QRegularExpression plain(QStringLiteral("^\\*\\.(\\w+)$"));
    // Only a first pattern of the exact form *.ext counts: "All Files (*)" or "*.tar.gz" give an
    // empty suffix, so nothing is appended on save.
    const QRegularExpressionMatch match = plain.match(filterPatterns(filter).value(0));
    return match.hasMatch() ? match.captured(1) : QString();
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The home folder of a user ("~user"), from the user database (not a user's
// file); empty when there is no such user.
QString homeOf(const QString &user)
{
    if (user.isEmpty())
        return QDir::homePath();
    // Kept for the program's life, users not found included (stored empty), so each user is looked
    // up once.
    static QHash<QString, QString> known;
    const auto found = known.constFind(user);
    if (found != known.constEnd())
        return found.value();
    // sysconf returns -1 when the system sets no bound; a 16384-byte buffer is used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(int(size > 0 ? size : 16384), Qt::Uninitialized);
    passwd entry{};
    passwd *result = nullptr;
    QString home;
    // getpwnam_r returns 0 with a null result for a user that does not exist, which leaves home
    // empty.
    if (getpwnam_r(user.toLocal8Bit().constData(), &entry, buffer.data(), size_t(buffer.size()), &result) == 0
        && result)
        home = QFile::decodeName(result->pw_dir);
    known.insert(user, home);
    return home;
}

} // namespace

FileDialog::FileDialog(QWidget *parent, Mode mode, const QString &caption, const QString &folder, const QString &name,
                       const QString &filter)
    : QDialog(parent)
    , mUi(new Ui::FileDialog)
    , mMode(mode)
    , mModel(new FolderEntryModel(style()->standardIcon(QStyle::SP_DirIcon), style()->standardIcon(QStyle::SP_FileIcon),
                                  this))
    , mActionBack(new QAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"), this))
    , mActionForward(new QAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("Forward"), this))
    , mActionUp(new QAction(style()->standardIcon(QStyle::SP_FileDialogToParent), tr("Parent Directory"), this))
    , mActionNewFolder(new QAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), tr("New Folder"), this))
    , mActionShowHidden(new QAction(tr("Show Hidden Files"), this))
    , mLookStarter(new QTimer(this))
    , mLookBatch(new QTimer(this))
    , mCompleter(new QCompleter(this))
    , mCompletions(new QStringListModel(this))
    , mPatience(new QTimer(this))
{
    mUi->setupUi(this);
    setWindowTitle(caption);
    if (mode == Mode::Save)
        mUi->mButtons->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);

    mActionBack->setObjectName(QStringLiteral("mActionBack"));
    mActionBack->setShortcut(QKeySequence::Back);
    mActionForward->setObjectName(QStringLiteral("mActionForward"));
    mActionForward->setShortcut(QKeySequence::Forward);
    mActionUp->setObjectName(QStringLiteral("mActionUp"));
    mActionUp->setShortcut(Qt::ALT | Qt::Key_Up);
    mActionNewFolder->setObjectName(QStringLiteral("mActionNewFolder"));
    mActionNewFolder->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    mActionShowHidden->setObjectName(QStringLiteral("mActionShowHidden"));
    mActionShowHidden->setCheckable(true);
    // With this context the shortcuts fire only while the focus is inside the dialog.
    for (QAction *action : {mActionBack, mActionForward, mActionUp, mActionNewFolder}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Only a save makes folders.
        if (action != mActionNewFolder || mode == Mode::Save)
            addAction(action);
    }
    mUi->mButtonBack->setDefaultAction(mActionBack);
    mUi->mButtonForward->setDefaultAction(mActionForward);
    mUi->mButtonUp->setDefaultAction(mActionUp);
    mUi->mButtonNewFolder->setDefaultAction(mActionNewFolder);
    mUi->mButtonNewFolder->setVisible(mode == Mode::Save);
    if (mode == Mode::Save)
        mUi->mEntries->addAction(mActionNewFolder);
    mUi->mEntries->addAction(mActionShowHidden);

    mUi->mMessage->hide();
    mUi->mEntries->setModel(mModel);
    mUi->mEntries->setSelectionMode(mode == Mode::OpenFiles ? QAbstractItemView::ExtendedSelection
                                                            : QAbstractItemView::SingleSelection);
    mUi->mEntries->setSelectionBehavior(QAbstractItemView::SelectRows);
    mUi->mEntries->sortByColumn(FolderEntryModel::NameColumn, Qt::AscendingOrder);
    mUi->mEntries->header()->resizeSection(FolderEntryModel::NameColumn, 240);
    mUi->mEntries->header()->resizeSection(FolderEntryModel::SizeColumn, 80);
    mUi->mEntries->header()->resizeSection(FolderEntryModel::TypeColumn, 90);
    // These filters feed eventFilter with Enter and Backspace in the list, clicks on its viewport,
    // and Enter and Space in the places.
    mUi->mEntries->installEventFilter(this);
    mUi->mEntries->viewport()->installEventFilter(this);
    mUi->mPlaces->installEventFilter(this);
    mUi->mSplitter->setStretchFactor(1, 1);
    mUi->mSplitter->setSizes({150, 610});

    // Filters are separated by ";;"; with none given, the dialog offers all files.
    for (const QString &one : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
        mUi->mFileType->addItem(one);
    if (mUi->mFileType->count() == 0)
        mUi->mFileType->addItem(tr("All Files (*)"));

    mCompleter->setModel(mCompletions);
    mCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    mUi->mFileName->setCompleter(mCompleter);
    // While the completer's list shows, the name's field ignores Return (and
    // so would the dialog), or the list takes the keys; these filters come
    // before the completer's own.
    mUi->mFileName->installEventFilter(this);
    mCompleter->popup()->installEventFilter(this);
    mUi->mFileName->setText(name);

    // With no interval set, the timer fires on each pass of the event loop, so askForLooks asks
    // for one slice per pass until it stops the timer.
    connect(mLookStarter, &QTimer::timeout, this, &FileDialog::askForLooks);
    mLookBatch->setSingleShot(true);
    mLookBatch->setInterval(LookBatchMs);
    // Looks that arrive within 40 ms reach the model in one update.
    connect(mLookBatch, &QTimer::timeout, this, [this]() {
        mModel->update(mLooked);
        mLooked.clear();
    });
    mPatience->setSingleShot(true);
    mPatience->setInterval(FileService::FolderPatienceMs);
    // One patience timer serves both the folder reading and accept's check; each note appears only
    // while its own work is still outstanding.
    connect(mPatience, &QTimer::timeout, this, [this]() {
        if (mReading)
            showMessage(tr("Reading the folder... it does not answer yet."));
        if (mCheck.pending())
            mUi->mStatus->setText(tr("The folder does not answer yet."));
    });

    connect(mUi->mButtons, &QDialogButtonBox::accepted, this, &FileDialog::accept);
    connect(mUi->mButtons, &QDialogButtonBox::rejected, this, &FileDialog::reject);
    connect(mActionBack, &QAction::triggered, this, [this]() { goBack(1); });
    connect(mActionForward, &QAction::triggered, this, [this]() { goBack(-1); });
    // cleanPath folds the "/.." away, so /home/ann gives /home.
    connect(mActionUp, &QAction::triggered, this,
            [this]() { setFolder(QDir::cleanPath(mFolder + QStringLiteral("/.."))); });
    connect(mActionNewFolder, &QAction::triggered, this, &FileDialog::makeFolder);
    connect(mActionShowHidden, &QAction::toggled, this, &FileDialog::refilter);
    connect(mUi->mPlaces, &QListWidget::itemClicked, this, &FileDialog::placeActivated);
    connect(mUi->mPlaces, &QListWidget::itemActivated, this, &FileDialog::placeActivated);
    connect(mUi->mEntries, &QTreeView::activated, this, &FileDialog::entryActivated);
    connect(mUi->mEntries->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FileDialog::selectionChanged);
    connect(mUi->mFileName, &QLineEdit::textEdited, this, &FileDialog::fileNameEdited);
    connect(mUi->mFileName, &QLineEdit::textChanged, this, &FileDialog::updateAcceptButton);
    connect(mUi->mFileType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FileDialog::refilter);

    // Places and the filter are set before the first folder, so the first listing meets the
    // model's filter and the default suffix.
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
    // A QPointer, because exec runs an event loop in which the parent may delete the dialog; the
    // result is then empty, and deleting a null QPointer does nothing.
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
    // The answer holds a share of the counter and the value it had when asked. Any later bump by
    // showFolder or done makes current() false, and the answer is dropped. The same check is also
    // passed to FileService as the last argument.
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
    const QString target = QDir::cleanPath(resolve(folder));
    // A new target cuts off the forward entries: history [A, B, C] standing at A, then
    // setFolder(D), gives [A, D] standing at D. A target equal to the current entry leaves the
    // history unchanged.
    if (mHistory.value(mHistoryAt) != target) {
        mHistory = mHistory.mid(0, mHistoryAt + 1);
        mHistory << target;
        mHistoryAt = mHistory.size() - 1;
    }
    // A click that also activates a place asks once.
    if (target != mFolder || !mReading)
        showFolder(target);
}

void FileDialog::goBack(int steps)
{
    // steps is 1 for back and -1 for forward. A step outside the history does nothing, and moving
    // never changes the history itself.
    const int at = mHistoryAt - steps;
    if (at < 0 || at >= mHistory.size())
        return;
    mHistoryAt = at;
    showFolder(mHistory[at]);
}

void FileDialog::updateHistoryButtons()
{
    mActionBack->setEnabled(mHistoryAt > 0);
    mActionForward->setEnabled(mHistoryAt + 1 < mHistory.size());
    // Up is disabled at the root, where "/.." would give the root again.
    mActionUp->setEnabled(mFolder != QDir::rootPath());
}

void FileDialog::showFolder(const QString &folder)
{
    // A name picked to open belongs to the folder it was picked in; a name
    // typed to save is kept.
    if (mMode != Mode::Save && folder != mFolder)
        mUi->mFileName->clear();
    mFolder = folder;
    // The bump drops every answer still owed for the previous folder; its queued looks, pending
    // batch and completion ask are cleared along with it.
    ++*mShown;
    mReading = true;
    mUnlooked.clear();
    mLookStarter->stop();
    mLooked.clear();
    mLookBatch->stop();
    mUi->mFolder->setText(QDir::toNativeSeparators(mFolder));
    updateHistoryButtons();
    showMessage(tr("Reading the folder..."));
    // If the listing takes longer than the patience interval, the timer replaces the message with
    // a note that the folder does not answer yet.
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
    return mModel->shownNames();
}

void FileDialog::showListing(const FolderEntries::Listing &listing)
{
    mReading = false;
    // showMessage clears the model, so an unreadable folder shows only the error.
    if (!listing.read) {
        showMessage(tr("The folder cannot be read: %1").arg(listing.error));
        return;
    }
    qDebug().noquote() << QStringLiteral("The file dialog read the folder %1").arg(mFolder);
    mUi->mMessage->hide();
    mModel->setEntries(listing.entries);
    updateAcceptButton();
    // The files' sizes and times, in one look on the folder's queue; a folder
    // (perhaps a share that does not answer) or an entry of a kind the
    // listing did not tell (a link, perhaps to such a share) is looked at on
    // a queue of its own.
    mUnlooked.clear();
    // The slices start again from the first unlooked entry.
    mNextLook = 0;
    for (const Entry &entry : listing.entries) {
        if (entry.kind == Kind::Unknown || entry.kind == Kind::Folder)
            mUnlooked << entry;
    }
    mLookStarter->start();
    const QVector<Entry> entries = listing.entries;
    askForShown<QVector<Entry>>(
        FolderEntries::queuePath(mFolder),
        [folder = mFolder, entries]() { return FolderEntries::lookAt(folder, entries, Kind::File); },
        [this](const QVector<Entry> &looked) { queueLooks(looked); });
}

void FileDialog::askForLooks()
{
    // A slice at a time: each ask takes the file service's lock.
    const int end = qMin(mNextLook + LookSlice, mUnlooked.size());
    for (; mNextLook < end; ++mNextLook) {
        const Entry &entry = mUnlooked[mNextLook];
        askForShown<QVector<Entry>>(
            FolderEntries::queuePath(QDir(mFolder).filePath(entry.name)),
            [folder = mFolder, entry]() { return FolderEntries::lookAt(folder, {entry}, entry.kind); },
            [this](const QVector<Entry> &looked) { queueLooks(looked); });
    }
    // Once every entry has been asked for, the timer stops; showFolder and done also stop it
    // earlier.
    if (mNextLook == mUnlooked.size())
        mLookStarter->stop();
}

void FileDialog::queueLooks(const QVector<Entry> &looked)
{
    mLooked += looked;
    // Only the first answer starts the single-shot timer; answers arriving before it fires join
    // mLooked and reach the model in the same update.
    if (!mLookBatch->isActive())
        mLookBatch->start();
}

void FileDialog::showMessage(const QString &text)
{
    // Clearing the model removes the entries and their selection, so the accept button is worked
    // out again.
    mModel->clear();
    mUi->mMessage->setText(text);
    mUi->mMessage->show();
    updateAcceptButton();
}

void FileDialog::refilter()
{
    const QString filter = mUi->mFileType->currentText();
    // The suffix comes from the current filter's first pattern; accept appends it to a saved name
    // without one.
    mDefaultSuffix = filterSuffix(filter);
    mModel->setFilter(filterPatterns(filter), mActionShowHidden->isChecked());
    updateAcceptButton();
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
        // A location that is missing, or that is the home folder itself, is not listed a second
        // time.
        if (path.isEmpty() || QDir::cleanPath(path) == QDir::cleanPath(QDir::homePath()))
            continue;
        // Shown once the file service found it is there.
        QListWidgetItem *place = add(path, QStandardPaths::displayName(location), QStyle::SP_DirIcon);
        place->setHidden(true);
        // Asked on the location's own queue; the item becomes visible only if the answer finds a
        // folder there.
        FileService::ask<bool>(
            this, FolderEntries::queuePath(path), FileService::Urgency::User,
            [path]() { return QFileInfo(path).isDir(); },
            [place](const bool &isFolder) { place->setHidden(!isFolder); });
    }
    add(QDir::rootPath(), tr("File System"), QStyle::SP_DriveHDIcon);
}

void FileDialog::placeActivated(QListWidgetItem *place)
{
    // currentItem is null when Enter or Space reaches a list with no current item.
    if (place)
        setFolder(place->data(Qt::UserRole).toString());
}

QModelIndexList FileDialog::selectedRows() const
{
    return mUi->mEntries->selectionModel()->selectedRows(FolderEntryModel::NameColumn);
}

void FileDialog::entryActivated(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Within a selection of several, all the files selected open.
    if (selectedRows().size() > 1 && mUi->mEntries->selectionModel()->isRowSelected(index.row(), QModelIndex())
        && !typedNames().isEmpty()) {
        // accept reads the quoted names that selectionChanged wrote into the field.
        accept();
        return;
    }
    // Otherwise only the activated row counts: a folder is entered, and a file becomes the typed
    // name and goes through accept's checks.
    const Entry &entry = mModel->entryAt(index.row());
    if (entry.kind == Kind::Folder) {
        setFolder(QDir(mFolder).filePath(entry.name));
        return;
    }
    mUi->mFileName->setText(entry.name);
    accept();
}

void FileDialog::selectionChanged()
{
    QStringList names;
    // Folders are left out, and with no file selected the field keeps its text. Files a.qnk and "b
    // c.qnk" give "a.qnk" "b c.qnk", which typedNames splits back.
    for (const QModelIndex &row : selectedRows()) {
        const Entry &entry = mModel->entryAt(row.row());
        if (entry.kind != Kind::Folder)
            names << entry.name;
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

void FileDialog::makeFolder()
{
    // Opened with open() further down: window-modal without waiting here; it deletes itself once
    // finished.
    auto *prompt = new QInputDialog(this);
    prompt->setWindowTitle(tr("New Folder"));
    prompt->setLabelText(tr("Name of the new folder:"));
    prompt->setTextValue(tr("New Folder"));
    connect(prompt, &QInputDialog::finished, prompt, &QObject::deleteLater);
    connect(prompt, &QInputDialog::textValueSelected, this, [this](const QString &typed) {
        const QString name = typed.trimmed();
        // Refused because a slash, "." or ".." would name a folder other than a new one inside the
        // folder shown.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
            || name == QLatin1String("..")) {
            showMessageBox(tr("%1\nis not a name a folder can have.").arg(typed));
            return;
        }
        const QString made = QDir(mFolder).filePath(name);
        // Made where the folder's other work runs; the dialog goes into it.
        askForShown<QString>(
            FolderEntries::queuePath(mFolder), [made]() { return FolderEntries::makeFolder(made); },
            [this, made](const QString &error) {
                // makeFolder answers with an error text, empty on success; the dialog then goes
                // into the new folder.
                if (error.isEmpty())
                    setFolder(made);
                else
                    showMessageBox(tr("The folder %1 could not be made: %2").arg(QDir::toNativeSeparators(made), error));
            });
    });
    prompt->open();
}

void FileDialog::fileNameEdited(const QString &text)
{
    // The names offered are those of the folder typed so far: the folder
    // shown, or another, listed once by the file service.
    const QString typedFolder = text.left(text.lastIndexOf(QLatin1Char('/')) + 1);
    // Typing on within the same folder keeps the names already offered.
    if (mCompletionsOffered && typedFolder == mCompletionFolder)
        return;
    mCompletionFolder = typedFolder;
    const QString folder = typedFolder.isEmpty() ? mFolder : QDir::cleanPath(resolve(typedFolder));
    if (folder == mFolder) {
        mCompletionAsk.drop();
        // While the folder shown is still being read, nothing is offered and the flag stays false,
        // so the next keystroke tries again.
        mCompletionsOffered = !mReading;
        offerCompletions(typedFolder, mReading ? QVector<Entry>() : mModel->entries(), false);
        return;
    }
    mCompletionsOffered = true;
    mCompletions->setStringList({});
    // This ask is apart from the shown-folder counter; showFolder, done and typing back into the
    // folder shown drop it.
    mCompletionAsk.ask<FolderEntries::Listing>(
        FolderEntries::queuePath(folder), FileService::Urgency::User,
        [folder]() { return FolderEntries::list(folder); },
        [this, typedFolder](const FolderEntries::Listing &listing) {
            offerCompletions(typedFolder, listing.entries, true);
        });
}

void FileDialog::offerCompletions(const QString &typedFolder, const QVector<Entry> &entries, bool late)
{
    // Hidden names too: the completer offers them once a dot is typed. A
    // link's kind is not known yet: it is offered as it is.
    QStringList offered;
    offered.reserve(entries.size());
    for (const Entry &entry : entries) {
        // Example: in "pics/", the folder entry "beach" is offered as "pics/beach/", so picking it
        // goes on into that folder.
        if (entry.kind == Kind::Unknown || mModel->passes(entry))
            offered << typedFolder + entry.name + (entry.kind == Kind::Folder ? QStringLiteral("/") : QString());
    }
    mCompletions->setStringList(offered);
    // Names that arrive after the typing are offered at once.
    const QString text = mUi->mFileName->text();
    // Offered only while the field has focus and its text still lies in that folder; the list pops
    // up only when some completion differs from the text.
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
    // Unquoted text is a single name, spaces included.
    if (!text.trimmed().startsWith(QLatin1Char('"')))
        return {text};
    QStringList names;
    // Each pair of quotes gives one name; empty quotes match nothing and are skipped.
    static const QRegularExpression quotedName(QStringLiteral("\"([^\"]+)\""));
    for (auto match = quotedName.globalMatch(text); match.hasNext();)
        names << match.next().captured(1);
    return names;
}

QString FileDialog::resolve(const QString &typed) const
{
    QString path = typed;
    // "~" and "~user", alone or before a slash.
    if (path.startsWith(QLatin1Char('~'))) {
        // "~ann/doc" gives the user ann and the rest "/doc"; "~" alone gives an empty user, which
        // homeOf answers with the current home. An unknown user leaves the text as typed, read
        // relative to the folder shown.
        const int slash = path.indexOf(QLatin1Char('/'));
        const QString home = homeOf(path.mid(1, slash < 0 ? -1 : slash - 1));
        if (!home.isEmpty())
            path = home + (slash < 0 ? QString() : path.mid(slash));
    }
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    // Relative names are joined to the folder shown, or to home before any folder is shown.
    return QDir::cleanPath(QDir(mFolder.isEmpty() ? QDir::homePath() : mFolder).filePath(path));
}

void FileDialog::accept()
{
    const QStringList names = typedNames();
    if (names.isEmpty()) {
        const QModelIndexList selected = selectedRows();
        // With no name typed and one row selected, the row is activated: a folder is entered, or a
        // file is named and accept runs again. With no row or several rows, nothing happens.
        if (selected.size() == 1)
            entryActivated(selected.first());
        return;
    }
    if (names.size() == 1) {
        const Entry *entry = mModel->entry(names.first());
        // A trailing slash, or a folder of the listing, is entered without asking the file
        // service.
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
    // The check is keyed by the first path. Saving "report" under *.qnk asks about /dir/report and
    // /dir/report.qnk: decide enters the first if it is a folder, and otherwise treats the last as
    // the target.
    mCheck.ask<QVector<FolderEntries::Look>>(
        paths.first(), FileService::Urgency::User, [paths]() { return FolderEntries::lookAtPaths(paths); },
        [this](const QVector<FolderEntries::Look> &looks) { decide(looks); });
}

void FileDialog::decide(const QVector<FolderEntries::Look> &looks)
{
    mUi->mStatus->clear();
    // The patience timer also waits on a folder being read, so it keeps running while that read is
    // outstanding.
    if (!mReading)
        mPatience->stop();
    const FolderEntries::Look &typed = looks.first();
    if (typed.kind == Kind::Folder) {
        setFolder(typed.path);
        mUi->mFileName->clear();
        return;
    }
    // A save checks its target in order: its folder must exist, an existing entry must be a file,
    // and an existing file needs the user's consent.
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
    // Opening needs every path to be a file; the first one that is not stops with a message and
    // returns nothing.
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
    // Each box deletes itself once answered; callers connect to finished to act on the reply.
    connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
    box->open();
    return box;
}

void FileDialog::confirmReplace(const QString &file)
{
    QMessageBox *box = showMessageBox(
        tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(QFileInfo(file).fileName())),
        QMessageBox::Yes | QMessageBox::No);
    // No is the default, so Return alone never replaces a file.
    box->setDefaultButton(QMessageBox::No);
    connect(box, &QMessageBox::finished, this, [this, box, file]() {
        // The reply comes later; if the dialog closed in the meantime, a Yes is ignored.
        if (box->clickedButton() == box->button(QMessageBox::Yes) && isVisible())
            finish({file});
    });
}

void FileDialog::done(int result)
{
    // QDialog's accept and reject both end here, so every way out drops the owed answers and stops
    // the timers before the dialog closes.
    ++*mShown;
    mLookStarter->stop();
    mLookBatch->stop();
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
    // QDialog::accept bypasses this class's accept, so the files are not checked again; it still
    // passes through done.
    QDialog::accept();
}

void FileDialog::updateAcceptButton()
{
    // If the button box has no such button, nothing is changed.
    QPushButton *button = mUi->mButtons->button(mMode == Mode::Save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
    if (!button)
        return;
    const QModelIndexList selected = selectedRows();
    const bool folderPicked = selected.size() == 1 && mModel->entryAt(selected.first().row()).kind == Kind::Folder;
    // Enabled for a typed name, or for exactly one selected folder, which accept would enter.
    button->setEnabled(!typedNames().isEmpty() || folderPicked);
}

void FileDialog::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return in the folder path field goes to that folder instead of accepting the dialog.
    if (enter && focusWidget() == mUi->mFolder) {
        setFolder(mUi->mFolder->text());
        return;
    }
    QDialog::keyPressEvent(event);
}

bool FileDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Return while the completer's list shows, none of its names picked:
        // the name typed is what the user chose.
        QAbstractItemView *completions = mCompleter->popup();
        // With a completion highlighted, the key is left to the completer.
        if ((watched == mUi->mFileName || watched == completions) && enter && completions->isVisible()
            && !completions->currentIndex().isValid()) {
            completions->hide();
            accept();
            return true;
        }
        if (watched == mUi->mPlaces && (enter || key == Qt::Key_Space)) {
            placeActivated(mUi->mPlaces->currentItem());
            return true;
        }
        // Backspace in the list goes to the parent folder, as the Up action does.
        if (watched == mUi->mEntries && key == Qt::Key_Backspace) {
            mActionUp->trigger();
            return true;
        }
        // The entry current opens, or all those selected (after Ctrl+A, a
        // current row or none).
        if (watched == mUi->mEntries && enter) {
            const QModelIndex current = mUi->mEntries->currentIndex();
            // With several rows selected or no current row, accept takes the names that the
            // selection wrote into the field.
            if (selectedRows().size() > 1 || !current.isValid())
                accept();
            else
                entryActivated(current);
            return true;
        }
    } else if (watched == mUi->mEntries->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The first press of a double click on a row of a selection of
        // several keeps the selection, which its release narrows to the row.
        const QModelIndex pressed = mUi->mEntries->indexAt(static_cast<QMouseEvent *>(event)->pos());
        const bool inSelection =
            pressed.isValid() && mUi->mEntries->selectionModel()->isRowSelected(pressed.row(), QModelIndex());
        // Names rather than rows are kept, so the selection can be rebuilt after the release has
        // narrowed it.
        if (inSelection && selectedRows().size() > 1) {
            mSelectedAtPress.clear();
            for (const QModelIndex &row : selectedRows())
                mSelectedAtPress << mModel->entryAt(row.row()).name;
            // Times this press, so that a later press counts only within the double-click
            // interval.
            mPressed.start();
        } else if (!inSelection || mPressed.elapsed() > QApplication::doubleClickInterval()) {
            // A press outside the selection, or one after the interval, forgets the kept
            // selection.
            mSelectedAtPress.clear();
        }
    } else if (watched == mUi->mEntries->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QModelIndex pressed = mUi->mEntries->indexAt(static_cast<QMouseEvent *>(event)->pos());
        // A double click on a kept row restores the whole selection before the view handles the
        // click, so the activation it causes finds them all selected.
        if (pressed.isValid() && mSelectedAtPress.contains(mModel->entryAt(pressed.row()).name)) {
            QItemSelection selection;
            for (const QString &name : qAsConst(mSelectedAtPress)) {
                const QModelIndex row = mModel->indexOf(name);
                // Names no longer listed are skipped.
                if (row.isValid())
                    selection.select(row, row);
            }
            mUi->mEntries->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect
                                                                   | QItemSelectionModel::Rows);
        }
        mSelectedAtPress.clear();
    }
    // Events not consumed above go on to their target.
    return QDialog::eventFilter(watched, event);
}
