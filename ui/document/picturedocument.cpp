#include "picturedocument.h"

#include "app/app.h"
#include "app/files/filesaver.h"
#include "app/log/warningcollector.h"
#include "app/pooltask.h"
#include "picturefile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPair>
#include <QSettings>
#include <QUndoStack>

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
{
    // Drafts of saves that an earlier run did not finish; the folder of the
    // last save may be on a drive that does not answer, so not looked at here.
    if (PoolTasks::closing())
        return;
    const QString saveFolder = QSettings().value(SaveFolderKey).toString();
    PoolTask<bool>::start([saveFolder]() {
        removeOldDraftFolders();
        if (!saveFolder.isEmpty() && !PoolTasks::stopping())
            FileSaver::removeDrafts(QDir(saveFolder), QLatin1String(Extension));
        return true;
    });
}

void PictureDocument::setPath(const QString &path)
{
    mPath = path;
    emit pathChanged(mPath);
}

void PictureDocument::clearPath()
{
    setPath(QString());
}

bool PictureDocument::loadPainting(const QString &file)
{
    return startLoad(file, false, false);
}

bool PictureDocument::loadAndTell(const QString &file)
{
    return startLoad(file, true, false);
}

bool PictureDocument::startLoad(const QString &file, bool tell, bool remember)
{
    if (PoolTasks::closing())
        return false;
    if (mLoading) {
        qWarning().noquote() << QStringLiteral("Picture \"%1\" not loaded: another is still being read").arg(file);
        warn(tr("The picture \"%1\" is not loaded: the picture asked for before is still being read.")
                 .arg(QDir::toNativeSeparators(file)));
        return false;
    }
    mLoading = true;
    auto *reading = new QFutureWatcher<PictureFile::Reading>(this);
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, file, tell, remember]() {
        reading->deleteLater();
        mLoading = false;
        // Nothing read is taken once the program quits.
        if (PoolTasks::closing())
            return;
        QString report;
        const bool loaded = take(file, reading->result(), &report);
        if (tell)
            this->tell(file, loaded, report);
        if (loaded && remember)
            setPath(file);
        emit loadFinished(file, loaded, report);
    });
    reading->setFuture(PoolTask<PictureFile::Reading>::start([file]() { return PictureFile::fetch(file); }));
    return true;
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
            mStartPicture();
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
        PictureFile::read(kept, file, *mParticipants, mStartPicture);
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
    QSettings settings;
    const QString file = askOpenFileName(settings.value(LoadFolderKey).toString());
    if (file.isEmpty())
        return;
    settings.setValue(LoadFolderKey, folderOf(file));
    startLoad(file, true, true);
}

bool PictureDocument::save(const std::function<void()> &then)
{
    if (mPath.isEmpty())
        return saveAs(then);
    return startSave(mPath, then);
}

bool PictureDocument::saveAs(const std::function<void()> &then)
{
    QSettings settings;
    QString file = askSaveFileName(settings.value(SaveFolderKey).toString());
    if (file.isEmpty())
        return false;
    // A name typed without an extension gets the one of the dialog's filter,
    // so the Open dialog shows the file.
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1String(Extension);
    settings.setValue(SaveFolderKey, folderOf(file));
    return startSave(file, then);
}

bool PictureDocument::startSave(const QString &file, const std::function<void()> &then)
{
    if (PoolTasks::closing())
        return false;
    if (mSaving) {
        warn(tr("The picture is not saved to \"%1\": the save before is still being written.")
                 .arg(QDir::toNativeSeparators(file)));
        return false;
    }
    mSaving = true;
    // The picture as it is now is what the file holds, however it changes
    // while the file is written.
    const QByteArray text = PictureFile::compose(*mParticipants);
    QUndoStack *undoStack = App::instance()->undoStack();
    const int savedStep = undoStack->index();
    // Whether the file was written, else why not; a write skipped as the
    // program quits was none.
    using Written = QPair<bool, QString>;
    auto *writing = new QFutureWatcher<Written>(this);
    connect(writing, &QFutureWatcherBase::finished, this, [this, writing, file, then, savedStep, undoStack]() {
        writing->deleteLater();
        mSaving = false;
        const Written written = writing->result();
        const bool saved = written.first;
        if (!saved) {
            const QString error = written.second.isEmpty() ? tr("the program quit first") : written.second;
            warn(tr("The picture could not be saved to \"%1\": %2. The file as it was is kept.")
                     .arg(QDir::toNativeSeparators(file), error));
        } else {
            qInfo().noquote() << QStringLiteral("Picture \"%1\" saved").arg(file);
            mLastSaveTime = QDateTime::currentMSecsSinceEpoch();
            if (undoStack->index() == savedStep)
                undoStack->setClean();
            // The Open dialog starts where the last picture was opened or saved.
            QSettings().setValue(LoadFolderKey, folderOf(file));
            if (file != mPath)
                setPath(file);
        }
        emit saveFinished(file, saved);
        if (saved && then)
            then();
    });
    writing->setFuture(PoolTask<Written>::start([file, text]() {
        QString error;
        const bool saved = PictureFile::write(file, text, &error);
        return Written(saved, error);
    }));
    return true;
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
    return QFileDialog::getOpenFileName(mWindow, tr("Load Picture..."), folder, tr("Pictures (*.qnk)"));
}

QString PictureDocument::askSaveFileName(const QString &folder)
{
    return QFileDialog::getSaveFileName(mWindow, tr("Save Picture..."), folder, tr("Pictures (*.qnk)"));
}

QMessageBox::StandardButton PictureDocument::askUnsavedChanges(const QString &question)
{
    return QMessageBox::question(mWindow, tr("Unsaved Changes"), question,
                                 QMessageBox::Yes | QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Cancel);
}

void PictureDocument::warn(const QString &text)
{
    // Not modal: the show goes on, and the window can still be closed. The
    // log holds it in any case, also before the window is up.
    if (mWindow && !mWindow->isVisible())
        return;
    // A modal dialog open now (the welcome dialog at start) would keep the
    // box beneath it, out of reach: the box comes up once that dialog is
    // closed, from the event loop, and not when the window closed meanwhile.
    if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        const auto closed = std::make_shared<QMetaObject::Connection>();
        *closed = connect(
            modal, &QDialog::finished, this,
            [this, text, closed]() {
                disconnect(*closed);
                warn(text);
            },
            Qt::QueuedConnection);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Picture"), text, QMessageBox::Ok, mWindow);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
