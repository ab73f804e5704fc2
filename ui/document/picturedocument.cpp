#include "picturedocument.h"

#include "app/app.h"
#include "app/files/filedraft.h"
#include "app/files/filesaver.h"
#include "app/log/warningcollector.h"
#include "app/noticebox.h"
#include "app/pooltasks.h"
#include "panels/files/filedialog.h"
#include "picturefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QPair>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>

#include <atomic>
#include <memory>

namespace {

const QString SaveFolderKey = QStringLiteral("PictureSaveDirectory");
const QString LoadFolderKey = QStringLiteral("PictureLoadDirectory");

const char *const Extension = ".qnk";
// At most this many lines of what was left out are shown.
const int ShownLines = 10;

QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

// Earlier versions drafted pictures in folders "Quenwick-XXXXXX" of the
// temporary folder, which a save or load cut short left behind. Only those
// that hold nothing but such drafts, untouched for an hour (so no run still
// uses them), are removed.
void removeOldDraftFolders()
{
    const QStringList draftNames{QStringLiteral("picture.qnk"), QStringLiteral("kept.qnk"),
                                 QStringLiteral("written.ini")};
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    const QFileInfoList folders = QDir(QDir::tempPath())
                                      .entryInfoList({QCoreApplication::applicationName() + QStringLiteral("-??????")},
                                                     QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        const QFileInfoList entries =
            QDir(folder.filePath())
                .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        bool drafts = !entries.isEmpty() && folder.lastModified() < hourAgo;
        for (const QFileInfo &entry : entries)
            drafts =
                drafts && entry.isFile() && draftNames.contains(entry.fileName()) && entry.lastModified() < hourAgo;
        if (drafts && QDir(folder.filePath()).removeRecursively())
            qInfo().noquote()
                << QStringLiteral("Removed the draft folder \"%1\" of an earlier run").arg(folder.filePath());
    }
}

QString shortList(const QString &lines)
{
    QStringList shown = lines.split(QLatin1Char('\n'));
    const int more = shown.size() - ShownLines;
    if (more > 0) {
        shown = shown.mid(0, ShownLines);
        shown << PictureDocument::tr("... and %n more (see the log)", nullptr, more);
    }
    return shown.join(QLatin1Char('\n'));
}

} // namespace

PictureDocument::PictureDocument(QWidget *window, const QList<PictureInterface *> *participants,
                                 std::function<void()> startPicture, QObject *parent)
    : QObject(parent)
    , mWindow(window)
    , mParticipants(participants)
    , mStartPicture(std::move(startPicture))
    , mLoadFolder(this, LoadFolderKey, {})
    , mSaveFolder(this, SaveFolderKey, {})
    , mLoad(this)
{
    connect(App::instance()->undoStack(), &QUndoStack::indexChanged, this, [this]() { ++mEdits; });
    // Drafts of saves that an earlier run did not finish; the folder of the
    // last save may be on a drive that does not answer.
    if (PoolTasks::closing())
        return;
    FileService::run(QDir::tempPath(), FileService::Urgency::Background, []() {
        if (!PoolTasks::stopping())
            removeOldDraftFolders();
    });
    FileDraft::removeDraftsLater(QSettings().value(SaveFolderKey).toString());
}

PictureDocument::Shown PictureDocument::shown() const
{
    return Shown{mPicture, mEdits, App::instance()->undoStack()->index()};
}

void PictureDocument::setPath(const QString &path)
{
    mPath = path;
    emit pathChanged(mPath);
}

void PictureDocument::newPicture()
{
    mStartPicture();
    ++mPicture;
    if (mLoad.pending()) {
        qInfo().noquote() << QStringLiteral("Picture \"%1\" not loaded: a new picture was started").arg(mLoadFile);
        mLoad.drop();
    }
    setPath(QString());
}

bool PictureDocument::loadPainting(const QString &file)
{
    return startLoad(file, false, false, shown());
}

bool PictureDocument::loadAndTell(const QString &file)
{
    return startLoad(file, true, false, shown());
}

bool PictureDocument::startLoad(const QString &file, bool tell, bool remember, const Shown &since)
{
    if (PoolTasks::closing())
        return false;
    if (mLoad.pending())
        qInfo().noquote()
            << QStringLiteral("Picture \"%1\" not loaded: \"%2\" was asked for after it").arg(mLoadFile, file);
    mLoadFile = file;
    ++mLoads;
    // Whether the file's bytes are all read: parsing them may take long, but
    // is no drive's doing.
    const auto read = std::make_shared<std::atomic_bool>(false);
    mLoad.ask<PictureFile::Reading>(
        file, FileService::Urgency::User,
        [file, read]() { return PictureFile::fetch(file, [read]() { *read = true; }); },
        [this, file, tell, remember, since](const PictureFile::Reading &reading) {
            arrive(file, reading, tell, remember, since);
        });
    // A drive that stopped answering holds the read, maybe for good: past
    // the bound the user hears of it, and the picture shown stays until the
    // file is read. A file read before is no news.
    if (tell)
        QTimer::singleShot(SlowLoadMs, this, [this, file, read, load = mLoads]() {
            if (load != mLoads || !mLoad.pending() || *read || PoolTasks::closing())
                return;
            qWarning().noquote() << QStringLiteral("Picture \"%1\" is still being read").arg(file);
            warn(tr("The picture \"%1\" is still being read: its drive may not be answering. The picture shown "
                    "stays until it is read.")
                     .arg(QDir::toNativeSeparators(file)));
        });
    return true;
}

void PictureDocument::arrive(const QString &file, const PictureFile::Reading &reading, bool tell, bool remember,
                             const Shown &since)
{
    QUndoStack *undoStack = App::instance()->undoStack();
    const bool changed = since.picture != mPicture || since.edits != mEdits;
    // The user agreed to replace the picture as it was when the load was
    // asked for; changes made since are not lost without asking again.
    if (changed && !undoStack->isClean() && reading.result == PictureFile::Result::Loaded) {
        const quint64 load = mLoads;
        const quint64 picture = mPicture;
        const QMessageBox::StandardButton answer =
            askUnsavedChanges(tr("The picture was changed while \"%1\" was being read. Load it, and lose the changes?")
                                  .arg(QDir::toNativeSeparators(file)));
        // A load or a new picture asked for while the question was open
        // replaces this one.
        const auto replaced = [this, load, picture]() { return load != mLoads || picture != mPicture; };
        if (replaced() || PoolTasks::closing())
            return;
        if (answer == QMessageBox::Save) {
            const Shown saving = shown();
            save([this, file, reading, tell, remember, saving, replaced]() {
                if (!replaced())
                    arrive(file, reading, tell, remember, saving);
            });
            return;
        }
        if (answer != QMessageBox::Yes) {
            const QString kept = tr("the picture shown was changed while it was read, and kept");
            qInfo().noquote() << QStringLiteral("Picture \"%1\" not loaded: the picture shown was changed while it "
                                                "was read, and kept")
                                     .arg(file);
            emit loadFinished(file, false, kept);
            return;
        }
    }
    QString report;
    const bool loaded = take(file, reading, &report);
    if (tell)
        this->tell(file, loaded, report);
    if (loaded && remember)
        setPath(file);
    emit loadFinished(file, loaded, report);
}

bool PictureDocument::take(const QString &file, const PictureFile::Reading &reading, QString *report)
{
    // The picture as it is, kept aside the moment a new one starts, in case
    // the file turns out damaged.
    QByteArray kept;
    QUndoStack *undoStack = App::instance()->undoStack();
    const bool wasClean = undoStack->isClean();
    const QString path = mPath;
    const WarningCollector warnings;
    QString reason;
    const PictureFile::Result result = PictureFile::apply(
        reading, file, *mParticipants,
        [&] {
            kept = PictureFile::compose(*mParticipants);
            emit pictureReplaced();
            newPicture();
        },
        &reason);
    if (result == PictureFile::Result::Loaded) {
        // What reading and the participants could not read, they said in the
        // log; a file that several records name is told once.
        QStringList told = reading.warnings + warnings.warnings();
        told.removeDuplicates();
        *report = told.join(QLatin1Char('\n'));
        return true;
    }
    if (result == PictureFile::Result::Damaged) {
        PictureFile::read(kept, file, *mParticipants, [this]() { newPicture(); });
        // Changes that were not saved stay unsaved.
        if (!wasClean)
            undoStack->resetClean();
        setPath(path);
    }
    *report = reason;
    return false;
}

void PictureDocument::tell(const QString &file, bool loaded, const QString &report)
{
    const QString name = QDir::toNativeSeparators(file);
    if (!loaded)
        warn(tr("The picture \"%1\" could not be loaded: %2.").arg(name, report));
    else if (!report.isEmpty())
        warn(tr("The picture \"%1\" was loaded, but not all of it. Left out:\n\n%2").arg(name, shortList(report)));
}

void PictureDocument::open()
{
    if (confirmDiscard(tr("You have unsaved changes, are you sure you want to load a new painting?"),
                       [this]() { chooseAndLoad(); }))
        chooseAndLoad();
}

void PictureDocument::chooseAndLoad()
{
    // The picture the user agreed to replace.
    const Shown since = shown();
    mChoosingFile = true;
    qDebug() << "The Load Picture dialog opens once its folder was looked at";
    mLoadFolder.start([this, since](const QString &folder) {
        const QString file = askOpenFileName(folder);
        mChoosingFile = false;
        if (file.isEmpty())
            return;
        mLoadFolder.remember({file});
        startLoad(file, true, true, since);
    });
}

void PictureDocument::save(const std::function<void()> &then)
{
    if (mPath.isEmpty())
        saveAs(then);
    else
        startSave(mPath, then);
}

void PictureDocument::saveAs(const std::function<void()> &then)
{
    mChoosingName = true;
    qDebug() << "The Save Picture dialog opens once its folder was looked at";
    mSaveFolder.start([this, then](const QString &folder) {
        QString file = askSaveFileName(folder);
        mChoosingName = false;
        if (file.isEmpty())
            return;
        // A name typed without an extension gets the one of the dialog's
        // filter, so the Open dialog shows the file.
        if (QFileInfo(file).suffix().isEmpty())
            file += QLatin1String(Extension);
        mSaveFolder.remember({file});
        // The file named is the picture's from now on: a Save while this
        // one is written writes it again, after this write.
        const QString before = mPath;
        setPath(file);
        startSave(file, then, before);
    });
}

void PictureDocument::startSave(const QString &file, const std::function<void()> &then,
                                const std::optional<QString> &before)
{
    if (PoolTasks::closing())
        return;
    // The picture as it is now is what the file holds, however it changes
    // while the file is written; one the load would refuse is not written.
    QString refusal;
    const QByteArray text = PictureFile::compose(*mParticipants, file, &refusal);
    if (!refusal.isEmpty()) {
        if (before)
            setPath(*before);
        emit saveFinished(file, false);
        tellNotSaved(file, refusal);
        return;
    }
    const Write save{++mSaves, file, text, shown(), then, before};
    // Until it ends, the quit names the file as not written.
    if (!mWaiting.contains(file))
        FileSaver::expect(file);
    // Two writes to one file at once could end in either order: the newest
    // waits for the one under way, and replaces any that waited before it.
    if (mWriting.contains(file)) {
        if (mWaiting.contains(file))
            qInfo().noquote() << QStringLiteral("Picture \"%1\": a newer save replaces the one that waited").arg(file);
        mWaiting.insert(file, save);
    } else {
        write(save);
    }
    // A drive that stopped answering holds the write, maybe for good: the
    // user hears of it, and the picture stays unsaved until the write ends.
    QTimer::singleShot(SlowSaveMs, this, [this, file, number = save.number]() {
        const bool underway = mWriting.value(file) == number || mWaiting.value(file).number == number;
        if (underway && number == mSaves && !PoolTasks::closing())
            warn(tr("The picture is still being written to \"%1\": its drive does not answer. It stays unsaved "
                    "until the write ends, and the file as it was is kept until then.")
                     .arg(QDir::toNativeSeparators(file)));
    });
}

void PictureDocument::write(const Write &save)
{
    mWriting.insert(save.file, save.number);
    // Whether the file was written, else why not.
    using Written = QPair<bool, QString>;
    FileService::ask<Written>(
        this, save.file, FileService::Urgency::User,
        [file = save.file, text = save.text]() {
            QString error;
            const bool saved = PictureFile::write(file, text, &error);
            return Written(saved, error);
        },
        [this, save](const Written &result) { written(save, result.first, result.second); });
}

void PictureDocument::written(const Write &save, bool saved, const QString &error)
{
    mWriting.remove(save.file);
    if (mWaiting.contains(save.file))
        write(mWaiting.take(save.file));
    emit saveFinished(save.file, saved);
    // A later save replaced this one: what it did is the log's.
    if (save.number != mSaves) {
        if (saved)
            qInfo().noquote() << QStringLiteral("Picture \"%1\" saved; a later save was asked for").arg(save.file);
        return;
    }
    if (!saved) {
        // The file a Save As could not make is not the picture's: it keeps
        // the name it had.
        if (save.before && mPath == save.file && save.shown.picture == mPicture)
            setPath(*save.before);
        tellNotSaved(save.file, error);
        return;
    }
    qInfo().noquote() << QStringLiteral("Picture \"%1\" saved").arg(save.file);
    mLastSaveTime = QDateTime::currentMSecsSinceEpoch();
    // The Open dialog starts where the last picture was opened or saved.
    QSettings().setValue(LoadFolderKey, folderOf(save.file));
    // A picture loaded or started since is not the one the file holds.
    if (save.shown.picture != mPicture) {
        qInfo().noquote() << QStringLiteral("Picture \"%1\" saved, but another picture is shown now").arg(save.file);
        return;
    }
    QUndoStack *undoStack = App::instance()->undoStack();
    if (undoStack->index() == save.shown.step)
        undoStack->setClean();
    if (save.then)
        save.then();
}

bool PictureDocument::confirmDiscard(const QString &question, const std::function<void()> &afterSave)
{
    if (App::instance()->undoStack()->isClean())
        return true;
    switch (askUnsavedChanges(question)) {
    case QMessageBox::Yes:
        return true;
    case QMessageBox::Save:
        save(afterSave);
        return false;
    default:
        return false;
    }
}

QString PictureDocument::askOpenFileName(const QString &folder)
{
    return FileDialog::getOpenFileName(mWindow, tr("Load Picture..."), folder, tr("Pictures (*.qnk)"));
}

QString PictureDocument::askSaveFileName(const QString &folder)
{
    return FileDialog::getSaveFileName(mWindow, tr("Save Picture..."), folder, QString(), tr("Pictures (*.qnk)"));
}

QMessageBox::StandardButton PictureDocument::askUnsavedChanges(const QString &question)
{
    return QMessageBox::question(mWindow, tr("Unsaved Changes"), question,
                                 QMessageBox::Yes | QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
}

void PictureDocument::tellNotSaved(const QString &file, const QString &reason)
{
    warn(tr("The picture could not be saved to \"%1\": %2. The file as it was is kept.")
             .arg(QDir::toNativeSeparators(file), reason));
}

void PictureDocument::warn(const QString &text)
{
    // Not modal: the show goes on, and the window can still be closed. The
    // log holds it in any case, also before the window is up.
    if (mWindow && !mWindow->isVisible())
        return;
    NoticeBox::warn(mWindow, tr("Picture"), text);
}
