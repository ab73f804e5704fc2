#include "dialoganswer.h"
#include "filebytes.h"
#include "testenvironment.h"

#include "app/app.h"
#include "app/files/fileservice.h"
#include "panels/files/filedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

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
    void savesAfterTheQuestion_data();
    void savesAfterTheQuestion();
    void heldFolderHoldsUpNothing_data();
    void heldFolderHoldsUpNothing();

private:
    QScopedPointer<QTemporaryDir> mRoot;
};

namespace {

using Mode = FileDialog::Mode;

QTreeWidget *entries(FileDialog *dialog)
{
    return dialog->findChild<QTreeWidget *>(QStringLiteral("mEntries"));
}

QLineEdit *nameField(FileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>(QStringLiteral("mFileName"));
}

QTreeWidgetItem *entry(FileDialog *dialog, const QString &name)
{
    const QList<QTreeWidgetItem *> found = entries(dialog)->findItems(name, Qt::MatchExactly);
    return found.value(0);
}

// A dialog shown on the folder, once its entries were read.
std::unique_ptr<FileDialog> shown(Mode mode, const QString &folder, const QString &filter = QString(),
                                  const QString &name = QString())
{
    auto dialog = std::make_unique<FileDialog>(nullptr, mode, QStringLiteral("Choose"), folder, name, filter);
    dialog->show();
    if (!QTest::qWaitFor([&dialog]() { return !dialog->isReading(); }, 20000))
        qWarning() << "The folder was not read";
    return dialog;
}

// Opens the entry as a user does: picked, then Enter in the list.
void activate(FileDialog *dialog, const QString &name)
{
    QTreeWidgetItem *item = entry(dialog, name);
    QVERIFY2(item, qPrintable(name));
    entries(dialog)->setCurrentItem(item);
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
    for (const char *name : {"a.qnk", "C.QNK", "d.png", ".hidden.qnk"})
        QVERIFY(writeFileBytes(root.filePath(name), "12345"));
}

void TestFileDialog::showsFoldersThenFilesThatPass_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("pictures") << "Pictures (*.qnk)" << 0 << QStringList{"b-folder", "z-folder", "a.qnk", "C.QNK"};
    QTest::newRow("images") << "Images (*.png *.jpg *.bmp)" << 0 << QStringList{"b-folder", "z-folder", "d.png"};
    QTest::newRow("second filter chosen")
        << "Pictures (*.qnk);;Images (*.png)" << 1 << QStringList{"b-folder", "z-folder", "d.png"};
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
    QCOMPARE(dialog->folder(), QDir::cleanPath(mRoot->path()));
}

void TestFileDialog::showsSizesOnceLookedAt()
{
    const auto dialog = shown(Mode::OpenFile, mRoot->path(), "Pictures (*.qnk)");
    QTRY_COMPARE(entry(dialog.get(), "a.qnk")->text(1), QLocale().formattedDataSize(5));
    QCOMPARE(entry(dialog.get(), "a.qnk")->text(2), QString("QNK File"));
    QCOMPARE(entry(dialog.get(), "b-folder")->text(2), QString("Folder"));
}

void TestFileDialog::navigates()
{
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode::OpenFile, root + "/b-folder");
    QCOMPARE(dialog->shownNames(), QStringList{"inner"});
    // Up, then into a folder of the list.
    dialog->findChild<QToolButton *>(QStringLiteral("mButtonUp"))->click();
    QCOMPARE(dialog->folder(), root);
    QTRY_VERIFY(!dialog->isReading());
    activate(dialog.get(), "b-folder");
    QCOMPARE(dialog->folder(), root + "/b-folder");
    // A folder typed into the name field, by its name and by a whole path.
    QTRY_VERIFY(!dialog->isReading());
    nameField(dialog.get())->setText("inner/");
    dialog->accept();
    QCOMPARE(dialog->folder(), root + "/b-folder/inner");
    nameField(dialog.get())->setText(root + "/z-folder");
    dialog->accept();
    QTRY_COMPARE(dialog->folder(), root + "/z-folder");
    QCOMPARE(nameField(dialog.get())->text(), QString());
    // A path typed into the folder field.
    auto *folderField = dialog->findChild<QLineEdit *>(QStringLiteral("mFolder"));
    folderField->setFocus();
    folderField->setText(root + "/b-folder");
    QTest::keyClick(folderField, Qt::Key_Return);
    QCOMPARE(dialog->folder(), root + "/b-folder");
    QVERIFY(dialog->isVisible());
    // The user's places.
    auto *places = dialog->findChild<QListWidget *>(QStringLiteral("mPlaces"));
    const QList<QListWidgetItem *> home = places->findItems("Home", Qt::MatchExactly);
    QCOMPARE(home.size(), 1);
    emit places->itemClicked(home.first());
    QCOMPARE(dialog->folder(), QDir::cleanPath(QDir::homePath()));
    QTRY_VERIFY(!dialog->isReading());
}

void TestFileDialog::opensSeveralFiles()
{
    const QString root = QDir::cleanPath(mRoot->path());
    const auto dialog = shown(Mode::OpenFiles, root, "Pictures (*.qnk)");
    entry(dialog.get(), "a.qnk")->setSelected(true);
    entry(dialog.get(), "C.QNK")->setSelected(true);
    QCOMPARE(nameField(dialog.get())->text(), QString("\"a.qnk\" \"C.QNK\""));
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open)->click();
    QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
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
    QCOMPARE(seen, "Choose: " + root + "/missing.qnk\nFile not found.\nPlease verify the correct file name was given.");
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // A file that is there opens.
    nameField(dialog.get())->setText("a.qnk");
    dialog->accept();
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->selectedFiles(), QStringList{root + "/a.qnk"});
}

void TestFileDialog::savesAfterTheQuestion_data()
{
    // typed: the name typed; answer: the answer to the question whether to
    // replace the file, NoButton when none is asked.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saved");
    QTest::newRow("new file, the filter's extension") << "new" << int(QMessageBox::NoButton) << "new.qnk";
    QTest::newRow("new file with an extension") << "new.dat" << int(QMessageBox::NoButton) << "new.dat";
    QTest::newRow("file there, replaced") << "a" << int(QMessageBox::Yes) << "a.qnk";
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
    QCOMPARE(seen.isEmpty(), answer == QMessageBox::NoButton);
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
    auto hold = std::make_shared<QSemaphore>();
    auto ended = std::make_shared<QSemaphore>();
    FileService::run(folder + "/show.qnk", FileService::Urgency::User, [hold, ended]() {
        hold->acquire();
        ended->release();
    });
    bool typed = false;
    bool reading = false;
    answerNext<FileDialog>(this, [&](FileDialog *dialog) {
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
    QCOMPARE(file, QString());
    hold->release();
    QVERIFY(ended->tryAcquire(1, 20000));
}

QUENWICK_TEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
