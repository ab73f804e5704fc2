#ifndef FILEDIALOG_H
#define FILEDIALOG_H

#include "app/files/latestask.h"
#include "folderentries.h"
#include "folderentrymodel.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScopedPointer>
#include <QStringList>

#include <atomic>
#include <memory>

class QAction;
class QCompleter;
class QListWidgetItem;
class QStringListModel;
class QTimer;

namespace Ui {
class FileDialog;
}

// The program's file dialog, for opening one or several files and for saving
// one. Everything it learns of files comes from the file service: the
// listing of the folder shown, the looks at its entries, the completions of a
// typed path and the look at the chosen files (is it there, is it a folder,
// would a save replace a file). Those answer later, on the GUI thread; until
// then the folder shows as being read, and a folder that never answers holds
// up nothing: the dialog can be used, moved and closed at once. The GUI
// thread itself never touches the user's files here; a save dialog's new
// folder is made by the file service too.
class FileDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Mode
    {
        OpenFile,
        OpenFiles,
        Save
    };

    // folder: where it opens; name: the file name suggested; filter: name
    // patterns as "Pictures (*.qnk);;Images (*.png *.jpg)", all files when
    // empty.
    FileDialog(QWidget *parent, Mode mode, const QString &caption, const QString &folder, const QString &name,
               const QString &filter);
    ~FileDialog() override;

    // Run modally; an empty answer when cancelled.
    static QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &folder,
                                        const QString &filter = QString());
    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &folder,
                                   const QString &filter = QString());
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &name,
                                   const QString &filter = QString());

    // The folder shown (absolute); its entries may still be being read.
    QString folder() const { return mFolder; }
    // Goes to the folder, which Back then returns from.
    void setFolder(const QString &folder);
    // Whether the folder's listing has not answered yet.
    bool isReading() const { return mReading; }
    // The entries shown, by name, in the order shown.
    QStringList shownNames() const;
    // The files chosen, once accepted.
    QStringList selectedFiles() const { return mSelected; }

public slots:
    // The names typed are looked at first: a folder is opened, missing files
    // are told of (Open), a file that would be replaced is asked about
    // (Save); the dialog ends once the look answered.
    void accept() override;
    // Ends the dialog at once: what it still asked of the file service is
    // no longer answered, and the completer's list goes with it.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Entry = FolderEntries::Entry;

    // Work on a file thread for the folder shown; the answer comes only
    // while that folder is still shown.
    template<typename T>
    void askForShown(const QString &path, std::function<T()> work, std::function<void(const T &)> answer);
    // The folder read and shown, without a step in the history.
    void showFolder(const QString &folder);
    void goBack(int steps);
    void updateHistoryButtons();
    void showListing(const FolderEntries::Listing &listing);
    void askForLooks();
    // Looks that answered, put in place together a moment later.
    void queueLooks(const QVector<Entry> &looked);
    void showMessage(const QString &text);
    void refilter();
    void addPlaces();
    void placeActivated(QListWidgetItem *place);
    void entryActivated(const QModelIndex &index);
    QModelIndexList selectedRows() const;
    void selectionChanged();
    void makeFolder();
    void fileNameEdited(const QString &text);
    // late: the names arrive after the typing, and are offered at once.
    void offerCompletions(const QString &typedFolder, const QVector<Entry> &entries, bool late);
    // The names typed in the name field: one, or several in quotes.
    QStringList typedNames() const;
    // A name or path typed, as an absolute path from the folder shown.
    QString resolve(const QString &typed) const;
    void decide(const QVector<FolderEntries::Look> &looks);
    QMessageBox *showMessageBox(const QString &text, QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    void confirmReplace(const QString &file);
    void finish(const QStringList &files);
    void updateAcceptButton();

    QScopedPointer<Ui::FileDialog> mUi;
    Mode mMode;
    QString mFolder;
    FolderEntryModel *mModel;
    bool mReading = false;
    // The folders visited, and where in them the dialog is.
    QStringList mHistory;
    int mHistoryAt = -1;
    QAction *mActionBack;
    QAction *mActionForward;
    QAction *mActionUp;
    QAction *mActionNewFolder;
    QAction *mActionShowHidden;
    // The entries still to be looked at on queues of their own.
    QVector<Entry> mUnlooked;
    int mNextLook = 0;
    QTimer *mLookStarter;
    QVector<Entry> mLooked;
    QTimer *mLookBatch;
    // The names selected when a selected row was pressed: a double click
    // there opens them all.
    QStringList mSelectedAtPress;
    QElapsedTimer mPressed;
    // Counted up with every folder shown: asks for an earlier one are not
    // answered, nor begun.
    std::shared_ptr<std::atomic<quint64>> mShown = std::make_shared<std::atomic<quint64>>(0);
    QString mDefaultSuffix;
    QCompleter *mCompleter;
    QStringListModel *mCompletions;
    // The folder whose names the completer offers, as typed; none are
    // offered until the folder shown was read.
    QString mCompletionFolder;
    bool mCompletionsOffered = false;
    LatestAsk mCompletionAsk{this};
    // The look at the names chosen.
    LatestAsk mCheck{this};
    // Tells that a folder or a look has not answered for a while.
    QTimer *mPatience;
    QStringList mSelected;
};

#endif // FILEDIALOG_H
