#include "process/failingfolder.h"
#include "process/programrunner.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <csignal>

// The program with its own files as a user meets them: plug-ins that crash,
// options it cannot use, a damaged settings file, a data folder or log file
// that cannot be written, settings on a disk that filled up.
class TestProgramFiles : public QObject
{
    Q_OBJECT

private slots:
    void pluginCrashingInInitialiseIsSkippedUntilItChanges();
    void unusableOptionsAreRefused_data();
    void unusableOptionsAreRefused();
    void storedOptionsAreUsed_data();
    void storedOptionsAreUsed();
    void unreadableSettingsFileIsKept();
    void unwritableFilesAreSaidOnStandardError_data();
    void unwritableFilesAreSaidOnStandardError();
    void settingsOnAFullDiskAreSaidNotWritten();
    void onlyOwnDraftsAreRemovedAtStart_data();
    void onlyOwnDraftsAreRemovedAtStart();
};

namespace {

bool logHas(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return true;
    }
    return false;
}

bool writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestProgramFiles::pluginCrashingInInitialiseIsSkippedUntilItChanges()
{
    ProgramRunner runner;
    const QString plugin = runner.dataFolder() + "/plugins/crashing.so";
    QVERIFY(writeFile(plugin, readFile(QStringLiteral(TEST_PLUGIN_DIR "/libtst_plugin_crash.so"))));
    const QString named = "Initialising plug-in " + plugin;
    const QString skipped = "Plug-in " + plugin
        + " did not come back from initialise at an earlier start; "
          "it is skipped until its file changes";

    // The first start dies in the plug-in, and the log says which one it was in.
    QVERIFY(runner.start());
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    QVERIFY(logHas(runner.logLines(), named));
    QVERIFY(!logHas(runner.logLines(), "stopped"));

    // The next starts run without it, each saying so.
    for (int run = 1; run <= 2; ++run) {
        QVERIFY(runner.start());
        QVERIFY(runner.waitForLog("Example plug-in rendered its first frame", ProgramRunner::RunMs));
        QVERIFY(runner.closeMainWindow(ProgramRunner::RunMs));
        QCOMPARE(runner.exitCode(), 0);
        QCOMPARE(runner.logLines().filter(skipped).size(), run);
        QCOMPARE(runner.logLines().filter(named).size(), 1);
    }

    // A changed file is tried again.
    QVERIFY(writeFile(plugin, QByteArray(16, '\0'), QIODevice::Append));
    QVERIFY(runner.start());
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    QCOMPARE(runner.logLines().filter(named).size(), 2);
}

void TestProgramFiles::unusableOptionsAreRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("warning");
    QTest::newRow("negative delay") << "MainTimerDelay"
                                    << "-5"
                                    << "Option \"MainTimerDelay\" is -5, not a whole number of 0 or more; 20 is used";
    QTest::newRow("delay that is no number")
        << "MainTimerDelay"
        << "soon"
        << "Option \"MainTimerDelay\" is soon, not a whole number of 0 or more; 20 is used";
    QTest::newRow("negative undo limit") << "UndoLimit"
                                         << "-3"
                                         << "Option \"UndoLimit\" is -3, not a whole number of 0 or more; 10 is used";
}

void TestProgramFiles::unusableOptionsAreRefused()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, warning);
    ProgramRunner runner;
    QSettings(runner.settingsFile(), QSettings::IniFormat).setValue(key, value);
    QVERIFY(runner.start());
    // The main timer runs: the example plug-in is rendered.
    QVERIFY(runner.waitForLog("Example plug-in rendered its first frame", ProgramRunner::RunMs));
    QVERIFY(runner.closeMainWindow(ProgramRunner::RunMs));
    QVERIFY(logHas(runner.logLines(), "[WARNING] " + warning));
}

// 0 is the fastest timer, and an undo stack without limit; values beyond
// what the options window offers are used as they are too.
void TestProgramFiles::storedOptionsAreUsed_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("delay 0") << "MainTimerDelay"
                             << "0";
    QTest::newRow("undo limit 0") << "UndoLimit"
                                  << "0";
    QTest::newRow("delay 400") << "MainTimerDelay"
                               << "400";
    QTest::newRow("undo limit 5000") << "UndoLimit"
                                     << "5000";
}

void TestProgramFiles::storedOptionsAreUsed()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    ProgramRunner runner;
    QSettings(runner.settingsFile(), QSettings::IniFormat).setValue(key, value);
    QVERIFY(runner.start());
    QVERIFY(runner.waitForLog("Example plug-in rendered its first frame", ProgramRunner::RunMs));
    QVERIFY(runner.closeMainWindow(ProgramRunner::RunMs));
    QVERIFY(!logHas(runner.logLines(), QStringLiteral("Option \"%1\"").arg(key)));
    QCOMPARE(QSettings(runner.settingsFile(), QSettings::IniFormat).value(key).toString(), value);
}

void TestProgramFiles::unreadableSettingsFileIsKept()
{
    ProgramRunner runner;
    // The start-up dialog counts as seen and the news come from nowhere, as
    // for every run of the runner.
    const QByteArray damaged("[General]\nUndoLimit=20\nthis line has no value\n[MainWindow]\nwidth=800\n"
                             "[StartupDialog]\nAlwaysShow=false\nLastVersion=1.5.1\n"
                             "[Web]\nNewsSite=http://127.0.0.1:9\n");
    QVERIFY(writeFile(runner.settingsFile(), damaged));
    QVERIFY(runner.runOnce());
    const QString copy = runner.settingsFile() + ".unreadable";
    QCOMPARE(readFile(copy), damaged);
    QVERIFY(logHas(runner.logLines(),
                   "The settings file " + runner.settingsFile()
                       + " cannot be read in full; it is "
                         "kept as "
                       + copy));
    // A second damaged start keeps the first copy.
    QVERIFY(writeFile(runner.settingsFile(), damaged + "again\n"));
    QVERIFY(runner.runOnce());
    QCOMPARE(readFile(copy), damaged);
    QCOMPARE(readFile(copy + "-1"), damaged + "again\n");
    // The readable settings were used, and written back whole at the end.
    QVERIFY(logHas(runner.logLines(), "Creating main window"));
    QVERIFY(!logHas(runner.logLines(), "The settings were not written"));
    QCOMPARE(QSettings(runner.settingsFile(), QSettings::IniFormat).value("UndoLimit").toInt(), 20);
}

void TestProgramFiles::unwritableFilesAreSaidOnStandardError_data()
{
    QTest::addColumn<bool>("dataFolderBlocked");
    QTest::addColumn<QString>("message");
    QTest::newRow("data folder blocked by a file") << true
                                                   << "The data folder %1 cannot be made: presets, plug-ins "
                                                      "and the log are not kept";
    QTest::newRow("log path is a folder") << false
                                          << "The log file %1/Quenwick.log is a folder: messages go to the "
                                             "terminal only";
}

void TestProgramFiles::unwritableFilesAreSaidOnStandardError()
{
    QFETCH(bool, dataFolderBlocked);
    QFETCH(QString, message);
    ProgramRunner runner;
    if (dataFolderBlocked)
        QVERIFY(writeFile(QFileInfo(runner.dataFolder()).absolutePath(), "in the way"));
    else
        QVERIFY(QDir().mkpath(runner.logFile()));
    QVERIFY(runner.start());
    if (dataFolderBlocked) {
        // Without a data folder the libraries cannot be kept either: a box
        // says so when the program ends, and is closed here.
        QVERIFY(runner.closeWindow(ProgramRunner::isMainWindowTitle, ProgramRunner::RunMs));
        QVERIFY(runner.closeWindow([](const QString &title) { return title == QStringLiteral("Libraries Not Saved"); },
                                   ProgramRunner::RunMs));
        QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    } else {
        QVERIFY(runner.closeMainWindow(ProgramRunner::RunMs));
    }
    QCOMPARE(runner.exitCode(), 0);
    const QString standardError = QString::fromLocal8Bit(runner.standardError());
    QVERIFY2(standardError.contains(message.arg(runner.dataFolder())), qPrintable(standardError.left(2000)));
}

// The settings' folder lies on a disk that fills up while the program runs:
// its end says in the log that the settings were not written, leaves the
// file as it was, and ends as any other.
void TestProgramFiles::settingsOnAFullDiskAreSaidNotWritten()
{
    FailingFolder disk(FailingFolder::Kind::FullDisk);
    if (!disk.refusal().isEmpty())
        QSKIP(qPrintable(disk.refusal()));
    ProgramRunner runner;
    runner.environment().insert(QStringLiteral("XDG_CONFIG_HOME"), disk.filePath("config"));
    {
        QSettings settings(runner.settingsFile(), QSettings::IniFormat);
        TestEnvironment::markStartupDialogSeen(settings);
    }
    QVERIFY(runner.start());
    QVERIFY(runner.waitForLog("Example plug-in rendered its first frame", ProgramRunner::RunMs));
    QVERIFY(disk.startFailing());
    const QByteArray before = readFile(runner.settingsFile());
    QVERIFY(!before.isEmpty());
    QVERIFY(runner.closeMainWindow(ProgramRunner::RunMs));
    const QByteArray after = readFile(runner.settingsFile());
    disk.stopFailing();
    QCOMPARE(runner.exitCode(), 0);
    const QStringList lines = runner.logLines();
    const QString said = QStringLiteral("[WARNING] The settings were not written to \"%1\": the file or its folder "
                                        "can't be written (a full disk, a read-only folder)")
                             .arg(runner.settingsFile());
    QVERIFY2(lines.contains(said), qPrintable(lines.join('\n')));
    QCOMPARE(lines.last(), QStringLiteral("[DEBUG] \"Quenwick 1.5.1 stopped (0)\""));
    QCOMPARE(after, before);
}


void TestProgramFiles::onlyOwnDraftsAreRemovedAtStart_data()
{
    // Each kind of file the program writes, where a write cut short leaves
    // its draft: the folder below the run's root ("<data>" for the data
    // folder), the setting that names it ("" for none: the program knows the
    // folder), and the file that was written, there or not.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("picture") << "pictures" << "PictureSaveDirectory" << "" << "show.qnk" << true;
    QTest::newRow("picture, its first save") << "pictures" << "PictureSaveDirectory" << "" << "show.qnk" << false;
    QTest::newRow("DXT conversion") << "films" << "ConversionUnderWay" << "film.dxt" << "film.dxt" << true;
    QTest::newRow("DXT conversion, its first") << "films" << "ConversionUnderWay" << "film.dxt" << "film.dxt" << false;
    QTest::newRow("image") << "images" << "ImageSaveDir" << "" << "Quenwick.2026-01-02.10-00-00.png" << false;
    QTest::newRow("texture library") << "<data>" << "" << "" << "textures.ini" << false;
    QTest::newRow("brush library") << "<data>" << "" << "" << "brushes.dat" << true;
    QTest::newRow("preset") << "<data>/presets" << "" << "" << "show.dat" << false;
}

// A run ended while it wrote each kind of file (killed, or a power cut): its
// drafts are removed at the next start, and every file of the user's beside
// them is kept, whatever its name. Old code removed the converter's drafts by
// a pattern that took the user's copies ("film.dxt.Backup") for drafts, and
// left the drafts of first saves, of images and of the libraries.
void TestProgramFiles::onlyOwnDraftsAreRemovedAtStart()
{
    QFETCH(QString, folder);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, file);
    QFETCH(bool, fileThere);
    ProgramRunner runner;
    QString path = folder;
    path.replace("<data>", runner.dataFolder());
    const QDir place(path.startsWith('/') ? path : runner.root() + '/' + path);
    QVERIFY(place.mkpath("."));
    if (!key.isEmpty())
        QSettings(runner.settingsFile(), QSettings::IniFormat)
            .setValue(key, value.isEmpty() ? place.path() : place.filePath(value));
    if (fileThere)
        QVERIFY(writeFile(place.filePath(file), "the file as it was"));
    // The drafts a cut write leaves: of the file, and of a long name, whose
    // draft's name is shortened to what the folder takes.
    const QStringList drafts{"." + file + ".quenwick-A1b2C3", "." + file + ".quenwick-zzzzzz",
                             "." + QString(238, 'n') + ".quenwick-Q9w8E7"};
    const QStringList copies{file + ".Backup",        file + ".Copy01",          file + ".2024v1",
                             file + ".backup",        file + ".Ab3xYz",          "." + file + ".Ab3xYz",
                             "." + file + ".quenwick", "." + file + ".quenwick-Ab3xY", "." + file + ".quenwick-Ab3xYz.bak",
                             file + ".quenwick-Ab3xYz", ".quenwick-Ab3xYz",        "." + file + ".Quenwick-Ab3xYz"};
    for (const QString &name : drafts + copies)
        QVERIFY(writeFile(place.filePath(name), drafts.contains(name) ? "a draft" : "the user's"));

    QVERIFY(runner.start());
    QVERIFY(runner.waitForLog("First frame shown on the output", ProgramRunner::RunMs));
    for (const QString &draft : drafts)
        QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(place.filePath(draft)), qPrintable(draft), 60000);
    QVERIFY(runner.sendSignal(SIGTERM));
    QVERIFY(runner.waitForExit(ProgramRunner::RunMs));
    for (const QString &copy : copies)
        QCOMPARE(readFile(place.filePath(copy)), QByteArray("the user's"));
    if (fileThere)
        QCOMPARE(readFile(place.filePath(file)), QByteArray("the file as it was"));
}

QUENWICK_TEST_MAIN_WITH(QApplication, TestProgramFiles)
#include "tst_programfiles.moc"
