/*
 * Runs the Open, Save and Save As commands for the picture over PictureFile. It tracks the current
 * file path and reports it through pathChanged. It treats the application undo stack's clean state
 * as the saved flag. It remembers the last folder used, under one QSettings key for loading and
 * one for saving. A load keeps a copy of the current picture in a temporary folder, so a file
 * found damaged can be rolled back.
 */
#include "picturedocument.h"

#include "app/app.h"
#include "picturefile.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>

namespace {

const QString SaveFolderKey = QStringLiteral("PictureSaveDirectory");
const QString LoadFolderKey = QStringLiteral("PictureLoadDirectory");

// Gives the folder part of an absolute path, e.g. "/a/b/pic.qnk" gives "/a/b".
QString folderOf(const QString &file)
{
    return QFileInfo(file).absolutePath();
}

} // namespace

PictureDocument::PictureDocument(QWidget *window, const QList<PictureInterface *> *participants,
                                 std::function<void()> startPicture, QObject *parent)
    : QObject(parent)
    , mWindow(window)
    , mParticipants(participants)
    , mStartPicture(std::move(startPicture))
{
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
    // The picture as it is, kept aside the moment a new one starts, in case
    // the file turns out damaged.
    QTemporaryDir scratch;
    // The copy lives in scratch, which is removed with its contents when loadPainting returns.
    const QString kept = scratch.filePath(QStringLiteral("kept.qnk"));
    QUndoStack *undoStack = App::instance()->undoStack();
    const bool wasClean = undoStack->isClean();
    const QString path = mPath;
    bool keptAside = false;
    // PictureFile runs the callback only once the file is known to be a picture, so a Rejected
    // file leaves the current picture untouched and keeps nothing aside.
    const PictureFile::Result result = PictureFile::load(file, *mParticipants, [&] {
        // The save must come before mStartPicture, while the participants still hold the old
        // picture.
        keptAside = scratch.isValid() && PictureFile::save(kept, *mParticipants);
        mStartPicture();
    });
    if (result == PictureFile::Result::Loaded)
        return true;
    if (result == PictureFile::Result::Damaged && keptAside) {
        // Only a Damaged result has begun replacing the picture, so only it reloads the kept copy.
        PictureFile::load(kept, *mParticipants, mStartPicture);
        // Changes that were not saved stay unsaved.
        if (!wasClean)
            undoStack->resetClean();
        // pathChanged reports again the path held before the load.
        setPath(path);
    }
    return false;
}

void PictureDocument::open()
{
    if (!confirmDiscard(tr("You have unsaved changes, are you sure you want to load a new painting?")))
        return;
    QSettings settings;
    const QString file = askOpenFileName(settings.value(LoadFolderKey).toString());
    if (file.isEmpty())
        return;
    settings.setValue(LoadFolderKey, folderOf(file));
    if (loadPainting(file))
        setPath(file);
    else
        warn(tr("The picture \"%1\" could not be loaded.").arg(QDir::toNativeSeparators(file)));
}

bool PictureDocument::save()
{
    // saveAs() sets mPath before calling back into save(), so this recursion goes only one level.
    if (mPath.isEmpty())
        return saveAs();
    if (!PictureFile::save(mPath, *mParticipants)) {
        warn(tr("The picture could not be saved to \"%1\".").arg(QDir::toNativeSeparators(mPath)));
        return false;
    }
    // Milliseconds since the epoch of the last successful save.
    mLastSaveTime = QDateTime::currentMSecsSinceEpoch();
    // Marks the current undo state as saved, which confirmDiscard() then reads as nothing to lose.
    App::instance()->undoStack()->setClean();
    return true;
}

bool PictureDocument::saveAs()
{
    QSettings settings;
    const QString file = askSaveFileName(settings.value(SaveFolderKey).toString());
    if (file.isEmpty())
        return false;
    settings.setValue(SaveFolderKey, folderOf(file));
    const QString previous = mPath;
    // save() reads mPath, so the new name is set before the call and put back when it fails, with
    // no pathChanged emitted.
    mPath = file;
    if (!save()) {
        mPath = previous;
        return false;
    }
    setPath(file);
    return true;
}

bool PictureDocument::confirmDiscard(const QString &question)
{
    if (App::instance()->undoStack()->isClean())
        return true;
    // Yes discards the changes, Save goes on only if saving succeeded, and Cancel or any other
    // answer refuses.
    switch (askUnsavedChanges(question)) {
    case QMessageBox::Yes:
        return true;
    case QMessageBox::Save:
        return save();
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
    QMessageBox::warning(mWindow, tr("Picture"), text);
}
