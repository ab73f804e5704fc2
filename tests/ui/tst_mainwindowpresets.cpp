#include "app/app.h"
#include "filebytes.h"
#include "notepreset.h"
#include "panels/presetfile.h"
#include "panels/presetwidget.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

// The presets of the real main window: its participants in their order, and
// the records they write and read through the preset panel in its dock.
class TestMainWindowPresets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void panelSitsInPresetDock();
    void windowRecordComesFirst();
    void goldenPreset();
    void everyRecordComesBack();
    void damagedWindowRecordChangesNothing();

private:
    QTemporaryDir mDir;
};

namespace {

// A preset of the window's record alone: "MAIN", version 100, and the colour
// (255, 128, 0) in the stream form of Qt 4.0: spec Rgb, then alpha, red,
// green, blue as 16-bit values and a padding word.
QByteArray goldenFile()
{
    return QByteArray::fromHex("514E5052"
                               "00000001"
                               "4D41494E"
                               "00000064"
                               "01"
                               "FFFF"
                               "FFFF"
                               "8080"
                               "0000"
                               "0000");
}

PresetWidget *presetPanel(MainWindow &window)
{
    return window.findChild<PresetWidget *>("mPresetWidget");
}

} // namespace

void TestMainWindowPresets::init()
{
    QSettings().clear();
    QSettings().setValue("FirstRun", false);
}

void TestMainWindowPresets::panelSitsInPresetDock()
{
    MainWindow window;
    auto *dock = window.findChild<QDockWidget *>("mPresetDockWidget");
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QString("Presets"));
    QCOMPARE(dock->widget(), presetPanel(window));
}

void TestMainWindowPresets::windowRecordComesFirst()
{
    MainWindow window;
    const QList<PresetInterface *> &participants = presetPanel(window)->participants();
    QCOMPARE(&window.presetParticipants(), &participants);
    QVERIFY(!participants.isEmpty());
    QCOMPARE(participants.first(), static_cast<PresetInterface *>(&window));
    QCOMPARE(PresetFile::recordName(participants.first()->id()), QString("MAIN"));

    // A plug-in registers through the application interface, after the window's own.
    const int own = participants.size();
    NotePreset plugin(recordId("PLUG"));
    static_cast<InterfaceApp *>(App::instance())->addPresetInterface(&plugin);
    QCOMPARE(participants.size(), own + 1);
    QCOMPARE(participants.last(), static_cast<PresetInterface *>(&plugin));
}

void TestMainWindowPresets::goldenPreset()
{
    MainWindow window;
    const QString golden = mDir.filePath("golden.dat");
    QVERIFY(writeFileBytes(golden, goldenFile()));
    QVERIFY(PresetFile::load(golden, {&window}));
    QCOMPARE(window.brush().colour1(), QColor(255, 128, 0));
    QAction *action = window.findChild<QAction *>("actionForegroundColour");
    for (QToolButton *button : window.findChildren<QToolButton *>()) {
        if (button->actions().contains(action))
            QCOMPARE(button->styleSheet(), QString("background-color: rgb( 255, 128, 0 );"));
    }

    const QString saved = mDir.filePath("saved.dat");
    QVERIFY(PresetFile::save(saved, {&window}));
    QCOMPARE(fileBytes(saved).toHex(), goldenFile().toHex());
}

void TestMainWindowPresets::everyRecordComesBack()
{
    MainWindow window;
    PresetWidget *panel = presetPanel(window);
    QList<QByteArray> records;
    for (PresetInterface *participant : panel->participants())
        records << PresetFile::record(participant);
    const QString path = mDir.filePath("all.dat");
    QVERIFY(panel->savePreset(path));

    // Another colour between saving and loading.
    const QString other = mDir.filePath("other.dat");
    QVERIFY(writeFileBytes(other, goldenFile()));
    QVERIFY(PresetFile::load(other, {&window}));
    QVERIFY(PresetFile::record(&window) != records.first());
    QVERIFY(panel->loadPreset(path));
    for (int i = 0; i < records.size(); ++i) {
        PresetInterface *participant = panel->participants().at(i);
        QVERIFY2(PresetFile::record(participant) == records.at(i),
                 qPrintable(PresetFile::recordName(participant->id())));
    }
}

void TestMainWindowPresets::damagedWindowRecordChangesNothing()
{
    MainWindow window;
    const QColor before = window.brush().colour1();
    const QString damaged = mDir.filePath("damaged.dat");
    QVERIFY(writeFileBytes(damaged, goldenFile().left(goldenFile().size() - 3)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged preset .*: the record \"MAIN\" is cut short"));
    QVERIFY(!PresetFile::load(damaged, {&window}));
    QCOMPARE(window.brush().colour1(), before);
}

QUENWICK_TEST_MAIN(TestMainWindowPresets)
#include "tst_mainwindowpresets.moc"
