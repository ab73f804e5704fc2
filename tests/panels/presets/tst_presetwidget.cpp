/*
 * Tests the preset panel against a real presets folder under the app's data folder, with mNote as
 * the one record whose text it saves and loads. Before each test, init empties and remakes that
 * folder and resets mNote's text to "current", so a load shows as a changed text. cleanup destroys
 * the panel. makePreset and storedText write and read files through PresetFile, not through the
 * panel, so each check compares what the panel did with what is on disk. Message boxes are
 * answered by answerMessageBoxes, which records each box's text in mSeen.
 */
#include "app/app.h"
#include "dialoganswer.h"
#include "filebytes.h"
#include "notepreset.h"
#include "panels/presets/presetfile.h"
#include "panels/presets/presetwidget.h"
#include "testenvironment.h"
#include "warninglog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

// The preset panel: the presets it lists, the names it refuses, saving with
// the overwrite question, loading by a double click and by control input,
// with the questions and notices answered by timers.
class TestPresetWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsPresetFilesByNameIgnoringCase();
    void makesMissingFolder();
    void removesDraftsOfEarlierRuns();
    void refusedNames_data();
    void refusedNames();
    void savesUnderNewName_data();
    void savesUnderNewName();
    void overwriteAsks_data();
    void overwriteAsks();
    void failedSaveKeepsOldPresetAndSaysSo_data();
    void failedSaveKeepsOldPresetAndSaysSo();
    void doubleClickLoads();
    void damagedPresetIsRefusedWithNotice();
    void clickCopiesName();
    void nameEditSelectsAndEnables_data();
    void nameEditSelectsAndEnables();
    void controlInputLoadsByPosition_data();
    void controlInputLoadsByPosition();
    void savedPresetIsWrittenOnReturn();
    void loadedPresetIsReadOnReturn();
    void presetsLoadedInARowApplyInOrder();
    void refusedFileWorkSaysWhy_data();
    void refusedFileWorkSaysWhy();

private:
    // Built anew from the data folder on every call, so it still names the folder after a test has
    // removed it.
    static QDir presets() { return QDir(App::instance()->dataDir().filePath("presets")); }
    // The note text stored in the preset of that name; a null string when none.
    static QString storedText(const QString &name);
    // Writes a preset holding one NOTE record with that text, straight through PresetFile, as if
    // an earlier run had saved it.
    void makePreset(const QString &name, const QString &text);
    // Registers mNote so that saves write its text and loads replace it. Waits until the window is
    // exposed so that the mouse clicks that follow reach the list and buttons.
    void createPanel();
    // Types the name and presses Save; the questions and notices are answered
    // in turn.
    void typeAndSave(const QString &name, const QList<QMessageBox::StandardButton> &answers = {});
    // Fails unless exactly one row has that exact name.
    void doubleClick(const QString &name);
    // Rows in display order, so comparisons also check the order.
    QStringList listed() const;
    QListWidget *list() const { return mPanel->findChild<QListWidget *>("mPresetList"); }
    QLineEdit *nameEdit() const { return mPanel->findChild<QLineEdit *>("mPresetName"); }
    QPushButton *saveButton() const { return mPanel->findChild<QPushButton *>("mButtonSave"); }

    // Reset in cleanup, so each test builds its own panel. Tests that only check listing or folder
    // work construct it without an interface and without showing it.
    QScopedPointer<PresetWidget> mPanel;
    // The record the panel saves from and loads into. Its text is "current" until a load replaces
    // it.
    NotePreset mNote{recordId("NOTE")};
    // Texts of the boxes answered in a test. The tests match each entry as a title, a colon and
    // the text, as in "Overwrite?: Overwrite Preset?".
    QStringList mSeen;
};

QString TestPresetWidget::storedText(const QString &name)
{
    NotePreset note(recordId("NOTE"));
    const QString path = presets().filePath(name + ".dat");
    // A missing file is caught before load is called, and a failed load also gives a null string,
    // so null means absent or unreadable.
    return QFileInfo::exists(path) && PresetFile::load(path, {&note}) ? note.text : QString();
}

void TestPresetWidget::makePreset(const QString &name, const QString &text)
{
    NotePreset note(recordId("NOTE"), text);
    QVERIFY(PresetFile::save(presets().filePath(name + ".dat"), {&note}));
}

void TestPresetWidget::createPanel()
{
    mPanel.reset(new PresetWidget);
    mPanel->addPresetInterface(&mNote);
    mPanel->show();
    QVERIFY(QTest::qWaitForWindowExposed(mPanel.data()));
}

void TestPresetWidget::typeAndSave(const QString &name, const QList<QMessageBox::StandardButton> &answers)
{
    nameEdit()->setText(name);
    // Armed before the click because the boxes open while the click is being handled.
    answerMessageBoxes(mPanel.data(), answers, &mSeen);
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    // Fails when a box asked for no answer, or when an answer was left over.
    QCOMPARE(mSeen.size(), answers.size());
}

void TestPresetWidget::doubleClick(const QString &name)
{
    const QList<QListWidgetItem *> items = list()->findItems(name, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    // The point lies in viewport coordinates, which is what the item rectangle uses.
    const QPoint centre = list()->visualItemRect(items.first()).center();
    // A double click is a click followed by the second press.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

QStringList TestPresetWidget::listed() const
{
    QStringList names;
    for (int row = 0; row < list()->count(); ++row)
        names << list()->item(row)->text();
    return names;
}

void TestPresetWidget::init()
{
    QDir folder = presets();
    folder.removeRecursively();
    QVERIFY(App::instance()->dataDir().mkpath("presets"));
    // Replaces the whole record, not just its text, so fields that an earlier test changed, such
    // as failWriting, are reset too.
    mNote = NotePreset(recordId("NOTE"), "current");
    mSeen.clear();
}

void TestPresetWidget::cleanup()
{
    mPanel.reset();
}

void TestPresetWidget::listsPresetFilesByNameIgnoringCase()
{
    // Only regular, non-hidden files ending in exactly ".dat" should be listed. "y.DAT",
    // ".hidden.dat", "dat", "c.dat.txt" and the folder made below are all left out.
    for (const char *file : {"b.dat", "A.dat", "a.b.dat", "x.txt", "y.DAT", ".hidden.dat", "dat", "c.dat.txt"})
        QVERIFY(QFile(presets().filePath(file)).open(QIODevice::WriteOnly));
    QVERIFY(presets().mkdir("folder.dat"));
    // Listed as the panel is made.
    mPanel.reset(new PresetWidget);
    // Sorted by the whole file name, ignoring case, before ".dat" is cut off. "a.b.dat" and
    // "A.dat" agree up to "a.", then 'b' < 'd', so "a.b" comes before "A".
    QCOMPARE(listed(), QStringList({"a.b", "A", "b"}));
}

void TestPresetWidget::removesDraftsOfEarlierRuns()
{
    // What a save killed mid-way leaves: the draft beside its preset, or of
    // a first save, a hidden name with the program's mark. Names a user may
    // give copies stay.
    makePreset("p", "kept");
    // Only names that start with a dot and end in ".dat.quenwick-" plus six letters or digits
    // count as drafts. "p.dat.Ab12cD" has no leading dot and "p.dat.Ab12" is too short, so both
    // stay.
    for (const char *file : {".p.dat.quenwick-Ab12cD", ".p.dat.quenwick-x9Y8z7", "p.dat.Ab12cD", "p.dat.backup",
                             "p.dat.Ab12", ".gone.dat.quenwick-Zz9Zz9"})
        QVERIFY(writeFileBytes(presets().filePath(file), "draft"));
    // Each ignored message must also be logged, or the test fails, so every removal is checked as
    // reported.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("Removed the draft .*\\.p\\.dat\\.quenwick-Ab12cD"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("Removed the draft .*\\.p\\.dat\\.quenwick-x9Y8z7"));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("Removed the draft .*\\.gone\\.dat\\.quenwick-Zz9Zz9"));
    mPanel.reset(new PresetWidget);
    // Hidden files are included here so that any draft left behind would show up.
    QCOMPARE(presets().entryList(QDir::Files | QDir::Hidden),
             QStringList({"p.dat", "p.dat.Ab12", "p.dat.Ab12cD", "p.dat.backup"}));
    QCOMPARE(storedText("p"), QString("kept"));
    QCOMPARE(listed(), QStringList{"p"});
}

void TestPresetWidget::makesMissingFolder()
{
    // The panel must make the folder again itself.
    QVERIFY(presets().removeRecursively());
    mPanel.reset(new PresetWidget);
    QVERIFY(presets().exists());
    QCOMPARE(list()->count(), 0);
}

void TestPresetWidget::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("white space only") << "  \t "
                                      << "empty or only white space";
    // A name with a slash is refused for the slash, even when it also starts with a dot, so the
    // slash check decides before the leading-dot check.
    QTest::newRow("up into the data folder") << "../brushes"
                                             << "slash";
    QTest::newRow("into a sub-folder") << "sub/name"
                                       << "slash";
    QTest::newRow("absolute path") << "/tmp/name"
                                   << "slash";
    QTest::newRow("backslash") << "..\\brushes"
                               << "backslash";
    // A tab is refused as a control character, not as white space, because the name also holds
    // letters.
    QTest::newRow("tab") << "a\tb"
                         << "control character";
    QTest::newRow("new line") << "a\nb"
                              << "control character";
    // A NUL in the middle of the name must not cut the check short.
    QTest::newRow("nul") << QString("a") + QChar(0) + "b"
                         << "control character";
    QTest::newRow("dot") << "."
                         << "starts with a dot";
    QTest::newRow("dot dot") << ".."
                             << "starts with a dot";
    QTest::newRow("hidden file") << ".name"
                                 << "starts with a dot";
}

void TestPresetWidget::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    createPanel();
    // Taken so the test can show that no name, such as "../brushes", wrote anything beside the
    // presets folder either.
    const QStringList dataBefore = App::instance()->dataDir().entryList(QDir::AllEntries | QDir::Hidden);

    // One line in the log, whatever the name holds.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Preset name \"[^\\x00-\\x1f]*\" refused: .*" + reason + "$"));
    // One Ok answers the refusal notice, and no overwrite question may come before it.
    typeAndSave(name, {QMessageBox::Ok});
    QVERIFY2(mSeen.first().startsWith("Preset Name Refused: "), qPrintable(mSeen.first()));
    QVERIFY2(mSeen.first().contains(reason), qPrintable(mSeen.first()));
    // Nothing at all may be left in the presets folder, not even a hidden draft.
    QCOMPARE(presets().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(App::instance()->dataDir().entryList(QDir::AllEntries | QDir::Hidden), dataBefore);
    QCOMPARE(list()->count(), 0);
}

void TestPresetWidget::savesUnderNewName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "show";
    QTest::newRow("dots inside") << "a.b";
    // Kept with its spaces: the stored name is " my preset ".
    QTest::newRow("spaces") << " my preset ";
    // Saved as "dat.dat" and listed as "dat".
    QTest::newRow("the extension's letters") << "dat";
    QTest::newRow("letters beyond ASCII") << QString::fromUtf8("Bühne ünd Licht");
}

void TestPresetWidget::savesUnderNewName()
{
    QFETCH(QString, name);
    makePreset("zzz", "old");
    makePreset("aaa", "old");
    createPanel();
    typeAndSave(name);
    QCOMPARE(mSeen, QStringList());
    QCOMPARE(storedText(name), QString("current"));
    // Appended, not sorted in.
    QCOMPARE(listed(), QStringList({"aaa", "zzz", name}));
    // Cross-checked against a fresh reading of the folder, not only against the panel's list.
    QCOMPARE(PresetFolder(presets()).names().contains(name), true);
}

void TestPresetWidget::overwriteAsks_data()
{
    QTest::addColumn<bool>("listedAtStart");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("listedAtEnd");
    QTest::newRow("listed, Yes") << true << int(QMessageBox::Yes) << "current" << QStringList{"show"};
    QTest::newRow("listed, No") << true << int(QMessageBox::No) << "old" << QStringList{"show"};
    QTest::newRow("saved elsewhere since, Yes") << false << int(QMessageBox::Yes) << "current" << QStringList{"show"};
    QTest::newRow("saved elsewhere since, No") << false << int(QMessageBox::No) << "old" << QStringList();
}

void TestPresetWidget::overwriteAsks()
{
    QFETCH(bool, listedAtStart);
    QFETCH(int, answer);
    QFETCH(QString, stored);
    QFETCH(QStringList, listedAtEnd);
    if (listedAtStart)
        makePreset("show", "old");
    createPanel();
    // Written after the panel listed the folder, so the panel does not list it. The overwrite
    // question must come from the file on disk.
    if (!listedAtStart)
        makePreset("show", "old");

    typeAndSave("show", {QMessageBox::StandardButton(answer)});
    QCOMPARE(mSeen, QStringList{"Overwrite?: Overwrite Preset?"});
    QCOMPARE(storedText("show"), stored);
    QCOMPARE(listed(), listedAtEnd);
}

void TestPresetWidget::failedSaveKeepsOldPresetAndSaysSo_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new name") << false;
    QTest::newRow("overwriting") << true;
}

void TestPresetWidget::failedSaveKeepsOldPresetAndSaysSo()
{
    QFETCH(bool, existing);
    if (existing)
        makePreset("show", "old");
    const QByteArray before = fileBytes(presets().filePath("show.dat"));
    createPanel();
    // Makes writing the record fail, so the save breaks partway through.
    mNote.failWriting = true;

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Preset .*show\\.dat not saved: "));
    QList<QMessageBox::StandardButton> answers = {QMessageBox::Ok};
    if (existing)
        answers.prepend(QMessageBox::Yes);
    typeAndSave("show", answers);
    QCOMPARE(mSeen.size(), answers.size());
    QVERIFY2(mSeen.last().startsWith("Preset Not Saved: The preset \"show\" was not saved. It could not be written"),
             qPrintable(mSeen.last()));
    QCOMPARE(fileBytes(presets().filePath("show.dat")), before);
    QCOMPARE(listed(), existing ? QStringList{"show"} : QStringList());
    // No draft, hidden or not, may remain after the failure.
    QCOMPARE(presets().entryList(QDir::Files | QDir::Hidden), existing ? QStringList{"show.dat"} : QStringList());
}

void TestPresetWidget::doubleClickLoads()
{
    makePreset("first", "one");
    makePreset("second", "two");
    createPanel();
    doubleClick("second");
    QCOMPARE(mNote.text, QString("two"));
    QCOMPARE(mSeen, QStringList());
}

void TestPresetWidget::damagedPresetIsRefusedWithNotice()
{
    makePreset("show", "a longer text than the file holds");
    QFile file(presets().filePath("show.dat"));
    // Cuts the file to 30 bytes, so the NOTE record's text ends before the length it claims.
    QVERIFY(file.resize(30));
    createPanel();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged preset .*show\\.dat: the record \"NOTE\""));
    // Armed before the double click, because loading shows the notice while the click is being
    // handled.
    answerMessageBoxes(mPanel.data(), {QMessageBox::Ok}, &mSeen);
    doubleClick("show");
    QCOMPARE(mSeen.size(), 1);
    QVERIFY2(mSeen.first().startsWith("Preset Not Loaded: The preset \"show\" was not loaded. It is damaged"),
             qPrintable(mSeen.first()));
    QCOMPARE(mNote.text, QString("current"));
}

void TestPresetWidget::clickCopiesName()
{
    makePreset("first", "one");
    makePreset("second", "two");
    createPanel();
    const QListWidgetItem *second = list()->item(1);
    // A single click only copies the name into the edit; mNote keeps "current", so nothing is
    // loaded.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, list()->visualItemRect(second).center());
    QCOMPARE(nameEdit()->text(), QString("second"));
    QCOMPARE(mNote.text, QString("current"));
}

void TestPresetWidget::nameEditSelectsAndEnables_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("selected");
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("a listed name") << "second" << true << "second";
    // The match is exact and case-sensitive: "Second" selects nothing, yet it still enables Save.
    QTest::newRow("another case") << "Second" << true << "";
    QTest::newRow("the start of a name") << "sec" << true << "";
    QTest::newRow("a new name") << "third" << true << "";
}

void TestPresetWidget::nameEditSelectsAndEnables()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(QString, selected);
    makePreset("first", "one");
    makePreset("second", "two");
    createPanel();
    // Selected first so that rows with no exact match show the selection being cleared.
    list()->item(0)->setSelected(true);
    // An edit to other text first, so that setting "" still changes the text and the panel reacts
    // even in the empty row.
    nameEdit()->setText("x");
    nameEdit()->setText(text);
    QCOMPARE(saveButton()->isEnabled(), enabled);
    const QList<QListWidgetItem *> selection = list()->selectedItems();
    QCOMPARE(selection.isEmpty() ? QString() : selection.first()->text(), selected);
}

void TestPresetWidget::controlInputLoadsByPosition_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("valueCount");
    QTest::addColumn<QString>("text");
    QTest::newRow("first") << "/presets/load1" << 1 << "one";
    // Empty parts between slashes are dropped, and the number after "load" counts rows from 1.
    QTest::newRow("second, empty parts dropped") << "//presets//load2/" << 1 << "two";
    QTest::newRow("beyond the list") << "/presets/load3" << 1 << "current";
    QTest::newRow("number 0") << "/presets/load0" << 1 << "current";
    QTest::newRow("no number") << "/presets/load" << 1 << "current";
    // Exactly one value is accepted; two values or none leave mNote unchanged.
    QTest::newRow("two values") << "/presets/load1" << 2 << "current";
    QTest::newRow("no value") << "/presets/load1" << 0 << "current";
}

void TestPresetWidget::controlInputLoadsByPosition()
{
    QFETCH(QString, path);
    QFETCH(int, valueCount);
    QFETCH(QString, text);
    makePreset("first", "one");
    makePreset("second", "two");
    createPanel();
    QVariantList values;
    // Only the number of values matters here; each one is 1.0.
    for (int i = 0; i < valueCount; ++i)
        values << 1.0;
    mPanel->oscPreset(path, values);
    QCOMPARE(mNote.text, text);
}

void TestPresetWidget::savedPresetIsWrittenOnReturn()
{
    createPanel();
    const QString path = presets().filePath("show.dat");
    QVERIFY(mPanel->savePreset(path));
    // Read at once after the return, so the file must be complete by then.
    QCOMPARE(storedText("show"), QString("current"));
}

void TestPresetWidget::loadedPresetIsReadOnReturn()
{
    makePreset("show", "stored");
    createPanel();
    QVERIFY(mPanel->loadPreset(presets().filePath("show.dat")));
    QCOMPARE(mNote.text, QString("stored"));
    // A load must read the record exactly once.
    QCOMPARE(mNote.loads, 1);
}

void TestPresetWidget::presetsLoadedInARowApplyInOrder()
{
    // The first takes far longer to read than the second.
    makePreset("first", QString(4 * 1024 * 1024, QLatin1Char('1')));
    makePreset("second", "two");
    createPanel();
    mPanel->oscPreset("/presets/load1", {1.0});
    mPanel->oscPreset("/presets/load2", {1.0});
    // Both loads have happened, and "two" wins because the second call came last, even though the
    // first file is much larger.
    QCOMPARE(mNote.loads, 2);
    QCOMPARE(mNote.text, QString("two"));
}

void TestPresetWidget::refusedFileWorkSaysWhy_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("told");
    // "said" is searched for in the logged warnings and "told" in the error returned to the
    // caller.
    QTest::newRow("load of a file too large") << false << "more than"
                                              << "more than 16 MiB";
    QTest::newRow("save into a missing folder") << true << "not saved: "
                                                << "It could not be written";
}

void TestPresetWidget::refusedFileWorkSaysWhy()
{
    QFETCH(bool, save);
    QFETCH(QString, said);
    QFETCH(QString, told);
    createPanel();
    // Sparse: the file's length takes no room on the disk.
    QFile large(presets().filePath("large.dat"));
    // One byte over the limit that PresetFile accepts.
    QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(PresetFile::MaxFileBytes + 1));
    large.close();
    // Collects warnings from here on, so only this call's warnings are counted below.
    const WarningLog log;
    QString error;
    QVERIFY(save ? !mPanel->savePreset(presets().filePath("missing/show.dat"), &error)
                 : !mPanel->loadPreset(large.fileName(), &error));
    QVERIFY2(error.contains(told), qPrintable(error));
    // Exactly one warning for the refusal.
    QCOMPARE(log.warnings().filter(said).size(), 1);
    QCOMPARE(mNote.text, QString("current"));
    // A save into a missing sub-folder must not create that folder.
    QVERIFY(!QFileInfo::exists(presets().filePath("missing")));
}

QUENWICK_TEST_MAIN(TestPresetWidget)
#include "tst_presetwidget.moc"
