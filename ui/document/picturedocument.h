#ifndef PICTUREDOCUMENT_H
#define PICTUREDOCUMENT_H

#include "app/files/latestask.h"
#include "panels/library/loadfolder.h"
#include "panels/library/lookreport.h"
#include "ui/document/picturefile.h"

#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class PictureInterface;
class QWidget;

// The picture as a file the user opens and saves: the path that Save writes,
// the time of the last save, the Load, Save and Save As operations with their
// dialogs, questions and remembered folders. The main window owns it and
// hands it the picture participants and the way to start a new picture.
// Every file is read and written by the file service, and every dialog opens
// once the file service looked at its folder.
class PictureDocument : public QObject
{
    Q_OBJECT

public:
    PictureDocument(QWidget *window, const QList<PictureInterface *> *participants, std::function<void()> startPicture,
                    QObject *parent = nullptr);

    // The file Save writes; empty for a picture never saved or opened.
    QString path() const { return mPath; }
    // Starts a new picture in place of the one shown (New, or a load): it has
    // no file yet, a picture still being read is no longer wanted, and saves
    // still being written no longer name it.
    void newPicture();
    // Changes whenever a picture file is written.
    qint64 lastSaveTime() const { return mLastSaveTime; }

    // Reads a picture file into a new picture: the file is read by the file
    // service and the picture taken from it on the GUI thread, and
    // loadFinished tells how it went. A load replaces one still being read.
    // Should the picture change while the file is read, the unsaved-changes
    // question is asked before it is replaced. A damaged file leaves the
    // picture as it was before. The path stays. False once the program quits.
    bool loadPainting(const QString &file);
    // The same, and tells the user when the picture could not be read, or
    // was read in part, naming the file and what was left out, or is still
    // being read after SlowLoadMs.
    bool loadAndTell(const QString &file);
    // The Load action: the unsaved-changes question, the file dialog, the
    // load, told as above; a picture read becomes the file Save writes.
    void open();
    // Save: Save As for a picture without a file. The picture's text is made
    // here and written by the file service; saveFinished tells how it went,
    // and a failed save is told to the user, the file as it was kept. then
    // runs once the picture was written, while it is still the one shown.
    void save(const std::function<void()> &then = nullptr);
    // The file named in the dialog becomes the one Save writes at once; a
    // Save while it is written waits for this write.
    void saveAs(const std::function<void()> &then = nullptr);
    // Asks before unsaved changes are lost (Yes, Save or Cancel); true to go
    // on at once. Answers at once while the undo stack is clean. With Save,
    // the save starts and false is returned; afterSave runs once it is
    // written.
    bool confirmDiscard(const QString &question, const std::function<void()> &afterSave = nullptr);

    // Whether a Load is under way (its dialog's folder looked at, or its file
    // read), or a save (its dialog's folder looked at, or its file written).
    bool isLoading() const { return mChoosingFile || mLoad.pending(); }
    bool isSaving() const { return mChoosingName || !mWriting.isEmpty(); }

    // How long a write may take before the user hears that its drive does
    // not answer.
    static constexpr int SlowSaveMs = FileService::FolderPatienceMs;
    // How long a read may take before the user hears it is still being read:
    // as long as the picture's media files may.
    static constexpr int SlowLoadMs = LookReport::BoundMs;

signals:
    void pathChanged(const QString &path);
    // A load ended; loaded: the picture was read, whole or in part. report:
    // why the file was refused, or what was left out of a picture read in
    // part (empty when read whole).
    void loadFinished(const QString &file, bool loaded, const QString &report);
    // A write ended; the file was written whole, or left as it was.
    void saveFinished(const QString &file, bool saved);
    // A load is about to replace the picture shown; the shapes it reads may
    // wait for their media, which arrive later.
    void pictureReplaced();

protected:
    // The dialogs, replaced in tests.
    virtual QString askOpenFileName(const QString &folder);
    virtual QString askSaveFileName(const QString &folder);
    virtual QMessageBox::StandardButton askUnsavedChanges(const QString &question);
    virtual void warn(const QString &text);

private:
    // The picture shown, and the edits made to it: which picture a load or a
    // save was asked for, and whether it changed since.
    struct Shown
    {
        quint64 picture = 0;
        quint64 edits = 0;
        int step = 0;
    };
    // A save asked for: the picture's text, the picture it was made of.
    struct Write
    {
        quint64 number = 0;
        QString file;
        QByteArray text;
        Shown shown;
        std::function<void()> then;
        std::optional<QString> before;
    };

    Shown shown() const;
    void setPath(const QString &path);
    // The user hears that the picture was not saved to the file, and why.
    void tellNotSaved(const QString &file, const QString &reason);
    // Reads the file; tell: the user hears what went wrong; remember: the
    // file read becomes the one Save writes; since: the picture the user
    // agreed to replace.
    bool startLoad(const QString &file, bool tell, bool remember, const Shown &since);
    // What was read arrives: it replaces the picture, asking first when the
    // picture changed since the load was asked.
    void arrive(const QString &file, const PictureFile::Reading &reading, bool tell, bool remember, const Shown &since);
    // Hands what was read to the participants, as loadPainting tells it.
    bool take(const QString &file, const PictureFile::Reading &reading, QString *report);
    void tell(const QString &file, bool loaded, const QString &report);
    void chooseAndLoad();
    // Makes the picture's text and writes it, after the write to the same
    // file under way, if any.
    // before: for Save As, the name the picture had, which it takes back
    // should the write fail.
    void startSave(const QString &file, const std::function<void()> &then,
                   const std::optional<QString> &before = std::nullopt);
    void write(const Write &save);
    void written(const Write &save, bool saved, const QString &error);

    QWidget *mWindow;
    const QList<PictureInterface *> *mParticipants;
    std::function<void()> mStartPicture;
    QString mPath;
    qint64 mLastSaveTime = 0;
    // Counted up with every new picture, and every edit of the undo stack.
    quint64 mPicture = 0;
    quint64 mEdits = 0;
    LoadFolder mLoadFolder;
    LoadFolder mSaveFolder;
    bool mChoosingFile = false;
    bool mChoosingName = false;
    // The latest load; the file it reads, and how many were asked for.
    LatestAsk mLoad;
    QString mLoadFile;
    quint64 mLoads = 0;
    // The newest save asked for; per file, the number of the write under way
    // and the newest save waiting for it to end.
    quint64 mSaves = 0;
    QHash<QString, quint64> mWriting;
    QHash<QString, Write> mWaiting;
};

#endif // PICTUREDOCUMENT_H
