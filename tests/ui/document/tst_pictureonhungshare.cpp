#include "filebytes.h"
#include "process/hungfolder.h"
#include "process/programrunner.h"
#include "process/quitclock.h"
#include "x11/xkeyboard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QUuid>

#include <X11/keysym.h>

#include <algorithm>
#include <csignal>

// The real program with a picture's files on a network share that stopped
// answering: the folder the last picture was saved to, or the picture named
// on the command line. Its window comes, and a termination ends it within
// the quit's bound; on a share that answers, the program's GUI thread never
// touches the picture's files. Old code listed that folder, and read the
// picture, on the GUI thread: no window came, or no termination was heard.
// A picture held there is told of in a box naming it.
class TestPictureOnHungShare : public QObject
{
    Q_OBJECT

private slots:
    void startsAndEnds_data();
    void startsAndEnds();
    void guiThreadLeavesTheShare();
    void menuLoadAndSaveLeaveTheGuiThread_data();
    void menuLoadAndSaveLeaveTheGuiThread();
    void dialogFolderOnTheShare_data();
    void dialogFolderOnTheShare();
    void heldLoadIsTold();
    void dialogBesideADeadShare_data();
    void dialogBesideADeadShare();
    void typingWhileTheFolderHangs();
    void dialogListsBesideManyDeadFilms();
    void saveAtTheQuit_data();
    void saveAtTheQuit();
};

namespace {

const QByteArray Picture("[qnk]\nversion=1\nvalues=1\n\n[layer-tree]\nid=1\n");

// Terminates the program beside a bare process of its size: true when its
// stop line and end come within the program's own share of the end.
bool endsInTime(ProgramRunner &runner)
{
    QuitClock clock;
    if (!clock.quit(runner))
        return false;
    const bool ended = clock.waitForEnd(runner, 30000);
    qInfo().noquote() << clock.report();
    return ended && clock.endedInTime();
}

// Once the program's window is there and its output shows, its main window
// has the keyboard.
void startedWithTheKeyboard(ProgramRunner &runner, XKeyboard &keyboard)
{
    QVERIFY2(runner.waitForWindow(ProgramRunner::isMainWindowTitle, 30000), "no window");
    QVERIFY(runner.waitForLog("First frame shown on the output", 30000));
    QTRY_VERIFY_WITH_TIMEOUT(keyboard.focus(QStringLiteral("Quenwick v1.5.1")), 20000);
}

// File > Load Painting... with the picture's name typed into its dialog,
// once the output shows; the window, titled by the picture, then has the
// keyboard.
void loadThroughTheMenu(ProgramRunner &runner, XKeyboard &keyboard, const QString &picture)
{
    startedWithTheKeyboard(runner, keyboard);
    if (QTest::currentTestFailed())
        return;
    keyboard.control('o');
    const auto isLoadDialog = [](const QString &title) { return title == QLatin1String("Load Picture..."); };
    QVERIFY2(runner.waitForWindow(isLoadDialog, 20000), "no Load dialog");
    QTRY_VERIFY_WITH_TIMEOUT(keyboard.focus("Load Picture..."), 20000);
    keyboard.type(picture);
    QVERIFY2(runner.waitForLog(QStringLiteral("Picture %1 loaded").arg(picture), 30000), "not loaded");
    const QString unfocused = keyboard.focusMainWindow(runner, picture);
    QVERIFY2(unfocused.isEmpty(), qPrintable(unfocused));
}

} // namespace

void TestPictureOnHungShare::startsAndEnds_data()
{
    // Whether the picture is named on the command line; else the share is
    // only the folder of the last save.
    QTest::addColumn<bool>("named");
    QTest::newRow("last save folder") << false;
    QTest::newRow("picture named") << true;
}

void TestPictureOnHungShare::startsAndEnds()
{
    QFETCH(bool, named);
    HungFolder share;
    QVERIFY(share.isValid());
    ProgramRunner runner;
    share.hangFor(runner.environment());
    const QString picture = share.filePath("show.qnk");
    QVERIFY(writeFileBytes(picture, Picture));
    // A draft as a save cut short leaves it: the folder is worth looking at.
    QVERIFY(writeFileBytes(share.filePath(".show.qnk.quenwick-A1b2C3"), Picture));
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue("PictureSaveDirectory", share.path());
    }

    QVERIFY(runner.start(named ? QStringList{picture} : QStringList()));
    QVERIFY2(runner.waitForWindow(ProgramRunner::isMainWindowTitle, 20000), "no window");
    QVERIFY(runner.waitForLog("First frame shown on the output", 20000));
    QVERIFY(endsInTime(runner));
    QCOMPARE(runner.exitCode(), 0);
    QVERIFY(runner.logLines().last().endsWith("stopped (0)\""));
}

void TestPictureOnHungShare::guiThreadLeavesTheShare()
{
    HungFolder share;
    QVERIFY(share.isValid());
    ProgramRunner runner;
    share.watchGuiThreadFor(runner.environment());
    const QString picture = share.filePath("show.qnk");
    QVERIFY(writeFileBytes(picture, Picture));
    const QString draft = share.filePath(".show.qnk.quenwick-A1b2C3");
    QVERIFY(writeFileBytes(draft, Picture));
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue("PictureSaveDirectory", share.path());
    }

    QVERIFY(runner.start({picture}));
    QVERIFY2(runner.waitForLog(QStringLiteral("Picture %1 loaded").arg(picture), 30000), "not loaded");
    // The draft of the save cut short is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(draft), 30000);
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit(30000));
    QCOMPARE(runner.exitCode(), 0);
    QVERIFY2(share.guiThreadCalls().isEmpty(), qPrintable(share.guiThreadCalls().join('\n')));
}

void TestPictureOnHungShare::menuLoadAndSaveLeaveTheGuiThread_data()
{
    // What the user does on the share: Load Painting then Save Painting, or
    // Save Painting As of a new picture into a folder its dialog makes there
    // (Ctrl+Shift+N, a name), which the file service makes too.
    QTest::addColumn<bool>("newFolder");
    QTest::newRow("load, save") << false;
    QTest::newRow("save as into a new folder") << true;
}

void TestPictureOnHungShare::menuLoadAndSaveLeaveTheGuiThread()
{
    QFETCH(bool, newFolder);
    XKeyboard keyboard;
    QVERIFY(keyboard.isValid());
    HungFolder share;
    QVERIFY(share.isValid());
    ProgramRunner runner;
    share.watchGuiThreadFor(runner.environment());
    QString picture = share.filePath("show.qnk");
    QVERIFY(writeFileBytes(picture, Picture));
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue("PictureSaveDirectory", share.path());
    }

    QVERIFY(runner.start());
    startedWithTheKeyboard(runner, keyboard);
    if (QTest::currentTestFailed())
        return;
    if (newFolder) {
        // File > Save Painting of a new picture asks where.
        keyboard.control('s');
        const auto isSaveDialog = [](const QString &title) { return title == QLatin1String("Save Picture..."); };
        QVERIFY2(runner.waitForWindow(isSaveDialog, 20000), "no Save dialog");
        QVERIFY(runner.waitForLog(QStringLiteral("The file dialog read the folder %1").arg(share.path()), 30000));
        QTRY_VERIFY_WITH_TIMEOUT(keyboard.focus("Save Picture..."), 20000);
        keyboard.control('N');
        const auto isPrompt = [](const QString &title) { return title == QLatin1String("New Folder"); };
        QVERIFY2(runner.waitForWindow(isPrompt, 20000), "no New Folder prompt");
        QTRY_VERIFY_WITH_TIMEOUT(keyboard.focus("New Folder"), 20000);
        keyboard.type("venue");
        const QString venue = share.filePath("venue");
        QVERIFY2(runner.waitForLog(QStringLiteral("The file dialog read the folder %1").arg(venue), 30000),
                 "not in the new folder");
        QTRY_VERIFY_WITH_TIMEOUT(keyboard.focus("Save Picture..."), 20000);
        keyboard.type("show");
        picture = venue + "/show.qnk";
    } else {
        loadThroughTheMenu(runner, keyboard, picture);
        if (QTest::currentTestFailed())
            return;
        // File > Save Painting writes it where it was loaded from.
        keyboard.control('s');
    }
    QVERIFY2(runner.waitForLog(QStringLiteral("Picture \"%1\" saved").arg(picture), 30000), "not saved");
    QVERIFY(QFile::exists(picture));
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit(30000));
    const QStringList calls = share.guiThreadCalls();
    QVERIFY2(calls.isEmpty(), qPrintable(calls.join('\n')));
}

void TestPictureOnHungShare::dialogFolderOnTheShare_data()
{
    // The folder a dialog starts in is on the share: the Load dialog's, or
    // Save As's, which Save asks for a new picture. The termination comes
    // while the folder is looked at, or once the dialog opened in the home
    // folder. Old code opened the dialog in that folder on the GUI thread,
    // which the share held: no termination was heard.
    QTest::addColumn<QString>("key");
    QTest::addColumn<char>("shortcut");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("open");
    for (const bool open : {false, true}) {
        const char *when = open ? "dialog open" : "folder looked at";
        QTest::addRow("Load Painting, %s", when) << "PictureLoadDirectory" << 'o' << "Load Picture..." << open;
        QTest::addRow("Save Painting As, %s", when) << "PictureSaveDirectory" << 's' << "Save Picture..." << open;
    }
}

void TestPictureOnHungShare::dialogFolderOnTheShare()
{
    QFETCH(QString, key);
    QFETCH(char, shortcut);
    QFETCH(QString, dialog);
    QFETCH(bool, open);
    XKeyboard keyboard;
    QVERIFY(keyboard.isValid());
    HungFolder share;
    QVERIFY(share.isValid());
    ProgramRunner runner;
    share.hangFor(runner.environment());
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue(key, share.path());
    }

    QVERIFY(runner.start());
    startedWithTheKeyboard(runner, keyboard);
    if (QTest::currentTestFailed())
        return;
    keyboard.control(shortcut);
    QVERIFY2(
        runner.waitForLog(
            QStringLiteral("The %1 dialog opens once its folder was looked at").arg(dialog.section('.', 0, 0)), 30000),
        "no look at the dialog's folder");
    if (open) {
        const auto isDialog = [dialog](const QString &title) { return title == dialog; };
        QVERIFY2(runner.waitForWindow(isDialog, 30000), "no dialog");
        QVERIFY(runner.waitForLog("the dialog opens in the home folder", 30000));
    }
    QVERIFY(endsInTime(runner));
    QCOMPARE(runner.exitCode(), 0);
}

void TestPictureOnHungShare::heldLoadIsTold()
{
    // The picture named on the command line is on the share: the user hears
    // that it is still being read. Old code told nothing, for as long as the
    // share held it.
    HungFolder share;
    QVERIFY(share.isValid());
    ProgramRunner runner;
    share.hangFor(runner.environment());
    const QString picture = share.filePath("show.qnk");
    QVERIFY(writeFileBytes(picture, Picture));

    QVERIFY(runner.start({picture}));
    QVERIFY2(runner.waitForLog(QStringLiteral("Loading picture %1").arg(picture), 30000), "no load");
    QElapsedTimer held;
    held.start();
    QVERIFY2(runner.waitForWindow([](const QString &title) { return title == QLatin1String("Picture"); }, 30000),
             "not told");
    QVERIFY2(held.elapsed() < 12000, qPrintable(QString::number(held.elapsed())));
    QVERIFY(runner.waitForLog(QStringLiteral("Picture \"%1\" is still being read").arg(picture)));
    QVERIFY(endsInTime(runner));
    QCOMPARE(runner.exitCode(), 0);
}

void TestPictureOnHungShare::dialogBesideADeadShare_data()
{
    // How the user closes the Load dialog: the close is what Qt's dialog
    // waited on, on the GUI thread, for a share that does not answer beside
    // its folder.
    QTest::addColumn<QString>("close");
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("close button") << "close button";
    QTest::newRow("Open") << "Open";
}

// A share mounted in the home folder stopped answering; File > Load
// Painting... opens in the home folder, its entries listed beside the share,
// and is closed: the termination is heard and the program ends within its
// bound, its GUI thread never having touched the share. Old code (Qt's file
// dialog) waited on the share's look as the dialog closed: no stop line came.
void TestPictureOnHungShare::dialogBesideADeadShare()
{
    QFETCH(QString, close);
    XKeyboard keyboard;
    QVERIFY(keyboard.isValid());
    ProgramRunner runner;
    const QString home = runner.environment().value("HOME");
    HungFolder share(home + "/nas");
    QVERIFY(share.isValid());
    share.watchGuiThreadFor(runner.environment());
    QVERIFY(writeFileBytes(share.filePath("far.qnk"), Picture));
    QVERIFY(share.hang());
    const QString picture = home + "/show.qnk";
    QVERIFY(writeFileBytes(picture, Picture));

    QVERIFY(runner.start());
    startedWithTheKeyboard(runner, keyboard);
    if (QTest::currentTestFailed())
        return;
    keyboard.control('o');
    const auto isLoadDialog = [](const QString &title) { return title == QLatin1String("Load Picture..."); };
    QVERIFY2(runner.waitForWindow(isLoadDialog, 30000), "no Load dialog");
    QTRY_VERIFY_WITH_TIMEOUT(keyboard.focus("Load Picture..."), 20000);
    if (close == "Escape") {
        keyboard.press(XK_Escape);
    } else if (close == "close button") {
        QVERIFY(runner.closeWindow(isLoadDialog));
    } else {
        keyboard.type("show.qnk");
        QVERIFY2(runner.waitForLog(QStringLiteral("Picture %1 loaded").arg(picture), 30000), "not loaded");
    }
    QTRY_VERIFY_WITH_TIMEOUT(runner.grabWindow(isLoadDialog).isNull(), 30000);
    QVERIFY(endsInTime(runner));
    QCOMPARE(runner.exitCode(), 0);
    const QStringList calls = share.guiThreadCalls();
    QVERIFY2(calls.isEmpty(), qPrintable(calls.join('\n')));
}

// Save Painting As opens in the share's folder, which then stops answering,
// as a write held there holds it: names typed into the dialog are taken, and
// the termination ends the program within its bound. Old code looked at each
// name typed on the GUI thread: the first key froze the window.
void TestPictureOnHungShare::typingWhileTheFolderHangs()
{
    XKeyboard keyboard;
    QVERIFY(keyboard.isValid());
    HungFolder share;
    QVERIFY(share.isValid());
    ProgramRunner runner;
    share.watchGuiThreadFor(runner.environment());
    QVERIFY(writeFileBytes(share.filePath("show.qnk"), Picture));
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue("PictureSaveDirectory", share.path());
    }

    QVERIFY(runner.start());
    startedWithTheKeyboard(runner, keyboard);
    if (QTest::currentTestFailed())
        return;
    keyboard.control('s');
    const auto isSaveDialog = [](const QString &title) { return title == QLatin1String("Save Picture..."); };
    QVERIFY2(runner.waitForWindow(isSaveDialog, 30000), "no Save dialog");
    QTRY_VERIFY_WITH_TIMEOUT(keyboard.focus("Save Picture..."), 20000);
    QVERIFY(share.hang());
    keyboard.write("show");
    keyboard.write("/x");
    QVERIFY(endsInTime(runner));
    QCOMPARE(runner.exitCode(), 0);
    const QStringList calls = share.guiThreadCalls();
    QVERIFY2(calls.isEmpty(), qPrintable(calls.join('\n')));
}

// A picture names 300 films, each in a folder of its own on a share that
// stopped answering; while the program still comes to know that their
// openings are held, File > Load Painting... lists its folder on the local
// disk within 3 s. Old code took the films' openings first, a few more of
// them a round, each round waiting to find the last ones held.
void TestPictureOnHungShare::dialogListsBesideManyDeadFilms()
{
    constexpr int Films = 300;
    constexpr qint64 ListedMs = 3000;
    XKeyboard keyboard;
    QVERIFY(keyboard.isValid());
    HungFolder share;
    QVERIFY(share.isValid());
    ProgramRunner runner;
    share.hangFor(runner.environment());
    const QString home = runner.environment().value("HOME");
    QByteArray textures("\n[textures]\n");
    for (int i = 1; i <= Films; ++i) {
        const QByteArray entry = "entries\\" + QByteArray::number(i) + "\\";
        textures += entry + "filename=" + share.filePath(QStringLiteral("film%1/film.mp4").arg(i)).toUtf8() + "\n"
            + entry + "uuid=" + QUuid::createUuid().toByteArray() + "\n";
    }
    textures += "entries\\size=" + QByteArray::number(Films) + "\n";
    const QString picture = home + "/show.qnk";
    QVERIFY(writeFileBytes(picture, Picture + textures));
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        settings.setValue("PictureLoadDirectory", home);
    }

    QVERIFY(runner.start({picture}));
    QVERIFY2(runner.waitForLog(QStringLiteral("Picture %1 loaded").arg(picture), 30000), "not loaded");
    QVERIFY(runner.waitForWindow(ProgramRunner::isMainWindowTitle, 30000));
    // The films' openings are under way: the first of them are held.
    QTRY_VERIFY_WITH_TIMEOUT(!share.heldFiles().isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(keyboard.focus(QStringLiteral("Quenwick v1.5.1")), 20000);
    keyboard.control('o');
    QVERIFY(runner.waitForLog("The Load Picture dialog opens once its folder was looked at", 30000));
    QElapsedTimer asked;
    asked.start();
    QVERIFY2(runner.waitForLog(QStringLiteral("The file dialog read the folder %1").arg(home), 60000),
             "the dialog's folder was not listed");
    const qint64 listedMs = asked.elapsed();
    const int held = share.heldFiles().size();
    qInfo().noquote() << QStringLiteral("Listed after %1 ms, %2 of the films held").arg(listedMs).arg(held);
    QVERIFY2(listedMs <= ListedMs,
             qPrintable(QStringLiteral("Listed after %1 ms, %2 of the films held").arg(listedMs).arg(held)));
    QVERIFY(held < Films);
    QVERIFY(endsInTime(runner));
    QCOMPARE(runner.exitCode(), 0);
}

void TestPictureOnHungShare::saveAtTheQuit_data()
{
    // How long the share takes to put a file on its disk: within the quit's
    // bound for a file being finished, or past it.
    QTest::addColumn<int>("syncMs");
    QTest::addColumn<bool>("written");
    QTest::newRow("sync of 4 s") << 4000 << true;
    QTest::newRow("sync past the bound") << 60000 << false;
}

// Save on a share slow to write, and the termination while the picture is
// put on its disk: the quit waits for the save as for a conversion's commit,
// and the file holds the new picture; past that bound, the log and the next
// start name the file as not written, and its draft goes. Old code waited a
// second, then ended: the file kept its old bytes, and nobody was told.
void TestPictureOnHungShare::saveAtTheQuit()
{
    QFETCH(int, syncMs);
    QFETCH(bool, written);
    XKeyboard keyboard;
    QVERIFY(keyboard.isValid());
    HungFolder share;
    QVERIFY(share.isValid());
    ProgramRunner runner;
    share.slowSyncFor(runner.environment(), syncMs);
    const QString picture = share.filePath("show.qnk");
    QVERIFY(writeFileBytes(picture, Picture));

    // Loaded through the menu, so that Save writes it.
    QVERIFY(runner.start());
    loadThroughTheMenu(runner, keyboard, picture);
    if (QTest::currentTestFailed())
        return;
    keyboard.control('s');
    QTRY_VERIFY_WITH_TIMEOUT(!share.heldFiles().isEmpty(), 30000);
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    QCOMPARE(runner.exitCode(), 0);
    const QByteArray bytes = fileBytes(picture);
    const QStringList left = QDir(share.path()).entryList(QDir::Files | QDir::Hidden);
    const QString notWritten = QStringLiteral("\"%1\" was not written").arg(picture);
    const auto logSays = [&runner](const QString &text) {
        const QStringList lines = runner.logLines();
        return std::any_of(lines.cbegin(), lines.cend(), [&text](const QString &line) { return line.contains(text); });
    };
    if (written) {
        QVERIFY2(bytes != Picture && bytes.startsWith("[qnk]"), bytes.constData());
        QCOMPARE(left, QStringList{"show.qnk"});
        const QStringList told = runner.logLines().filter(QRegularExpression("show\\.qnk|Quitting|Signal"));
        QVERIFY2(!logSays(notWritten), qPrintable(told.join('\n')));
        return;
    }
    QCOMPARE(bytes, Picture);
    QVERIFY2(logSays(notWritten + ": the program quit before its save ended"),
             qPrintable(runner.logLines().join('\n')));
    // The next start tells the user, and removes the draft.
    QVERIFY(share.release());
    QVERIFY(runner.start());
    QVERIFY2(runner.waitForLog(notWritten + " as the program last quit", 30000), "not told at the start");
    QVERIFY2(runner.waitForWindow([](const QString &title) { return title == QLatin1String("Quenwick"); }, 30000),
             "no box");
    QTRY_COMPARE_WITH_TIMEOUT(QDir(share.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"show.qnk"}, 30000);
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
}

QTEST_MAIN(TestPictureOnHungShare)
#include "tst_pictureonhungshare.moc"
