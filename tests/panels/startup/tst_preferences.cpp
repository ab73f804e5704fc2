/*
 * Drives the Preferences window through its widgets, found by object name, and checks what Apply
 * and Cancel leave in the App singleton and in QSettings. init gives every test function the same
 * driver capabilities, App values, empty undo stack and empty settings store. Tests that need
 * other capabilities or App values set them before calling open. open replaces any earlier window,
 * so a second open in the same test inspects a fresh window built from what the first Apply
 * stored. The last test shows the start-up wizard on its own, without a Preferences window.
 */
#include "app/app.h"
#include "app/opengl/openglcapabilities.h"
#include "panels/startup/preferences.h"
#include "panels/startup/wizardstart.h"
#include "testenvironment.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUndoCommand>

// The options window over the application's options, with the driver's
// capabilities given by the test (llvmpipe offers only one set of them), and
// the start-up wizard.
class TestPreferences : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void opensOnRenderingWithWarningLevel();
    void anisotropicLevels_data();
    void anisotropicLevels();
    void samples_data();
    void samples();
    void applyStoresEveryOption_data();
    void applyStoresEveryOption();
    void cancelStoresNothing();
    void newUndoLimitClearsHistoryKeepingUnsavedWork_data();
    void newUndoLimitClearsHistoryKeepingUnsavedWork();
    void storedTimerAndUndoLimitStay_data();
    void storedTimerAndUndoLimitStay();
    void onlyUpdateReceivedTellsThePreferencesChanged();
    void wizardShowsTheTerms();

private:
    // Builds an OpenGLCapabilities from the framebuffer, blit and anisotropy values, makes it the
    // current one, and sets the multisample maximum on the App rather than in the capabilities
    // object.
    static void setCapabilities(bool frameBuffers, bool blit, float anisotropy, int samples);
    void open();
    // Returns the text of every entry of the named combo box, in order, so a test can compare the
    // whole offered list in one QCOMPARE.
    QStringList items(const char *name) const;
    // Looks up a child of the open window by type and object name. A missing widget calls qFatal,
    // which ends the whole run rather than one test, so a wrong name cannot pass unnoticed.
    // mWindow is dereferenced, so open must have been called first.
    template<typename Widget>
    Widget *widget(const char *name) const
    {
        Widget *found = mWindow->findChild<Widget *>(QLatin1String(name));
        if (!found)
            qFatal("No widget %s", name);
        return found;
    }
    // QAbstractButton::click emits the button's signals before returning, so whatever Apply or
    // Cancel does has happened by the next line.
    void click(const char *button) { widget<QPushButton>(button)->click(); }

    // Owns the window under test; open resets it, deleting any earlier window, and the last one is
    // deleted with the test object.
    QScopedPointer<Preferences> mWindow;
};

void TestPreferences::setCapabilities(bool frameBuffers, bool blit, float anisotropy, int samples)
{
    OpenGLCapabilities capabilities;
    capabilities.frameBufferObjects = frameBuffers;
    capabilities.frameBufferBlit = blit;
    capabilities.maximumAnisotropy = anisotropy;
    OpenGLCapabilities::setCurrent(capabilities);
    App::instance()->setMaximumSamples(samples);
}

// QtTest runs this before every test function and every data row: full capabilities with 16x
// anisotropy and 8 samples, level 1, no samples, no undo history and no stored settings, so no row
// sees what an earlier row applied.
void TestPreferences::init()
{
    setCapabilities(true, true, 16.0f, 8);
    App *app = App::instance();
    app->setAnisotropicLevel(1);
    app->setSamples(0);
    app->undoStack()->clear();
    // Apply writes to QSettings, so starting empty lets tests count and read exactly the keys
    // Apply wrote.
    QSettings().clear();
}

// A failing QVERIFY here only returns from open; the failure is still recorded against the calling
// test.
void TestPreferences::open()
{
    mWindow.reset(new Preferences);
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.data()));
}

QStringList TestPreferences::items(const char *name) const
{
    QStringList texts;
    auto *box = widget<QComboBox>(name);
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

void TestPreferences::opensOnRenderingWithWarningLevel()
{
    open();
    auto *tabs = widget<QTabWidget>("tabWidget");
    // The first tab and the logging level shown do not depend on the App state set in init.
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QString("Rendering"));
    QCOMPARE(widget<QComboBox>("mLoggingLevel")->currentText(), QString("Warning"));

    // The level is neither applied nor stored: the next window shows "Warning" again.
    widget<QComboBox>("mLoggingLevel")->setCurrentIndex(8);
    click("mApply");
    // Apply closes the window as well as storing.
    QVERIFY(!mWindow->isVisible());
    open();
    QCOMPARE(widget<QComboBox>("mLoggingLevel")->currentText(), QString("Warning"));
}

// Columns: the driver's anisotropy maximum, the App level before opening, the expected entries,
// the entry shown, an index to choose before Apply (-1 keeps the shown one), and the level
// expected afterwards in both the App and the settings.
void TestPreferences::anisotropicLevels_data()
{
    QTest::addColumn<float>("maximum");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("stored");

    const QStringList upTo16{"Not Used", "2x", "4x", "8x", "16x"};
    // Level 3 falls between 2x and 4x and is shown as the lower, 2x, so Apply rewrites the level
    // as 2.
    QTest::newRow("level 3 selects 2x") << 16.0f << 3 << upTo16 << "2x" << -1 << 2;
    // Level 8 is shown as 8x; choosing index 4, the 16x entry, makes Apply store 16.
    QTest::newRow("level 8, choosing 16x") << 16.0f << 8 << upTo16 << "8x" << 4 << 16;
    // Level 1 is shown as Not Used and stored back unchanged as 1.
    QTest::newRow("level 1") << 16.0f << 1 << upTo16 << "Not Used" << -1 << 1;
    // A maximum of 4 ends the list at 4x, and a level of 16 is shown and stored as 4.
    QTest::newRow("level above the maximum") << 4.0f << 16 << QStringList{"Not Used", "2x", "4x"} << "4x" << -1 << 4;
    // With a maximum of 0 the box holds one entry only, and Apply stores 1 although the App held
    // 8.
    QTest::newRow("no extension") << 0.0f << 8 << QStringList{"Not Supported"} << "Not Supported" << -1 << 1;
}

void TestPreferences::anisotropicLevels()
{
    QFETCH(float, maximum);
    QFETCH(int, level);
    QFETCH(QStringList, offered);
    QFETCH(QString, selected);
    QFETCH(int, chosen);
    QFETCH(int, stored);

    // Only the anisotropy maximum varies between rows; framebuffer objects, blit and 8 samples are
    // as in init.
    setCapabilities(true, true, maximum, 8);
    App::instance()->setAnisotropicLevel(level);
    open();
    QCOMPARE(items("mAnisotropicLevel"), offered);
    QCOMPARE(widget<QComboBox>("mAnisotropicLevel")->currentText(), selected);
    // A negative index leaves the window's own choice, so Apply stores exactly what was shown.
    if (chosen >= 0)
        widget<QComboBox>("mAnisotropicLevel")->setCurrentIndex(chosen);
    click("mApply");
    QCOMPARE(App::instance()->anisotropicLevel(), stored);
    // Both the App value and the stored key are checked, because Apply sets both.
    QCOMPARE(QSettings().value("AnisotropicLevel").toInt(), stored);
}

// Columns: whether the driver can blit, its multisample maximum, the App's sample count before
// opening, the expected entries, the entry shown, whether the box can be used, and the count
// stored after Apply.
void TestPreferences::samples_data()
{
    QTest::addColumn<bool>("blit");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("stored");

    const QStringList upTo8{"None", "2", "4", "8"};
    // A request of 16 on a driver of at most 8 is shown and stored as 8.
    QTest::newRow("16 on a driver of 8") << true << 8 << 16 << upTo8 << "8" << true << 8;
    QTest::newRow("2") << true << 8 << 2 << upTo8 << "2" << true << 2;
    // 3 matches no entry, so None is shown and Apply stores 0.
    QTest::newRow("not a power of two") << true << 8 << 3 << upTo8 << "None" << true << 0;
    // Without blit all entries are still listed, but the box is disabled and 0 is stored.
    QTest::newRow("no blit") << false << 8 << 4 << upTo8 << "None" << false << 0;
    // A maximum of 0 leaves None as the only entry, and the box is disabled.
    QTest::newRow("no multisampling") << true << 0 << 4 << QStringList{"None"} << "None" << false << 0;
}

void TestPreferences::samples()
{
    QFETCH(bool, blit);
    QFETCH(int, maximum);
    QFETCH(int, samples);
    QFETCH(QStringList, offered);
    QFETCH(QString, selected);
    QFETCH(bool, enabled);
    QFETCH(int, stored);

    // Blit support and the sample maximum vary; framebuffer objects stay on and anisotropy stays
    // at 16.
    setCapabilities(true, blit, 16.0f, maximum);
    App::instance()->setSamples(samples);
    open();
    QCOMPARE(items("mSamples"), offered);
    QCOMPARE(widget<QComboBox>("mSamples")->currentText(), selected);
    QCOMPARE(widget<QComboBox>("mSamples")->isEnabled(), enabled);
    click("mApply");
    QCOMPARE(App::instance()->samples(), stored);
    QCOMPARE(QSettings().value("Samples").toInt(), stored);
}

void TestPreferences::applyStoresEveryOption_data()
{
    QTest::addColumn<bool>("frameBuffers");
    QTest::newRow("driver with framebuffer objects") << true;
    QTest::newRow("driver without") << false;
}

// Apply without touching anything rewrites every option as shown, the ones
// the user cannot change included.
void TestPreferences::applyStoresEveryOption()
{
    QFETCH(bool, frameBuffers);
    // Only framebuffer-object support differs between the rows, and it decides whether the frame
    // buffer check box can be used.
    setCapabilities(frameBuffers, true, 16.0f, 8);
    App *app = App::instance();
    app->setUsingImageBuffers(false);
    app->setUsingPixelBuffers(true);
    app->setUsingFrameBuffers(true);
    app->setUsingStaticBuffers(false);
    app->setRenderWorkArea(false);
    app->setAnisotropicLevel(4);
    app->setMipMapImage(true);
    app->setMipMapVideo(false);
    app->setAsyncTextures(true);
    app->setBatchTextures(7);
    app->setSamples(4);
    app->setMainTimerDelay(35);
    app->setUndoLimit(12);
    // Cleared after the App setters so that every key compared below can only have come from
    // Apply.
    QSettings().clear();

    open();
    QCOMPARE(widget<QCheckBox>("mUseFrameBuffer")->isEnabled(), frameBuffers);
    // These two widgets are disabled in both rows, yet their values still appear among the stored
    // keys.
    QVERIFY(!widget<QCheckBox>("mAsyncTextures")->isEnabled());
    QVERIFY(!widget<QSpinBox>("mBatchTextures")->isEnabled());
    click("mApply");

    // The values the window shows and writes back: UseImageBuffer true and UsePixelBuffer false
    // although the App was set the other way round, UseFrameBuffer following the row's driver, and
    // the rest as set on the App.
    const QVariantMap expected{{"UseImageBuffer", true},
                               {"UsePixelBuffer", false},
                               {"UseFrameBuffer", frameBuffers},
                               {"UseStaticBuffer", false},
                               {"RenderWorkArea", false},
                               {"AnisotropicLevel", 4},
                               {"MipMapImage", true},
                               {"MipMapVideo", false},
                               {"AsyncTextures", true},
                               {"BatchTextures", 7},
                               {"Samples", 4},
                               {"MainTimerDelay", 35},
                               {"UndoLimit", 12}};
    QSettings settings;
    // Comparing the count makes any extra key fail: Apply writes these thirteen keys and no
    // others.
    QCOMPARE(settings.allKeys().size(), expected.size());
    for (auto entry = expected.cbegin(); entry != expected.cend(); ++entry)
        QCOMPARE(settings.value(entry.key()).toString(), entry.value().toString());
    QCOMPARE(app->usingFrameBuffers(), frameBuffers);
    QVERIFY(!app->usingPixelBuffers());
}

// Three widgets are changed and then cancelled: no key is written, and the App keeps init's sample
// count of 0 although index 3 of the samples box is the 8 entry.
void TestPreferences::cancelStoresNothing()
{
    open();
    widget<QSpinBox>("mMainTimerDelay")->setValue(99);
    widget<QCheckBox>("mUseStaticBuffer")->toggle();
    widget<QComboBox>("mSamples")->setCurrentIndex(3);
    click("mCancel");
    QVERIFY(!mWindow->isVisible());
    QVERIFY(QSettings().allKeys().isEmpty());
    QCOMPARE(App::instance()->samples(), 0);
}

namespace {

// An undo command with the text Step and the default redo and undo, which do nothing, so pushing
// it only adds an entry to the stack.
class StepCommand : public QUndoCommand
{
public:
    StepCommand()
        : QUndoCommand(QStringLiteral("Step"))
    {
    }
};

} // namespace

// Columns: the undo limit entered, whether the three pushed steps are marked saved, and the entry
// count and clean state expected after Apply; the stack starts with a limit of 10.
void TestPreferences::newUndoLimitClearsHistoryKeepingUnsavedWork_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("clean");

    // A new limit empties the stack, and work that was not saved stays marked unclean.
    QTest::newRow("new limit, unsaved work") << 20 << false << 0 << false;
    // Saved work stays clean after the clearing.
    QTest::newRow("new limit, saved work") << 20 << true << 0 << true;
    // Entering the same 10 keeps all three steps.
    QTest::newRow("same limit") << 10 << false << 3 << false;
}

void TestPreferences::newUndoLimitClearsHistoryKeepingUnsavedWork()
{
    QFETCH(int, limit);
    QFETCH(bool, saved);
    QFETCH(int, steps);
    QFETCH(bool, clean);

    QUndoStack *stack = App::instance()->undoStack();
    // The limit is set while the stack is still empty, because QUndoStack accepts a new undo limit
    // only when it holds no commands.
    App::instance()->setUndoLimit(10);
    for (int i = 0; i < 3; ++i)
        stack->push(new StepCommand);
    // Marks the state after the three steps as the saved one.
    if (saved)
        stack->setClean();

    open();
    widget<QSpinBox>("mUndoLimit")->setValue(limit);
    click("mApply");
    QCOMPARE(stack->count(), steps);
    QCOMPARE(stack->isClean(), clean);
    // The stack's own limit follows the entered value; since QUndoStack takes a limit only while
    // empty, the rows with a new limit also need the clearing checked above.
    QCOMPARE(stack->undoLimit(), limit);
}

void TestPreferences::storedTimerAndUndoLimitStay_data()
{
    // Columns: the main timer delay in milliseconds and the undo limit, both set on the App before
    // the window opens.
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("limit");
    // 0 ms is the fastest timer and 0 steps no limit.
    QTest::newRow("0") << 0 << 0;
    // Read from the settings file as stored, beyond what the form offers.
    QTest::newRow("beyond the form's range") << 400 << 5000;
}

// Shown as they are, and written back unchanged by Apply.
void TestPreferences::storedTimerAndUndoLimitStay()
{
    QFETCH(int, delay);
    QFETCH(int, limit);
    App *app = App::instance();
    app->setMainTimerDelay(uint(delay));
    app->setUndoLimit(limit);
    // One step on the stack shows afterwards whether Apply cleared the history.
    app->undoStack()->push(new StepCommand);
    open();
    QCOMPARE(widget<QSpinBox>("mMainTimerDelay")->value(), delay);
    QCOMPARE(widget<QSpinBox>("mUndoLimit")->value(), limit);
    // For 0 the spin box shows its special text instead of a number, while value() still returns
    // 0.
    if (limit == 0)
        QCOMPARE(widget<QSpinBox>("mUndoLimit")->text(), QStringLiteral("No limit"));
    click("mApply");
    QCOMPARE(app->mainTimerDelay(), delay);
    QCOMPARE(app->undoLimit(), limit);
    // The limit did not change, so the history stays.
    QCOMPARE(app->undoStack()->count(), 1);
    QCOMPARE(QSettings().value("MainTimerDelay").toInt(), delay);
    QCOMPARE(QSettings().value("UndoLimit").toInt(), limit);

    // A limit again.
    open();
    // Ordinary values entered through the spin boxes of a new window replace the stored 0 or 5000
    // and reach the App on Apply.
    widget<QSpinBox>("mUndoLimit")->setValue(10);
    widget<QSpinBox>("mMainTimerDelay")->setValue(20);
    click("mApply");
    QCOMPARE(app->undoLimit(), 10);
    QCOMPARE(app->mainTimerDelay(), 20);
}

void TestPreferences::onlyUpdateReceivedTellsThePreferencesChanged()
{
    open();
    // Counts the window's updatePreferences signal; the second spy watches the General tab, which
    // is found by name.
    QSignalSpy changes(mWindow.data(), SIGNAL(updatePreferences()));
    auto *general = mWindow->findChild<QWidget *>(QStringLiteral("mGeneral"));
    QSignalSpy generalChanges(general, SIGNAL(updatePreferences()));
    // isValid fails when the tab has no such signal, so the zero count checked at the end is
    // meaningful.
    QVERIFY(generalChanges.isValid());
    // updateReceived is called by name through the meta-object; on this thread the call is direct,
    // so the signal has been counted on return.
    QVERIFY(QMetaObject::invokeMethod(mWindow.data(), "updateReceived"));
    QCOMPARE(changes.count(), 1);
    // Apply and Cancel tell nothing; the General tab never does.
    click("mApply");
    click("mCancel");
    QCOMPARE(changes.count(), 1);
    QCOMPARE(generalChanges.count(), 0);
}

// The wizard alone: one page, no Cancel button, a terms text beginning with the program's name and
// version, and Finish closing it.
void TestPreferences::wizardShowsTheTerms()
{
    WizardStart wizard;
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QCOMPARE(wizard.windowTitle(), QString("Wizard"));
    QCOMPARE(wizard.pageIds().size(), 1);
    QCOMPARE(wizard.currentPage()->title(), QString("Welcome to Quenwick"));
    QCOMPARE(wizard.currentPage()->subTitle(), QString("License Agreement"));
    QVERIFY(!wizard.button(QWizard::CancelButton)->isVisible());
    const QString terms = wizard.findChild<QTextBrowser *>("textBrowser")->toPlainText();
    // On failure the text found is printed as the message.
    QVERIFY2(terms.startsWith("Quenwick 1.5.1"), qPrintable(terms));
    QVERIFY(wizard.button(QWizard::FinishButton)->isVisible());
    wizard.button(QWizard::FinishButton)->click();
    QVERIFY(!wizard.isVisible());
}

QUENWICK_TEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
