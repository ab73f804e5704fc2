/*
 * Exercises FileDialog against a tree that init rebuilds for every test in a temporary folder:
 * b-folder with inner, z-folder, and the five-byte files a.qnk, C.QNK, d.png and .hidden.qnk. The
 * dialog reads folders in the background, so shown() and settled() poll isReading() for up to 20
 * seconds, and cells filled in later are read with QTRY_ checks. Widgets are found by object name
 * and rows by their shown name, so a renamed widget or entry makes the helpers return null or an
 * invalid index. Stalled folder work is made by queueing a FileService job that blocks on a
 * semaphore until the test releases it, and modal boxes and dialogs are answered by helpers set up
 * before the call that opens them.
 */
#include "dialoganswer.h"
#include "filebytes.h"
#include "testenvironment.h"

#include "app/app.h"
#include "app/files/fileservice.h"
#include "panels/files/filedialog.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>

#include <cerrno>
#include <cstring>
#include <memory>

// The program's file dialog: what it shows of a folder, how the user moves
// between folders, opens files and saves one, and that a folder whose file
// work is held (a share that stopped answering, a write under way there)
// shows as being read and holds up nothing.
class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void showsFoldersThenFilesThatPass_data();
    void showsFoldersThenFilesThatPass();
    void showsSizesOnceLookedAt();
    void navigates();
    void opensSeveralFiles();
    void tellsOfAMissingFile();
    void returnPastTheCompletionsTakesTheTypedName_data();
    void returnPastTheCompletionsTakesTheTypedName();
    void savesAfterTheQuestion_data();
    void savesAfterTheQuestion();
    void heldFolderHoldsUpNothing_data();
    void heldFolderHoldsUpNothing();
    void keepsItsPlaceWhileLooksAnswer();
    void makesAFolderAndSavesInIt_data();
    void makesAFolderAndSavesInIt();
    void movesByKeysAndHistory_data();
    void movesByKeysAndHistory();
    void opensEveryFileSelected_data();
    void opensEveryFileSelected();
    void placesWorkFromTheKeyboard_data();
    void placesWorkFromTheKeyboard();
    void showsHiddenNames_data();
    void showsHiddenNames();
    void sortsNamesAsPeopleCount_data();
    void sortsNamesAsPeopleCount();
    void keepsOnlyASavedNameInAnotherFolder_data();
    void keepsOnlyASavedNameInAnotherFolder();
    void showsFolderDates();
    void tellsWhyAFolderCannotBeRead();
    void expandsAUsersHome_data();
    void expandsAUsersHome();

private:
    // Recreated in init, which also removes the previous test's folder, since a QTemporaryDir
    // removes its folder when destroyed by default.
    QScopedPointer<QTemporaryDir> mRoot;
};

namespace {

using Mode = FileDialog::Mode;

QTreeView *entries(FileDialog *dialog)
{
    return dialog->findChild<QTreeView *>(QStringLiteral("mEntries"));
}

QLineEdit *nameField(FileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("mFileName"));
}

// The row showing the entry, in the name's column.
QModelIndex entry(FileDialog *dialog, const QString &name)
{
    QAbstractItemModel *model = entries(dialog)->model();
    // Searches the name column from the first row for one exact match; value(0) gives an invalid
    // index when nothing matches.
    return model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly).value(0);
}

QString cell(FileDialog *dialog, const QString &name, int column)
{
    const QModelIndex row = entry(dialog, name);
    // Columns past the name hold, as the tests read them, the size (1), the type (2) and the date
    // (3).
    return row.sibling(row.row(), column).data().toString();
}

void select(FileDialog *dialog, const QStringList &names)
{
    // Select adds to the existing selection and Rows takes the whole row; the current row is left
    // alone.
    for (const QString &name : names)
        entries(dialog)->selectionModel()->select(entry(dialog, name),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Waits until the folder shown was read.
bool settled(FileDialog *dialog)
{
    // False when the folder is still being read after 20 seconds, so callers can fail with
    // QVERIFY.
    return QTest::qWaitFor([dialog]() { return !dialog->isReading(); }, 20000);
}

// A dialog shown on the folder, once its entries were read.
std::unique_ptr<FileDialog> shown(Mode mode, const QString &folder, const QString &filter = QString(),
                                  const QString &name = QString())
{
    // The caption Choose reappears at the head of the dialog's message texts, as
    // tellsOfAMissingFile checks.
    auto dialog = std::make_unique<FileDialog>(nullptr, mode, QStringLiteral("Choose"), folder, name, filter);
    dialog->show();
    // A timeout only warns; the test's own checks then show what was not read.
    if (!QTest::qWaitFor([&dialog]() { return !dialog->isReading(); }, 20000))
        qWarning() << "The folder was not read";
    return dialog;
}

// Opens the entry as a user does: picked, then Enter in the list.
void activate(FileDialog *dialog, const QString &name)
{
    const QModelIndex item = entry(dialog, name);
    QVERIFY2(item.isValid(), qPrintable(name));
    entries(dialog)->setCurrentIndex(item);
    // Return on the current row, the path a user takes, rather than calling a slot.
    QTest::keyClick(entries(dialog), Qt::Key_Return);
}

} // namespace

void TestFileDialog::init()
{
    mRoot.reset(new QTemporaryDir);
    QVERIFY(mRoot->isValid());
    QDir root(mRoot->path());
    QVERIFY(root.mkpath("b-folder/inner"));
    QVERIFY(root.mkdir("z-folder"));
    // Five bytes each, the size showsSizesOnceLookedAt expects; .hidden.qnk is hidden by its
    // leading dot.
    for (const char *name : {"a.qnk", "C.QNK", "d.png", ".hidden.qnk"})
        QVERIFY(writeFileBytes(root.filePath(name), "12345"));
}

void TestFileDialog::showsFoldersThenFilesThatPass_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("expected");
    // Folders come first and pass every filter; *.qnk also lets C.QNK through, and .hidden.qnk
    // stays out.
    QTest::newRow("pictures") << "Pictures (*.qnk)" << 0 << QStringList{"b-folder", "z-folder", "a.qnk", "C.QNK"};
    QTest::newRow("images") << "Images (*.png *.jpg *.bmp)" << 0 << QStringList{"b-folder", "z-folder", "d.png"};
    // Choosing the second entry of the file-type box applies that entry's patterns.
    QTest::newRow("second filter chosen")
        << "Pictures (*.qnk);;Images (*.png)" << 1 << QStringList{"b-folder", "z-folder", "d.png"};
    // With no filter every file that is not hidden is shown, still after the folders.
    QTest::newRow("no filter") << "" << 0 << QStringList{"b-folder", "z-folder", "a.qnk", "C.QNK", "d.png"};
}

void TestFileDialog::showsFoldersThenFilesThatPass()
{
    QFETCH(QString, filter);
    QFETCH(int, choice);
    QFETCH(QStringList, expected);
    const auto dialog = shown(Mode::OpenFile, mRoot->path(), filter);
    QVERIFY(!dialog->isReading());
    dialog->findChild<QComboBox *>(QStringLiteral("mFileType"))->setCurrentIndex(choice);
    QCOMPARE(dialog->shownNames(), expected);
    // The folder is reported in QDir::cleanPath form.
    QCOMPARE(dialog->folder(), QDir::cleanPath(mRoot->path()));
}

void TestFileDialog::showsSizesOnceLookedAt()
{
    const auto dialog = shown(Mode::OpenFile, mRoot->path(), "Pictures (*.qnk)");
    // The size arrives after the entry is listed, so it is polled; it reads as QLocale formats
    // five bytes.
    QTRY_COMPARE(cell(dialog.get(), "a.qnk", 1), QLocale().formattedDataSize(5));
    // The type is the extension in capitals followed by File; folders read Folder.
    QCOMPARE(cell(dialog.get(), "a.qnk", 2), QString("QNK File"));
    QCOMPARE(cell(dialog.get(), "b-folder", 2), QString("Folder"));
}

void TestFileDialog::navigates()
{
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode::OpenFile, root + "/b-folder");
    QCOMPARE(dialog->shownNames(), QStringList{"inner"});
    // Up, then into a folder of the list.
    dialog->findChild<QToolButton *>(QStringLiteral("mButtonUp"))->click();
    QCOMPARE(dialog->folder(), root);
    // The list must be filled before a row can be found by name.
    QTRY_VERIFY(!dialog->isReading());
    activate(dialog.get(), "b-folder");
    QCOMPARE(dialog->folder(), root + "/b-folder");
    // A folder typed into the name field, by its name and by a whole path.
    QTRY_VERIFY(!dialog->isReading());
    nameField(dialog.get())->setText("inner/");
    // A name ending in a slash that names a folder enters it instead of closing the dialog.
    dialog->accept();
    QCOMPARE(dialog->folder(), root + "/b-folder/inner");
    nameField(dialog.get())->setText(root + "/z-folder");
    dialog->accept();
    // A whole path is entered too, and the name field is emptied afterwards.
    QTRY_COMPARE(dialog->folder(), root + "/z-folder");
    QCOMPARE(nameField(dialog.get())->text(), QString());
    // A path typed into the folder field.
    auto *folderField = dialog->findChild<QLineEdit *>(QStringLiteral("mFolder"));
    folderField->setFocus();
    folderField->setText(root + "/b-folder");
    QTest::keyClick(folderField, Qt::Key_Return);
    QCOMPARE(dialog->folder(), root + "/b-folder");
    // Return in the folder field moves there and does not close the dialog.
    QVERIFY(dialog->isVisible());
    // The user's places.
    auto *places = dialog->findChild<QListWidget *>(QStringLiteral("mPlaces"));
    const QList<QListWidgetItem *> home = places->findItems("Home", Qt::MatchExactly);
    QCOMPARE(home.size(), 1);
    // The signal is emitted directly rather than by a mouse click on the item.
    emit places->itemClicked(home.first());
    QCOMPARE(dialog->folder(), QDir::cleanPath(QDir::homePath()));
    QTRY_VERIFY(!dialog->isReading());
}

void TestFileDialog::opensSeveralFiles()
{
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode::OpenFiles, root, "Pictures (*.qnk)");
    select(dialog.get(), {"a.qnk", "C.QNK"});
    // Each selected name is quoted, and the names are joined by a space.
    QCOMPARE(nameField(dialog.get())->text(), QString("\"a.qnk\" \"C.QNK\""));
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open)->click();
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
    // Paths come back whole, in the order of the selection.
    QCOMPARE(dialog->selectedFiles(), (QStringList{root + "/a.qnk", root + "/C.QNK"}));
}

void TestFileDialog::tellsOfAMissingFile()
{
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode::OpenFile, root, "Pictures (*.qnk)");
    QString seen;
    answerMessageBox(dialog.get(), QMessageBox::Ok, &seen);
    nameField(dialog.get())->setText("missing.qnk");
    dialog->accept();
    QTRY_VERIFY(!seen.isEmpty());
    // The text starts with the caption, then the whole path, then two fixed lines.
    QCOMPARE(seen, "Choose: " + root + "/missing.qnk\nFile not found.\nPlease verify the correct file name was given.");
    QVERIFY(dialog->isVisible());
    // A missing file leaves the dialog open and not accepted, so a corrected name can still be
    // tried.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // A file that is there opens.
    nameField(dialog.get())->setText("a.qnk");
    dialog->accept();
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->selectedFiles(), QStringList{root + "/a.qnk"});
}

void TestFileDialog::returnPastTheCompletionsTakesTheTypedName_data()
{
    // What is typed, and what Return then does: the file opens, or the
    // folder is entered.
    // The key reaches the name's field (the list's keys go to it on X) or
    // the list.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("toTheList");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("entered");
    QTest::newRow("a file, the field") << "a.qnk" << false << "a.qnk" << QString();
    QTest::newRow("a file, the list") << "a.qnk" << true << "a.qnk" << QString();
    QTest::newRow("a folder, the field") << "b-folder" << false << QString() << "b-folder";
}

void TestFileDialog::returnPastTheCompletionsTakesTheTypedName()
{
    QFETCH(QString, typed);
    QFETCH(bool, toTheList);
    QFETCH(QString, opened);
    QFETCH(QString, entered);
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode::OpenFile, root, "Pictures (*.qnk)");
    QLineEdit *field = nameField(dialog.get());
    field->setFocus();
    QTest::keyClicks(field, typed);
    QAbstractItemView *completions = field->completer()->popup();
    // Typing the whole name opens the completion list, which the Return key must get past.
    QTRY_VERIFY(completions->isVisible());
    // The two pointer types differ, so one is cast to QWidget to give the conditional a common
    // type.
    QTest::keyClick(toTheList ? static_cast<QWidget *>(completions) : field, Qt::Key_Return);
    if (!opened.isEmpty()) {
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->selectedFiles(), QStringList{root + QLatin1Char('/') + opened});
    } else {
        QTRY_COMPARE(dialog->folder(), root + QLatin1Char('/') + entered);
        QVERIFY(dialog->isVisible());
    }
    // Either way the completion list is closed afterwards.
    QVERIFY(!completions->isVisible());
}

void TestFileDialog::savesAfterTheQuestion_data()
{
    // typed: the name typed; answer: the answer to the question whether to
    // replace the file, NoButton when none is asked.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saved");
    // A name without an extension gets the current filter's, just as a becomes a.qnk in the row
    // that is asked about replacing.
    QTest::newRow("new file, the filter's extension") << "new" << int(QMessageBox::NoButton) << "new.qnk";
    // An extension already typed is kept even when the filter does not match it.
    QTest::newRow("new file with an extension") << "new.dat" << int(QMessageBox::NoButton) << "new.dat";
    QTest::newRow("file there, replaced") << "a" << int(QMessageBox::Yes) << "a.qnk";
    // Refusing to replace leaves the dialog open and nothing chosen.
    QTest::newRow("file there, kept") << "a.qnk" << int(QMessageBox::No) << "";
}

void TestFileDialog::savesAfterTheQuestion()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QString, saved);
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode::Save, root, "Pictures (*.qnk)", "suggested.qnk");
    QCOMPARE(nameField(dialog.get())->text(), QString("suggested.qnk"));
    QString seen;
    // Only rows that expect the question set up an answer for the box.
    if (answer != QMessageBox::NoButton)
        answerMessageBox(dialog.get(), QMessageBox::StandardButton(answer), &seen);
    nameField(dialog.get())->setText(typed);
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    if (saved.isEmpty()) {
        QTRY_VERIFY(!seen.isEmpty());
        // The box goes before anything else is looked at.
        QTRY_VERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == dialog.get());
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    } else {
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->selectedFiles(), QStringList{root + "/" + saved});
    }
    // The question was asked exactly in the rows that planned an answer.
    QCOMPARE(seen.isEmpty(), answer == QMessageBox::NoButton);
    // The question names the file without its folder.
    if (!seen.isEmpty())
        QCOMPARE(seen, "Choose: a.qnk already exists.\nDo you want to replace it?");
}

void TestFileDialog::heldFolderHoldsUpNothing_data()
{
    QTest::addColumn<QString>("close");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Save") << "Save";
}

// The folder's queue in the file service held, as by a write that does not
// end: the dialog opens there at once, shows the folder as being read, takes
// what is typed and closes at once.
void TestFileDialog::heldFolderHoldsUpNothing()
{
    QFETCH(QString, close);
    const QString folder = QDir::cleanPath(mRoot->path()) + "/b-folder";
    // Shared pointers keep both semaphores alive for the job even if it runs after this test
    // function returns.
    auto hold = std::make_shared<QSemaphore>();
    auto ended = std::make_shared<QSemaphore>();
    // The job is queued for a file inside b-folder and blocks on hold until the test releases it,
    // so work for that folder waits behind it.
    FileService::run(folder + "/show.qnk", FileService::Urgency::User, [hold, ended]() {
        hold->acquire();
        ended->release();
    });
    bool typed = false;
    bool reading = false;
    // Set up before getSaveFileName, which blocks until the dialog closes; the answer runs inside
    // that dialog's loop.
    answerNext<FileDialog>(this, [&](FileDialog *dialog) {
        // Recorded at once: the folder cannot have been read while its queue is held.
        reading = dialog->isReading();
        // A name, then a path into another folder of the share.
        QTest::keyClicks(nameField(dialog), "sh");
        QTest::keyClicks(nameField(dialog), "ow/inner/x");
        typed = true;
        if (close == "Escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else if (close == "Cancel") {
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        } else {
            nameField(dialog)->setText("show.qnk");
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
            // The look at the file waits for the folder; the user gives up.
            QVERIFY(dialog->isVisible());
            dialog->reject();
        }
    });
    const QString file = FileDialog::getSaveFileName(nullptr, "Save", folder, QString(), "Pictures (*.qnk)");
    QVERIFY(typed);
    QVERIFY(reading);
    // Every way of closing gives an empty name, Save included, since the dialog was rejected after
    // it.
    QCOMPARE(file, QString());
    hold->release();
    // Releasing lets the job end; waiting for it keeps a blocked job from outliving the test.
    QVERIFY(ended->tryAcquire(1, 20000));
}

// A look that answers late (a link whose queue was held) changes its entry
// in place: the row current, the selection and the scroll position stay.
void TestFileDialog::keepsItsPlaceWhileLooksAnswer()
{
    const QString folder = QDir::cleanPath(mRoot->path()) + "/many";
    QVERIFY(QDir().mkpath(folder));
    // 300 files make the list long enough to scroll.
    for (int i = 0; i < 300; ++i)
        QVERIFY(writeFileBytes(QString("%1/f%2.qnk").arg(folder).arg(i), "1"));
    QVERIFY(QFile::link(folder + "/f0.qnk", folder + "/link.qnk"));
    auto hold = std::make_shared<QSemaphore>();
    auto ended = std::make_shared<QSemaphore>();
    // Queued on a path under link.qnk, holding that link's queue so the look at the link answers
    // only after release.
    FileService::run(folder + "/link.qnk/held", FileService::Urgency::User, [hold, ended]() {
        hold->acquire();
        ended->release();
    });
    const auto dialog = shown(Mode::OpenFiles, folder, "Pictures (*.qnk)");
    // Waiting for the last file's size shows the other looks have answered, while the link's type
    // is still blank.
    QTRY_VERIFY(!cell(dialog.get(), "f299.qnk", 1).isEmpty());
    QCOMPARE(cell(dialog.get(), "link.qnk", 2), QString());
    QTreeView *list = entries(dialog.get());
    list->setFocus();
    list->setCurrentIndex(entry(dialog.get(), "f250.qnk"));
    // The two selected rows expected later are f250, made current, and f249.
    select(dialog.get(), {"f249.qnk"});
    list->scrollTo(entry(dialog.get(), "f250.qnk"), QAbstractItemView::PositionAtCenter);
    const int scrolled = list->verticalScrollBar()->value();
    // A position above zero shows the view really scrolled, so keeping it means something.
    QVERIFY(scrolled > 0);
    hold->release();
    // Once released, the link's row gets its type in place.
    QTRY_COMPARE(cell(dialog.get(), "link.qnk", 2), QString("QNK File"));
    QCOMPARE(list->currentIndex().data().toString(), QString("f250.qnk"));
    QCOMPARE(list->selectionModel()->selectedRows().size(), 2);
    QVERIFY(list->selectionModel()->isRowSelected(entry(dialog.get(), "f249.qnk").row(), QModelIndex()));
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    QVERIFY(ended->tryAcquire(1, 20000));
}

void TestFileDialog::makesAFolderAndSavesInIt_data()
{
    // how: the New Folder button, the list's context menu, or none (an open
    // dialog makes no folders).
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("mode");
    QTest::newRow("button") << "button" << int(Mode::Save);
    QTest::newRow("context menu") << "menu" << int(Mode::Save);
    QTest::newRow("open dialog") << "" << int(Mode::OpenFile);
}

void TestFileDialog::makesAFolderAndSavesInIt()
{
    QFETCH(QString, how);
    QFETCH(int, mode);
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode(mode), root, "Pictures (*.qnk)", "show.qnk");
    auto *button = dialog->findChild<QToolButton *>(QStringLiteral("mButtonNewFolder"));
    QVERIFY(button);
    QAction *newFolder = button->defaultAction();
    QVERIFY(newFolder);
    // Save dialogs show the button and list the same action among the list's actions; open dialogs
    // do neither.
    const bool inMenu = entries(dialog.get())->actions().contains(newFolder);
    if (how.isEmpty()) {
        QVERIFY(!button->isVisible());
        QVERIFY(!inMenu);
        return;
    }
    QVERIFY(button->isVisible());
    QVERIFY(inMenu);
    // Set up before the click, since the name prompt is modal.
    answerNext<QInputDialog>(this, [](QInputDialog *prompt) {
        prompt->setTextValue("New Venue 2");
        prompt->accept();
    });
    if (how == "button")
        button->click();
    else
        newFolder->trigger();
    // Making the folder also moves the dialog into it.
    QTRY_COMPARE(dialog->folder(), root + "/New Venue 2");
    QVERIFY(QFileInfo(root + "/New Venue 2").isDir());
    QVERIFY(settled(dialog.get()));
    // The name typed for saving survives the move into the new folder.
    QCOMPARE(nameField(dialog.get())->text(), QString("show.qnk"));
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save)->click();
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->selectedFiles(), QStringList{root + "/New Venue 2/show.qnk"});
}

void TestFileDialog::movesByKeysAndHistory_data()
{
    // steps: "in:<name>" (Return on the entry), a key as "Alt+Up", or a
    // button "Back"/"Forward"; then the folder shown (under the root) and
    // whether Back and Forward can be used.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("forward");
    QTest::newRow("Alt+Up") << QStringList{"in:inner", "Alt+Up"} << "/b-folder" << true << false;
    // Backspace goes up from b-folder to the root, which the empty folder suffix stands for.
    QTest::newRow("Backspace in the list") << QStringList{"Backspace"} << "" << true << false;
    QTest::newRow("Alt+Left") << QStringList{"in:inner", "Alt+Left"} << "/b-folder" << false << true;
    QTest::newRow("Alt+Left, Alt+Right")
        << QStringList{"in:inner", "Alt+Left", "Alt+Right"} << "/b-folder/inner" << true << false;
    // From b-folder: Backspace goes up to the root, in:z-folder enters it, Back returns to the
    // root, Back again to b-folder, and Forward to the root, leaving both directions open.
    QTest::newRow("Back twice, Forward")
        << QStringList{"Backspace", "in:z-folder", "Back", "Back", "Forward"} << "" << true << true;
    // in:inner then Back lands in b-folder with Forward available; Alt+Up is a new step, reaches
    // the root and clears Forward.
    QTest::newRow("a new step ends Forward")
        << QStringList{"in:inner", "Back", "Alt+Up"} << "" << true << false;
}

void TestFileDialog::movesByKeysAndHistory()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, folder);
    QFETCH(bool, back);
    QFETCH(bool, forward);
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode::OpenFile, root + "/b-folder");
    auto *backButton = dialog->findChild<QToolButton *>(QStringLiteral("mButtonBack"));
    auto *forwardButton = dialog->findChild<QToolButton *>(QStringLiteral("mButtonForward"));
    QVERIFY(backButton && forwardButton);
    for (const QString &step : steps) {
        if (step.startsWith("in:")) {
            activate(dialog.get(), step.mid(3));
        } else if (step == "Back" || step == "Forward") {
            (step == "Back" ? backButton : forwardButton)->click();
        } else {
            QWidget *list = entries(dialog.get());
            list->setFocus();
            // The step's key sequence goes to the list, which has the focus.
            QTest::keySequence(list, QKeySequence(step));
        }
        // Each step must finish reading before the next, since in: needs the new folder's rows.
        QVERIFY2(settled(dialog.get()), qPrintable(step));
    }
    // The expected folder is a suffix of the root; empty means the root itself.
    QCOMPARE(dialog->folder(), root + folder);
    QCOMPARE(backButton->isEnabled(), back);
    QCOMPARE(forwardButton->isEnabled(), forward);
}

void TestFileDialog::opensEveryFileSelected_data()
{
    // keys: what the user does in the list; opened: the files opened.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("Ctrl+A, Return") << int(Mode::OpenFiles) << "Return" << QStringList{"a.qnk", "C.QNK"};
    QTest::newRow("Ctrl+A, Enter") << int(Mode::OpenFiles) << "Enter" << QStringList{"a.qnk", "C.QNK"};
    QTest::newRow("double click in the selection")
        << int(Mode::OpenFiles) << "double click" << QStringList{"a.qnk", "C.QNK"};
    // In single-file mode the same keys open only the current file, C.QNK.
    QTest::newRow("one file: Ctrl+A, Return") << int(Mode::OpenFile) << "Return" << QStringList{"C.QNK"};
}

void TestFileDialog::opensEveryFileSelected()
{
    QFETCH(int, mode);
    QFETCH(QString, keys);
    QFETCH(QStringList, opened);
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode(mode), root, "Pictures (*.qnk)");
    QTreeView *list = entries(dialog.get());
    list->setFocus();
    // C.QNK is current in every row, which decides the single-file result.
    list->setCurrentIndex(entry(dialog.get(), "C.QNK"));
    if (keys == "double click") {
        // The double click lands on a row already in the selection, which must not reduce the
        // selection to that row.
        select(dialog.get(), {"a.qnk", "C.QNK"});
        const QRect place = list->visualRect(entry(dialog.get(), "C.QNK"));
        // As the window system sends a double click: the second press comes
        // before the double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    } else {
        QTest::keySequence(list, QKeySequence::SelectAll);
        QTest::keyClick(list, keys == "Enter" ? Qt::Key_Enter : Qt::Key_Return);
    }
    QTRY_VERIFY(!dialog->isVisible());
    QStringList paths;
    for (const QString &name : opened)
        paths << root + "/" + name;
    // Files come back in list order, a.qnk before C.QNK.
    QCOMPARE(dialog->selectedFiles(), paths);
}

void TestFileDialog::placesWorkFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestFileDialog::placesWorkFromTheKeyboard()
{
    QFETCH(int, key);
    const auto dialog = shown(Mode::OpenFile, mRoot->path());
    auto *places = dialog->findChild<QListWidget *>(QStringLiteral("mPlaces"));
    places->setFocus();
    // value(0) gives null if the place's label changes.
    places->setCurrentItem(places->findItems("File System", Qt::MatchExactly).value(0));
    QTest::keyClick(places, Qt::Key(key));
    // Return and Space both open the place, and neither closes the dialog.
    QCOMPARE(dialog->folder(), QDir::rootPath());
    QVERIFY(dialog->isVisible());
}

void TestFileDialog::showsHiddenNames_data()
{
    // how: the context menu's toggle, or a dot typed into the name field.
    QTest::addColumn<QString>("how");
    QTest::newRow("Show Hidden Files") << "menu";
    QTest::newRow("a dot typed") << "typed";
}

void TestFileDialog::showsHiddenNames()
{
    QFETCH(QString, how);
    const auto dialog = shown(Mode::OpenFile, mRoot->path(), "Pictures (*.qnk)");
    QVERIFY(!dialog->shownNames().contains(".hidden.qnk"));
    if (how == "menu") {
        QAction *toggle = nullptr;
        for (QAction *action : entries(dialog.get())->actions()) {
            if (action->text() == "Show Hidden Files")
                toggle = action;
        }
        QVERIFY(toggle);
        toggle->trigger();
        // Shown hidden files sort with the others, .hidden.qnk before a.qnk, after the folders.
        QCOMPARE(dialog->shownNames(), (QStringList{"b-folder", "z-folder", ".hidden.qnk", "a.qnk", "C.QNK"}));
        toggle->trigger();
        // A second trigger hides it again.
        QCOMPARE(dialog->shownNames(), (QStringList{"b-folder", "z-folder", "a.qnk", "C.QNK"}));
    } else {
        QLineEdit *field = nameField(dialog.get());
        field->setFocus();
        QTest::keyClicks(field, ".h");
        QCompleter *completer = field->completer();
        QVERIFY(completer);
        QCOMPARE(completer->completionPrefix(), QString(".h"));
        // Completion offers the hidden name once a dot is typed, though the list keeps it out.
        QCOMPARE(completer->currentCompletion(), QString(".hidden.qnk"));
        QVERIFY(!dialog->shownNames().contains(".hidden.qnk"));
    }
}

void TestFileDialog::sortsNamesAsPeopleCount_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // Runs of digits compare by number, so 2 sorts before 10.
    QTest::newRow("numbers") << QStringList{"clip10.qnk", "clip2.qnk", "clip1.qnk"}
                             << QStringList{"clip1.qnk", "clip2.qnk", "clip10.qnk"};
    // Case is ignored: Clip3 sorts between b and clip4, and 4 before 20.
    QTest::newRow("case") << QStringList{"Clip3.qnk", "clip20.qnk", "clip4.qnk", "b.qnk"}
                          << QStringList{"b.qnk", "Clip3.qnk", "clip4.qnk", "clip20.qnk"};
    // 99 before 100 before 1000, by value, not by character.
    QTest::newRow("frames") << QStringList{"f_100.qnk", "f_99.qnk", "f_1000.qnk"}
                            << QStringList{"f_99.qnk", "f_100.qnk", "f_1000.qnk"};
}

void TestFileDialog::sortsNamesAsPeopleCount()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    // A folder of its own, so only these names are listed.
    QTemporaryDir folder;
    for (const QString &name : names)
        QVERIFY(writeFileBytes(QDir(folder.path()).filePath(name), "1"));
    const auto dialog = shown(Mode::OpenFile, folder.path(), "Pictures (*.qnk)");
    QCOMPARE(dialog->shownNames(), sorted);
}

void TestFileDialog::keepsOnlyASavedNameInAnotherFolder_data()
{
    // How the user goes to another folder; whether a name picked or typed
    // there stays.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("move");
    QTest::addColumn<bool>("kept");
    QTest::newRow("open, into a folder") << int(Mode::OpenFile) << "in" << false;
    QTest::newRow("open, up") << int(Mode::OpenFile) << "Alt+Up" << false;
    QTest::newRow("open, a place") << int(Mode::OpenFiles) << "place" << false;
    QTest::newRow("save, into a folder") << int(Mode::Save) << "in" << true;
    QTest::newRow("save, up") << int(Mode::Save) << "Alt+Up" << true;
}

void TestFileDialog::keepsOnlyASavedNameInAnotherFolder()
{
    QFETCH(int, mode);
    QFETCH(QString, move);
    QFETCH(bool, kept);
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode(mode), root, "Pictures (*.qnk)");
    // A save dialog keeps a typed name; the open dialogs get theirs by selecting a.qnk, which
    // fills the field.
    if (mode == int(Mode::Save))
        nameField(dialog.get())->setText("typed.qnk");
    else
        select(dialog.get(), {"a.qnk"});
    const QString name = nameField(dialog.get())->text();
    QVERIFY(!name.isEmpty());
    if (move == "in") {
        activate(dialog.get(), "b-folder");
    } else if (move == "place") {
        auto *places = dialog->findChild<QListWidget *>(QStringLiteral("mPlaces"));
        emit places->itemClicked(places->findItems("File System", Qt::MatchExactly).value(0));
    } else {
        // Alt+Up is sent to the dialog itself, not to the list.
        QTest::keySequence(dialog.get(), QKeySequence(move));
    }
    QVERIFY(dialog->folder() != root);
    // Only a save dialog's name survives leaving the folder.
    QCOMPARE(nameField(dialog.get())->text(), kept ? name : QString());
}

void TestFileDialog::showsFolderDates()
{
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode::OpenFile, root, "Pictures (*.qnk)");
    for (const QString name : {"b-folder", "z-folder", "a.qnk"}) {
        // Dates are the local short format of the entry's last change, for folders as for files.
        const QString date = QLocale().toString(QFileInfo(root + "/" + name).lastModified(), QLocale::ShortFormat);
        QTRY_COMPARE(cell(dialog.get(), name, 3), date);
    }
}

void TestFileDialog::tellsWhyAFolderCannotBeRead()
{
    const QString missing = QDir::cleanPath(mRoot->path()) + "/gone";
    // Built directly, because shown() only warns on a timeout; the folder named does not exist.
    auto dialog = std::make_unique<FileDialog>(nullptr, Mode::OpenFile, "Choose", missing, QString(), QString());
    dialog->resize(400, 300);
    dialog->show();
    QVERIFY(settled(dialog.get()));
    auto *message = dialog->findChild<QLabel *>(QStringLiteral("mMessage"));
    QVERIFY(message);
    // The reason is the system's text for ENOENT, in the local encoding.
    const QString text = "The folder cannot be read: " + QString::fromLocal8Bit(std::strerror(ENOENT));
    QCOMPARE(message->text(), text);
    QVERIFY(message->isVisible());
    // Whole: on lines of its own width, as wide as the list.
    QVERIFY(message->wordWrap());
    QVERIFY(message->width() >= entries(dialog.get())->width());
    // A folder that cannot be read lists no rows.
    QCOMPARE(entries(dialog.get())->model()->rowCount(), 0);
}

void TestFileDialog::expandsAUsersHome_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folder");
    // This row expects root's home to be /root.
    QTest::newRow("~root") << "~root" << "/root";
    // What follows the user name is cleaned: ~root/. gives /root.
    QTest::newRow("~root/ and more") << "~root/." << "/root";
    QTest::newRow("~ alone") << "~" << QDir::cleanPath(QDir::homePath());
    // An unknown user leaves the text as a name under the current folder.
    QTest::newRow("no such user") << "~nosuchuser-q/x" << QString("/~nosuchuser-q/x");
}

void TestFileDialog::expandsAUsersHome()
{
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode::OpenFile, root);
    auto *folderField = dialog->findChild<QLineEdit *>(QStringLiteral("mFolder"));
    folderField->setFocus();
    folderField->setText(typed);
    QTest::keyClick(folderField, Qt::Key_Return);
    // Rows starting with /~ are relative to the temporary root; the rest are absolute.
    QCOMPARE(dialog->folder(), folder.startsWith("/~") ? root + folder : folder);
}

QUENWICK_TEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
