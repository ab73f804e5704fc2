/*
 * Tests the application object's options and helpers through its single instance: each option's
 * value when the store is empty, setters reached by name that write their key at once, how a
 * changed undo limit treats the undo stack, the main timer, how count options are read, the layer
 * actions, colours, samples, decode futures and the next power of two. Every slot shares one App
 * and one settings store. Several slots therefore put an option back at their end, such as undo
 * limit 10, timer delay 20 or maximum samples 0, so that the slots after them start from known
 * values.
 */
#include "app/app.h"
#include "app/log/warningcollector.h"
#include "testenvironment.h"

#include <QAction>
#include <QSettings>
#include <QSignalSpy>
#include <QUndoCommand>
#include <QtConcurrent>

class TestApp : public QObject
{
    Q_OBJECT

private slots:
    // Declared first because QtTest runs slots in declaration order and later slots write options
    // into the shared store; placed lower, it would read their values instead of the defaults.
    void emptyStoreGivesDefaults();
    void settersWriteTheirKeyAtOnce_data();
    void settersWriteTheirKeyAtOnce();
    void undoLimitKeepsOrEmptiesTheStack();
    void undoLimitChangeKeepsUnsavedWorkModified();
    void undoLimitZeroKeepsEveryStep();
    void timerDelayZeroTicksAsFastAsItCan();
    void countOptionsReadAsStored_data();
    void countOptionsReadAsStored();
    void layerActions();
    void backgroundColourHasNoAlpha();
    void effectiveSamplesIsClamped();
    void bufferOptionsForceRedraw_data();
    void bufferOptionsForceRedraw();
    void finishedDecodesAreDropped();
    void colourSettingsRoundTrip();
    void presetsFolderExists();
    void nextPowerOfTwo_data();
    void nextPowerOfTwo();
};

namespace {
// Every slot reaches the same instance, so whatever one slot leaves in it carries over to the
// next.
App *app()
{
    return App::instance();
}
} // namespace

void TestApp::emptyStoreGivesDefaults()
{
    QCOMPARE(app()->undoLimit(), 10);
    QCOMPARE(app()->mainTimerDelay(), 20);
    QCOMPARE(app()->usingFrameBuffers(), true);
    QCOMPARE(app()->usingPixelBuffers(), true);
    QCOMPARE(app()->usingImageBuffers(), true);
    QCOMPARE(app()->usingStaticBuffers(), true);
    QCOMPARE(app()->renderWorkArea(), true);
    QCOMPARE(app()->anisotropicLevel(), 1);
    QCOMPARE(app()->samples(), 0);
    QCOMPARE(app()->mipMapImage(), false);
    QCOMPARE(app()->mipMapVideo(), false);
    QCOMPARE(app()->showEditControls(), true);
    QCOMPARE(app()->asyncTextures(), false);
    QCOMPARE(app()->batchTextures(), 0);
    QCOMPARE(app()->firstRun(), true);
    QCOMPARE(app()->maximumTextureSize(), 512);
    QCOMPARE(app()->handleSize(), QSizeF(-1, -1));
    // The timer already has the default delay as its interval but does not run until
    // startGlobalTimer is called.
    QCOMPARE(app()->mainTimer()->isActive(), false);
    QCOMPARE(app()->mainTimer()->interval(), 20);
}

void TestApp::settersWriteTheirKeyAtOnce_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // clang-format off
    QTest::newRow("undo") << "setUndoLimit" << "UndoLimit" << QVariant(25);
    // The variant's type name becomes the parameter type in the signature built below, so the
    // delay is given as uint to find setMainTimerDelay(uint).
    QTest::newRow("delay") << "setMainTimerDelay" << "MainTimerDelay" << QVariant(uint(50));
    QTest::newRow("frame buffer") << "setUsingFrameBuffers" << "UseFrameBuffer" << QVariant(false);
    QTest::newRow("pixel buffer") << "setUsingPixelBuffers" << "UsePixelBuffer" << QVariant(false);
    QTest::newRow("image buffer") << "setUsingImageBuffers" << "UseImageBuffer" << QVariant(false);
    QTest::newRow("static buffer") << "setUsingStaticBuffers" << "UseStaticBuffer" << QVariant(false);
    QTest::newRow("work area") << "setRenderWorkArea" << "RenderWorkArea" << QVariant(false);
    // The stored string is compared, so a negative level is expected to be written exactly as
    // given.
    QTest::newRow("anisotropic") << "setAnisotropicLevel" << "AnisotropicLevel" << QVariant(-3);
    QTest::newRow("samples") << "setSamples" << "Samples" << QVariant(16);
    QTest::newRow("mipmap image") << "setMipMapImage" << "MipMapImage" << QVariant(true);
    QTest::newRow("mipmap video") << "setMipMapVideo" << "MipMapVideo" << QVariant(true);
    QTest::newRow("edit controls") << "setShowEditControls" << "ShowEditControls" << QVariant(false);
    QTest::newRow("async") << "setAsyncTextures" << "AsyncTextures" << QVariant(true);
    QTest::newRow("batch") << "setBatchTextures" << "BatchTextures" << QVariant(3);
    // clang-format on
}

void TestApp::settersWriteTheirKeyAtOnce()
{
    QFETCH(QString, slot);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    // Setters are slots, so the preferences dialog can reach them by name.
    const QByteArray signature = slot.toLatin1() + '(' + value.typeName() + ')';
    const int index = app()->metaObject()->indexOfSlot(signature.constData());
    QVERIFY2(index >= 0, signature.constData());
    // The argument points straight at the variant's data under its own type name, and the direct
    // call finishes before the store is read.
    QVERIFY(app()->metaObject()->method(index).invoke(app(), Qt::DirectConnection,
                                                      QGenericArgument(value.typeName(), value.constData())));
    // Read through a fresh QSettings, so the value must already be in the store rather than only
    // inside App; both sides are turned into strings so bool, int and uint compare alike.
    QCOMPARE(QSettings().value(key).toString(), value.toString());
}

// Does nothing when done or undone; it only gives the undo stack entries to count.
class NoteCommand : public QUndoCommand
{
public:
    void redo() override {}
    void undo() override {}
};

void TestApp::undoLimitKeepsOrEmptiesTheStack()
{
    app()->setUndoLimit(10);
    app()->undoStack()->push(new NoteCommand());
    app()->undoStack()->setClean();
    // The same limit again leaves the stack and its one command alone.
    app()->setUndoLimit(10);
    QCOMPARE(app()->undoStack()->count(), 1);
    // A different limit empties the stack; QUndoStack accepts a new limit only while it holds no
    // commands.
    app()->setUndoLimit(12);
    QCOMPARE(app()->undoStack()->count(), 0);
    QCOMPARE(app()->undoLimit(), 12);
    QCOMPARE(QSettings().value("UndoLimit").toInt(), 12);
    // It was clean, so it stays clean.
    QVERIFY(app()->undoStack()->isClean());
}

void TestApp::undoLimitChangeKeepsUnsavedWorkModified()
{
    // The stack is made dirty after being clean, as with unsaved edits.
    app()->undoStack()->setClean();
    app()->undoStack()->push(new NoteCommand());
    QVERIFY(!app()->undoStack()->isClean());
    app()->setUndoLimit(30);
    QCOMPARE(app()->undoStack()->count(), 0);
    // Emptying the stack must not make the document read as saved.
    QVERIFY(!app()->undoStack()->isClean());
}

void TestApp::undoLimitZeroKeepsEveryStep()
{
    // A QUndoStack limit of 0 means no limit.
    app()->setUndoLimit(0);
    QCOMPARE(QSettings().value("UndoLimit").toInt(), 0);
    // Well past any limit the options offer.
    const int steps = 1500;
    for (int step = 0; step < steps; ++step)
        app()->undoStack()->push(new NoteCommand());
    QCOMPARE(app()->undoStack()->count(), steps);
    QCOMPARE(app()->undoStack()->index(), steps);
    // Restores the default, which also empties the 1500 commands.
    app()->setUndoLimit(10);
}

void TestApp::timerDelayZeroTicksAsFastAsItCan()
{
    // A QTimer with interval 0 fires each time the event loop has nothing else to do.
    app()->setMainTimerDelay(0);
    QCOMPARE(QSettings().value("MainTimerDelay").toInt(), 0);
    QSignalSpy ticks(app()->globalTimer(), &GlobalTimer::frameProcess);
    app()->startGlobalTimer(-1);
    QCOMPARE(app()->mainTimer()->interval(), 0);
    QVERIFY(app()->mainTimer()->isActive());
    // Spins the event loop until three ticks have arrived, giving up after 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 10000);
    app()->stopGlobalTimer();
    // Puts back the default delay for the slots that follow.
    app()->setMainTimerDelay(20);
}

void TestApp::countOptionsReadAsStored_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("used");
    QTest::addColumn<bool>("refused");
    // Nothing stored gives the default 7 without any warning.
    QTest::newRow("nothing stored") << QVariant() << 7 << false;
    QTest::newRow("0") << QVariant("0") << 0 << false;
    QTest::newRow("beyond what the options window offers") << QVariant("100000") << 100000 << false;
    QTest::newRow("negative") << QVariant("-5") << 7 << true;
    QTest::newRow("no number") << QVariant("soon") << 7 << true;
    QTest::newRow("no whole number") << QVariant("2.5") << 7 << true;
    // 3000000000 is larger than the biggest int, 2147483647, so it is refused.
    QTest::newRow("beyond an int") << QVariant("3000000000") << 7 << true;
}

// What the constructor reads: a value as stored, or the default with a
// warning when the program cannot use it.
void TestApp::countOptionsReadAsStored()
{
    QFETCH(QVariant, stored);
    QFETCH(int, used);
    QFETCH(bool, refused);
    QSettings settings;
    if (stored.isValid())
        settings.setValue("Count", stored);
    else
        settings.remove("Count");
    WarningCollector warnings;
    // The third argument is the default returned when the stored value is missing or refused.
    QCOMPARE(App::readCountOption(settings, "Count", 7), used);
    // Built for every row but compared only on refused rows; for "-5" it reads: Option "Count" is
    // -5, not a whole number of 0 or more; 7 is used.
    const QStringList expected{
        QStringLiteral("Option \"Count\" is %1, not a whole number of 0 or more; 7 is used").arg(stored.toString())};
    QCOMPARE(warnings.warnings(), refused ? expected : QStringList());
    // The store keeps what it held.
    QCOMPARE(settings.value("Count"), stored);
    // Keeps this row's value from reaching the next row.
    settings.remove("Count");
}

void TestApp::layerActions()
{
    // The layer actions belong to the application; no menu holds them.
    QAction *add = app()->addLayerAction();
    QAction *remove = app()->deleteLayerAction();
    QCOMPARE(add->text(), QStringLiteral("Add Layer"));
    QCOMPARE(add->statusTip(), QStringLiteral("Add a new layer"));
    QCOMPARE(remove->text(), QStringLiteral("Delete Layer"));
    QCOMPARE(remove->statusTip(), QStringLiteral("Delete a layer"));
    // Owned by the application object itself.
    QCOMPARE(add->parent(), app());
    QVERIFY(add->associatedWidgets().isEmpty());
}

void TestApp::backgroundColourHasNoAlpha()
{
    app()->setBackgroundColour(QColor(10, 20, 30, 255));
    // Whatever alpha is passed, 255 here, the colour comes back with alpha 0.
    QCOMPARE(app()->backgroundColour(), QColor(10, 20, 30, 0));
}

void TestApp::bufferOptionsForceRedraw_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("forces");
    QTest::newRow("static buffer") << "setUsingStaticBuffers" << QVariant(false) << true;
    QTest::newRow("frame buffer") << "setUsingFrameBuffers" << QVariant(false) << true;
    QTest::newRow("samples") << "setSamples" << QVariant(4) << true;
    // Mip maps are expected not to force a redraw, unlike the buffer and sample options.
    QTest::newRow("mip maps") << "setMipMapImage" << QVariant(true) << false;
}

void TestApp::bufferOptionsForceRedraw()
{
    QFETCH(QString, slot);
    QFETCH(QVariant, value);
    QFETCH(bool, forces);
    // Clears any redraw left pending, so the check below sees only this setter's effect; the
    // second call keeps the flag from reaching the next row.
    app()->endRedraw();
    const QByteArray name = slot.toLatin1();
    // Q_ARG needs the exact C++ type of the slot's parameter, so bool rows pass a bool and the
    // others an int.
    const bool invoked = value.type() == QVariant::Bool
        ? QMetaObject::invokeMethod(app(), name.constData(), Q_ARG(bool, value.toBool()))
        : QMetaObject::invokeMethod(app(), name.constData(), Q_ARG(int, value.toInt()));
    QVERIFY(invoked);
    QCOMPARE(app()->forceRedraw(), forces);
    app()->endRedraw();
}

void TestApp::effectiveSamplesIsClamped()
{
    app()->setSamples(16);
    // While the maximum is 0 the effective value is 0, whatever was asked for.
    QCOMPARE(app()->effectiveSamples(), 0);
    app()->setMaximumSamples(8);
    QCOMPARE(app()->samples(), 16);
    // With a maximum of 8 the 16 asked for is cut to 8, while the stored and reported value stays
    // 16.
    QCOMPARE(app()->effectiveSamples(), 8);
    QCOMPARE(QSettings().value("Samples").toInt(), 16);
    // Puts the maximum back to 0 for the slots that follow.
    app()->setMaximumSamples(0);
}

void TestApp::finishedDecodesAreDropped()
{
    QSemaphore release;
    // Finishes at once, while the second future blocks on the semaphore, so exactly one of the two
    // is done when they are cleared.
    QFuture<void> quick = QtConcurrent::run([] {});
    app()->addDecodeFuture(quick);
    app()->addDecodeFuture(QtConcurrent::run([&release] { release.acquire(); }));
    quick.waitForFinished();
    app()->clearFinishedDecodes();
    // Only the finished future is dropped; the blocked one is still pending.
    QCOMPARE(app()->pendingDecodeCount(), 1);
    release.release();
    // After release the blocked decode can end; it is waited for before clearing, so the count can
    // reach 0.
    app()->waitForDecodes();
    app()->clearFinishedDecodes();
    QCOMPARE(app()->pendingDecodeCount(), 0);
}

void TestApp::colourSettingsRoundTrip()
{
    QSettings settings;
    writeColourSetting(settings, "Colour", QColor(1, 2, 3, 4));
    // Alpha 4 comes back as well, unlike the background colour.
    QCOMPARE(readColourSetting(settings, "Colour", Qt::red), QColor(1, 2, 3, 4));
    // A key that is not stored gives the fallback colour.
    QCOMPARE(readColourSetting(settings, "Missing", Qt::red), QColor(Qt::red));
}

void TestApp::presetsFolderExists()
{
    QVERIFY(app()->dataDir().exists("presets"));
    // The data folder must be resolved under the XDG_DATA_HOME set in the environment.
    QVERIFY(app()->dataDir().absolutePath().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

void TestApp::nextPowerOfTwo_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("power");
    // Zero and negative inputs both give 1.
    QTest::newRow("negative") << -7 << 1;
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("3") << 3 << 4;
    QTest::newRow("513") << 513 << 1024;
    // 1 << 30, which is 1073741824, is the largest power of two an int holds, so it maps to
    // itself.
    QTest::newRow("largest int power") << (1 << 30) << (1 << 30);
}

void TestApp::nextPowerOfTwo()
{
    QFETCH(int, n);
    QFETCH(int, power);
    // The :: picks the free function rather than this slot of the same name.
    QCOMPARE(::nextPowerOfTwo(n), power);
}

QUENWICK_TEST_MAIN(TestApp)
#include "tst_app.moc"
