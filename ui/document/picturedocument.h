#ifndef PICTUREDOCUMENT_H
#define PICTUREDOCUMENT_H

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

    // Reads a picture file into a new picture; true when it was read, whole
    // or in part. A damaged file leaves the picture as it was before. The
    // path stays. Into report: why the file was refused, or the warnings of
    // what was left out of a picture read in part (empty when read whole).
    bool loadPainting(const QString &file, QString *report = nullptr);
    // Loads the picture and tells the user when it could not be read, or
    // was read in part, naming the file and what was left out.
    bool loadAndTell(const QString &file);
    // The Load action: the unsaved-changes question, the file dialog, the
    // load, told as above.
    void open();
    // Save: Save As for a picture without a file; true when written.
    bool save();
    bool saveAs();
    // Asks before unsaved changes are lost (Yes, Save or Cancel); true to go
    // on. Answers at once while the undo stack is clean.
    bool confirmDiscard(const QString &question);

signals:
    void pathChanged(const QString &path);

protected:
    // The dialogs, replaced in tests.
    virtual QString askOpenFileName(const QString &folder);
    virtual QString askSaveFileName(const QString &folder);
    virtual QMessageBox::StandardButton askUnsavedChanges(const QString &question);
    virtual void warn(const QString &text);

private:
    void setPath(const QString &path);

    QWidget *mWindow;
    const QList<PictureInterface *> *mParticipants;
    std::function<void()> mStartPicture;
    QString mPath;
    qint64 mLastSaveTime = 0;
};

#endif // PICTUREDOCUMENT_H
