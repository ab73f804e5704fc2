#ifndef PICTUREDOCUMENT_H
#define PICTUREDOCUMENT_H

#include "ui/document/picturefile.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>

class PictureInterface;
class QWidget;

// The picture as a file the user opens and saves: the path that Save writes,
// the time of the last save, the Load, Save and Save As operations with their
// dialogs, questions and remembered folders. The main window owns it and
// hands it the picture participants and the way to start a new picture.
class PictureDocument : public QObject
{
    Q_OBJECT

public:
    PictureDocument(QWidget *window, const QList<PictureInterface *> *participants, std::function<void()> startPicture,
                    QObject *parent = nullptr);

    // The file Save writes; empty for a picture never saved or opened.
    QString path() const { return mPath; }
    void clearPath();
    // Changes whenever a picture file is written.
    qint64 lastSaveTime() const { return mLastSaveTime; }

    // Reads a picture file into a new picture: the file is read on the tasks'
    // pool and the picture taken from it on the GUI thread, and loadFinished
    // tells how it went. False when no read was started: the program quits,
    // or another picture is still being read (the user is told). A damaged
    // file leaves the picture as it was before. The path stays.
    bool loadPainting(const QString &file);
    // The same, and tells the user when the picture could not be read, or
    // was read in part, naming the file and what was left out.
    bool loadAndTell(const QString &file);
    // The Load action: the unsaved-changes question, the file dialog, the
    // load, told as above; a picture read becomes the file Save writes.
    void open();
    // Save: Save As for a picture without a file. The picture's text is made
    // here and written on the tasks' pool; saveFinished tells how it went,
    // and a failed save is told to the user, the file as it was kept. then
    // runs once the picture was written. False when no save was started.
    bool save(const std::function<void()> &then = nullptr);
    bool saveAs(const std::function<void()> &then = nullptr);
    // Asks before unsaved changes are lost (Yes, Save or Cancel); true to go
    // on at once. Answers at once while the undo stack is clean. With Save,
    // the save starts and false is returned; afterSave runs once it is
    // written.
    bool confirmDiscard(const QString &question, const std::function<void()> &afterSave = nullptr);

    // Whether a file is being read, or written, on the tasks' pool.
    bool isLoading() const { return mLoading; }
    bool isSaving() const { return mSaving; }

signals:
    void pathChanged(const QString &path);
    // A load ended; loaded: the picture was read, whole or in part. report:
    // why the file was refused, or what was left out of a picture read in
    // part (empty when read whole).
    void loadFinished(const QString &file, bool loaded, const QString &report);
    // A save ended; the file was written whole, or left as it was.
    void saveFinished(const QString &file, bool saved);

protected:
    // The dialogs, replaced in tests.
    virtual QString askOpenFileName(const QString &folder);
    virtual QString askSaveFileName(const QString &folder);
    virtual QMessageBox::StandardButton askUnsavedChanges(const QString &question);
    virtual void warn(const QString &text);

private:
    void setPath(const QString &path);
    // Reads the file on the tasks' pool; tell: the user hears what went wrong,
    // remember: the file read becomes the one Save writes.
    bool startLoad(const QString &file, bool tell, bool remember);
    // Hands what was read to the participants, as loadPainting tells it.
    bool take(const QString &file, const PictureFile::Reading &reading, QString *report);
    void tell(const QString &file, bool loaded, const QString &report);
    // Writes the picture to the file on the tasks' pool.
    bool startSave(const QString &file, const std::function<void()> &then);
    void chooseAndLoad();

    QWidget *mWindow;
    const QList<PictureInterface *> *mParticipants;
    std::function<void()> mStartPicture;
    QString mPath;
    qint64 mLastSaveTime = 0;
    bool mLoading = false;
    bool mSaving = false;
};

#endif // PICTUREDOCUMENT_H
