/*
 * Tests the presets of a real MainWindow: each test builds a window, finds its PresetWidget by
 * object name, and saves or loads either through the panel's savePreset and loadPreset or through
 * PresetFile::save and load with a chosen list of participants. PresetFile::record gives one
 * participant's bytes, which the tests compare in hex so that a mismatch prints readably. init
 * clears the stored settings before every test, and all files go into the one temporary directory
 * mDir, where a test that reuses a name such as golden.dat writes it again before reading it.
 */
#include "app/app.h"
#include "filebytes.h"
#include "filedialoganswer.h"
#include "media/texturetiles.h"
#include "notepreset.h"
#include "panels/brushsettings/mappingwidget.h"
#include "panels/brushsettings/strokewidget.h"
#include "panels/library/brushthumbnail.h"
#include "panels/library/brushwidget.h"
#include "panels/library/gradientthumbnail.h"
#include "panels/library/gradientwidget.h"
#include "panels/presets/presetfile.h"
#include "panels/presets/presetwidget.h"
#include "testenvironment.h"
#include "textures/texture.h"
#include "ui/document/picturedocument.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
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
    void everyRecordComesBack_data();
    void everyRecordComesBack();
    void windowRecordIsColourStep();
    void damagedWindowRecordChangesNothing();
    void pictureSaveKeepsTheLibraryChoice_data();
    void pictureSaveKeepsTheLibraryChoice();

private:
    // One directory lives as long as the test object, so files from earlier tests stay in it; each
    // test writes the file it reads first.
    QTemporaryDir mDir;
};

namespace {

// A preset of the window's record alone: "MAIN", version 100, and the colour
// (255, 128, 0) in the stream form of Qt 4.0: colour model (QColor::Rgb), then alpha, red,
// green, blue as 16-bit values and a padding word.
QByteArray goldenFile()
{
    // goldenPreset compares a save of the window against these bytes in hex, so a save must
    // reproduce them exactly.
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

// Gives each participant's record another state for each step.
void changeEveryRecord(MainWindow &window, int step)
{
    // Red is 10 times the step: step 1 gives (10, 20, 30) and step 2 gives (20, 20, 30). The step
    // must stay at 25 or below to keep red within 0 to 255.
    window.colorPicked(QColor(10 * step, 20, 30));
    // The scale is 0.1 at step 1 and 0.2 at step 2, so each step leaves a different mapping
    // record.
    window.findChild<MappingWidget *>("mMappingWidget")->ctlScaleX("/mapping/scalex", {0.1 * step});
    // The diameter is 11 at step 1 and 22 at step 2.
    window.strokeWidget()->diameterChanged(11.0 * step);
}

// Found by object name, so this returns null if no child has that name; panelSitsInPresetDock
// checks that the name is there.
PresetWidget *presetPanel(MainWindow &window)
{
    return window.findChild<PresetWidget *>("mPresetWidget");
}

} // namespace

void TestMainWindowPresets::init()
{
    // Clearing removes FirstRun along with everything else, so it is set back to false right
    // afterwards, before any window is made.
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
    // The addresses are compared, so the panel holds the window's own list by reference; a
    // participant added later through the application therefore shows up in the panel's list too.
    QCOMPARE(&window.presetParticipants(), &participants);
    QVERIFY(!participants.isEmpty());
    // Both sides are cast to PresetInterface pointers so that QCOMPARE compares pointers of the
    // same type.
    QCOMPARE(participants.first(), static_cast<PresetInterface *>(&window));
    QCOMPARE(PresetFile::recordName(participants.first()->id()), QString("MAIN"));

    // A plug-in registers through the application interface, after the window's own.
    const int own = participants.size();
    NotePreset plugin(recordId("PLUG"));
    // addPresetInterface is reached through the InterfaceApp view of the application.
    static_cast<InterfaceApp *>(App::instance())->addPresetInterface(&plugin);
    QCOMPARE(participants.size(), own + 1);
    QCOMPARE(participants.last(), static_cast<PresetInterface *>(&plugin));
}

void TestMainWindowPresets::goldenPreset()
{
    MainWindow window;
    const QString golden = mDir.filePath("golden.dat");
    QVERIFY(writeFileBytes(golden, goldenFile()));
    // Only the window is listed, so only its record is read from the file.
    QVERIFY(PresetFile::load(golden, {&window}));
    QCOMPARE(window.brush().colour1(), QColor(255, 128, 0));
    QAction *action = window.findChild<QAction *>("actionForegroundColour");
    // Every tool button that carries the foreground-colour action must show the loaded colour.
    // Buttons without it are skipped, and if no button carries it the loop checks nothing.
    for (QToolButton *button : window.findChildren<QToolButton *>()) {
        if (button->actions().contains(action))
            QCOMPARE(button->styleSheet(), QString("background-color: rgb( 255, 128, 0 );"));
    }

    const QString saved = mDir.filePath("saved.dat");
    QVERIFY(PresetFile::save(saved, {&window}));
    // Loading and then saving must give back the very same bytes.
    QCOMPARE(fileBytes(saved).toHex(), goldenFile().toHex());
}

void TestMainWindowPresets::everyRecordComesBack_data()
{
    QTest::addColumn<QString>("record");
    // One row per record name; each row checks a single participant's round trip.
    for (const char *record : {"MAIN", "MAPP", "STKE"})
        QTest::newRow(record) << QString(record);
}

void TestMainWindowPresets::everyRecordComesBack()
{
    QFETCH(QString, record);
    MainWindow window;
    PresetWidget *panel = presetPanel(window);
    PresetInterface *participant = nullptr;
    // If more than one participant had the name, the last one found would be used.
    for (PresetInterface *candidate : panel->participants()) {
        if (PresetFile::recordName(candidate->id()) == record)
            participant = candidate;
    }
    QVERIFY(participant);

    // The record is taken at step 1 and the whole preset is saved. Step 2 must then change the
    // record, so that the equality after loading shows the load restored it rather than the record
    // never having changed.
    changeEveryRecord(window, 1);
    const QByteArray saved = PresetFile::record(participant);
    const QString path = mDir.filePath("all.dat");
    QVERIFY(panel->savePreset(path));
    changeEveryRecord(window, 2);
    QVERIFY(PresetFile::record(participant) != saved);
    QVERIFY(panel->loadPreset(path));
    QCOMPARE(PresetFile::record(participant).toHex(), saved.toHex());
}

void TestMainWindowPresets::windowRecordIsColourStep()
{
    MainWindow window;
    QUndoStack *stack = App::instance()->undoStack();
    // Cleared so the count below covers only the preset load.
    stack->clear();
    const QColor before = window.brush().colour1();
    const QString golden = mDir.filePath("golden.dat");
    QVERIFY(writeFileBytes(golden, goldenFile()));
    QVERIFY(presetPanel(window)->loadPreset(golden));
    // The panel's load pushes exactly one command for the window's colour, and undoing it brings
    // back the colour from before.
    QCOMPARE(stack->count(), 1);
    stack->undo();
    QCOMPARE(window.brush().colour1(), before);
}

void TestMainWindowPresets::damagedWindowRecordChangesNothing()
{
    MainWindow window;
    const QColor before = window.brush().colour1();
    const QString damaged = mDir.filePath("damaged.dat");
    // Dropping the last 3 bytes cuts the MAIN record short.
    QVERIFY(writeFileBytes(damaged, goldenFile().left(goldenFile().size() - 3)));
    // The warning is expected and kept out of the test output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Damaged preset .*: the record \"MAIN\" is cut short"));
    // The load fails as a whole and the colour is left as it was.
    QVERIFY(!PresetFile::load(damaged, {&window}));
    QCOMPARE(window.brush().colour1(), before);
}

void TestMainWindowPresets::pictureSaveKeepsTheLibraryChoice_data()
{
    QTest::addColumn<QString>("panel");
    // Each row names the object name of a library panel.
    QTest::newRow("gradient") << "mGradientWidget";
    QTest::newRow("brush image") << "mBrushWidget";
    QTest::newRow("texture") << "mTextureWidget";
}

void TestMainWindowPresets::pictureSaveKeepsTheLibraryChoice()
{
    // The user picks a library entry, saves the picture with Save As and
    // File > Save, then saves a preset: the pick, the brush and the preset's
    // record are what they were, and the preset brings the pick back.
    QFETCH(QString, panel);
    // A 16 by 8 magenta image serves as the brush image or texture file; the gradient row does not
    // use it.
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    const QString media = mDir.filePath("media.png");
    QVERIFY(picture.save(media));
    MainWindow window;
    window.show();
    QWidget *library = window.findChild<QWidget *>(panel);
    QVERIFY(library);
    Thumbnail *tile = nullptr;
    if (auto *gradients = qobject_cast<GradientWidget *>(library)) {
        // The gradient panel must have at least one tile.
        tile = gradients->tiles().first();
        gradients->thumbSelected(tile);
    } else if (auto *brushes = qobject_cast<BrushWidget *>(library)) {
        BrushThumbnail *image = brushes->loadBrush(media);
        brushes->thumbSelected(image);
        // The brush image is read in the background, so the test waits up to 30 seconds until it
        // has loaded.
        QTRY_VERIFY_WITH_TIMEOUT(!image->isLoading(), 30000);
        tile = image;
    } else {
        auto *textures = qobject_cast<TextureWidget *>(library);
        TextureThumbnail *texture = opened(window.addTexture(media));
        pick(*textures, texture);
        tile = texture;
    }
    // The library panel is found as a QWidget, and dynamic_cast reaches its preset side.
    auto *participant = dynamic_cast<PresetInterface *>(library);
    const QByteArray record = PresetFile::record(participant);
    // The panel's record holds the pick's UUID as its 16 RFC 4122 bytes.
    QVERIFY(record.contains(tile->uuid().toRfc4122()));
    const QSharedPointer<Texture> brushTexture =
        panel == QLatin1String("mBrushWidget") ? window.brush().texture0() : window.brush().texture1();
    QVERIFY(brushTexture);
    auto *remove = library->findChild<QAbstractButton *>("mButtonRemove");
    QVERIFY(remove->isEnabled());

    // A file of its own: Save As asks before it writes over one.
    const QString file = mDir.filePath(panel + ".qnk");
    // Sets the answer for the next file dialog, so Save As runs with no user present.
    answerFileDialog(&window, file);
    // Each save is written on the thread pool.
    window.findChild<QAction *>("actionSavePaintingAs")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window.picture()->isSaving(), 20000);
    QVERIFY(QFileInfo::exists(file));
    // The second save goes to the same file without a dialog.
    window.findChild<QAction *>("actionSavePainting")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window.picture()->isSaving(), 20000);

    // After both saves, the record, the brush texture and the Remove button's state must be what
    // they were before saving.
    QCOMPARE(PresetFile::record(participant).toHex(), record.toHex());
    QCOMPARE(panel == QLatin1String("mBrushWidget") ? window.brush().texture0() : window.brush().texture1(),
             brushTexture);
    QVERIFY(remove->isEnabled());
    const QString preset = mDir.filePath("choice.dat");
    QVERIFY(presetPanel(window)->savePreset(preset));
    // Clear drops the pick, which disables Remove, so the later load must be what enables it
    // again.
    library->findChild<QAbstractButton *>("mButtonClear")->click();
    QVERIFY(!remove->isEnabled());
    QVERIFY(presetPanel(window)->loadPreset(preset));
    QCOMPARE(PresetFile::record(participant).toHex(), record.toHex());
    QVERIFY(remove->isEnabled());
}

QUENWICK_TEST_MAIN(TestMainWindowPresets)
#include "tst_mainwindowpresets.moc"
