/*
 * Tests each drive a GraphicsOutput window, made by showOutput or opened by a MainWindow, with
 * synthetic Qt events or direct calls. They then check signals caught by QSignalSpy, state on the
 * shared App singleton (OpenGL initialisation, redraw flag, background colour), QSettings values
 * and pixels read back from the first viewport's composite framebuffer. init empties the settings
 * and resets the background before every test, and cleanup deletes mOutput, so each test starts
 * from the same settings and colour. Pixel reads only work once a frame has been rendered and a
 * context is current.
 */
#include "app/app.h"
#include "gl/glfixture.h"
#include "gl/savedimage.h"
#include "testenvironment.h"

#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QScreen>
#include <QSettings>
#include <QTabletEvent>
#include <QtTest>

namespace {

// Every test shares this one App, so its background colour and redraw flag carry over between
// tests unless init resets them.
App *app()
{
    return App::instance();
}

// The composite's pixels, top row first, as stored (alpha not applied).
QImage compositeImage(GraphicsOutput *output)
{
    // A GL context must already be current here; the tests call this only after a frame has been
    // rendered into the output.
    QOpenGLFramebufferObject *framebuffer = output->firstViewport()->compositeFramebuffer();
    // RGBA8888 has the same byte order as GL_RGBA with GL_UNSIGNED_BYTE, so glReadPixels can write
    // straight into the image's bits; rows of width*4 bytes also meet the default pack alignment
    // of 4.
    QImage image(framebuffer->size(), QImage::Format_RGBA8888);
    auto *functions = QOpenGLContext::currentContext()->versionFunctions<QOpenGLFunctions_2_1>();
    functions->initializeOpenGLFunctions();
    framebuffer->bind();
    functions->glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    framebuffer->release();
    // glReadPixels fills rows from the bottom of the framebuffer up, so the vertical mirror puts
    // the top row first.
    return image.mirrored();
}

} // namespace

// The output window under Xvfb: its context and frames, resizing, input
// samples, keys, screens, full screen, background colour and screenshots.
class TestGraphicsOutput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstFrameInitialisesOpenGL();
    void mainWindowOpensAndRendersTheOutput();
    void resizeRecreatesFramebuffersAndRedraws();
    void mouseSamples_data();
    void mouseSamples();
    void pressSecondsCountFromThePress();
    void tabletSamples_data();
    void tabletSamples();
    void keys_data();
    void keys();
    void sendToScreenCentresAtHalfSize();
    void fullScreenNotice_data();
    void fullScreenNotice();
    void backgroundColourIsStoredAtOnce();
    void screenshotHoldsTheComposite();
    void lastFrameSavedIntoOutputFolder_data();
    void lastFrameSavedIntoOutputFolder();
    void paintCallbackRunsAfterThePicture();

private:
    GraphicsOutput *showOutput(const QSize &size = QSize(800, 600));

    // Set by showOutput or directly by a test and deleted in cleanup; tests that delete it
    // themselves set it back to null so cleanup's delete does nothing.
    GraphicsOutput *mOutput = nullptr;
};

void TestGraphicsOutput::init()
{
    // Clearing the settings removes stored colours and the FullScreenMessage flag left by earlier
    // tests; the background starts as fully transparent black.
    QSettings().clear();
    app()->setBackgroundColour(QColor(0, 0, 0, 0));
}

void TestGraphicsOutput::cleanup()
{
    delete mOutput;
    mOutput = nullptr;
}

void TestGraphicsOutput::firstFrameInitialisesOpenGL()
{
    // QtTest runs slots in declaration order, so this test runs before any other test has created
    // a window and initialised OpenGL.
    QVERIFY(!app()->openGLInitialised());
    QSignalSpy initialised(app(), &App::contextInitialised);
    QVERIFY(showOutput());
    QVERIFY(app()->openGLInitialised());
    // The first rendered frame emits contextInitialised exactly once.
    QCOMPARE(initialised.count(), 1);
    QOpenGLFramebufferObject *framebuffer = mOutput->firstViewport()->compositeFramebuffer();
    QVERIFY(framebuffer);
    QCOMPARE(framebuffer->size(), mOutput->size());
    // Composing tests neither depth nor stencil: the framebuffers carry colour alone.
    QCOMPARE(framebuffer->attachment(), QOpenGLFramebufferObject::NoAttachment);
}

GraphicsOutput *TestGraphicsOutput::showOutput(const QSize &size)
{
    // showOutput returns null when the window is never exposed, so QVERIFY(showOutput()) fails the
    // test instead of rendering into a hidden surface. renderNow draws one frame at once, so the
    // framebuffers exist on return.
    mOutput = new GraphicsOutput();
    mOutput->resize(size);
    mOutput->show();
    if (!QTest::qWaitForWindowExposed(mOutput))
        return nullptr;
    mOutput->renderNow();
    return mOutput;
}

void TestGraphicsOutput::mainWindowOpensAndRendersTheOutput()
{
    QSettings settings;
    settings.beginGroup("GraphicsOutput");
    settings.setValue("BackgroundColour", QColor(40, 80, 120));
    settings.endGroup();
    TestEnvironment::markStartupDialogSeen(settings);

    MainWindow *window = new MainWindow();
    window->show();
    window->outputsOpen();
    auto *output = qobject_cast<GraphicsOutput *>(window->outputWindow());
    QVERIFY(output);
    QVERIFY(output->isVisible());
    // The main window opens its output on its own, so the test waits until a frame has created the
    // composite framebuffer.
    QTRY_VERIFY(output->firstViewport()->compositeFramebuffer());
    // Ticks keep rendering: the empty picture is the background colour.
    app()->requestRedraw();
    // requestRedraw sets the force flag; waiting for it to clear shows that a tick has rendered a
    // fresh frame.
    QTRY_VERIFY(!app()->forceRedraw());
    const QImage image = compositeImage(output);
    QCOMPARE(image.size(), output->size());
    // The settings hold an opaque colour, yet the composite's alpha reads 0. compositeImage
    // applies no alpha, so the RGB still compares exactly.
    QCOMPARE(image.pixel(image.width() / 2, image.height() / 2), qRgba(40, 80, 120, 0));

    // A window manager's close of the output, then the program's shut-down.
    output->close();
    window->close();
    delete window;
}

void TestGraphicsOutput::resizeRecreatesFramebuffersAndRedraws()
{
    QVERIFY(showOutput(QSize(800, 600)));
    QCOMPARE(mOutput->firstViewport()->compositeFramebuffer()->size(), QSize(800, 600));
    QSignalSpy resized(mOutput->firstViewport(), &GraphicsViewport::resized);
    // Clearing the flag first means the check on forceRedraw below proves that the resize set it.
    app()->endRedraw();
    mOutput->resize(900, 700);
    QTRY_COMPARE(mOutput->firstViewport()->rect(), QRect(0, 0, 900, 700));
    // The window system may deliver more than one resize, so at least one is enough.
    QVERIFY(resized.count() >= 1);
    QVERIFY(app()->forceRedraw());
    mOutput->renderNow();
    QCOMPARE(mOutput->firstViewport()->compositeFramebuffer()->size(), QSize(900, 700));
}

void TestGraphicsOutput::mouseSamples_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QPointF>("expected");
    QTest::addColumn<quint32>("expectedButtons");
    // Positions become fractions of the window: 400/800 and 300/600 give (0.5, 0.5). The left
    // button maps to 1, the right to 2 and both to 3; the middle button alone maps to 0.
    QTest::newRow("middle, left") << QPointF(400, 300) << int(Qt::LeftButton) << QPointF(0.5, 0.5) << 1u;
    QTest::newRow("top left, right") << QPointF(0, 0) << int(Qt::RightButton) << QPointF(0, 0) << 2u;
    QTest::newRow("bottom right, both") << QPointF(799, 599) << int(Qt::LeftButton | Qt::RightButton)
                                        << QPointF(799.0 / 800, 599.0 / 600) << 3u;
    QTest::newRow("middle button alone") << QPointF(200, 450) << int(Qt::MiddleButton) << QPointF(0.25, 0.75) << 0u;
}

void TestGraphicsOutput::mouseSamples()
{
    QFETCH(QPointF, position);
    QFETCH(int, buttons);
    QFETCH(QPointF, expected);
    QFETCH(quint32, expectedButtons);
    QVERIFY(showOutput(QSize(800, 600)));
    QSignalSpy samples(mOutput, &GraphicsOutput::inputEvent);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // The event's own button is always Left, while the held-buttons argument comes from the row.
    // The middle-button row still expects 0, so the mask is built from the held buttons.
    QMouseEvent press(QEvent::MouseButtonPress, position, position, position, Qt::LeftButton, Qt::MouseButtons(buttons),
                      Qt::NoModifier);
    QCoreApplication::sendEvent(mOutput, &press);
    QVERIFY(press.isAccepted());
    QCOMPARE(samples.count(), 1);
    const InputPoint point = samples.first().first().value<InputPoint>();
    QCOMPARE(point.mSource, mOutput->firstViewport());
    QVERIFY(qAbs(point.mPosition.x() - expected.x()) < 1e-6);
    QVERIFY(qAbs(point.mPosition.y() - expected.y()) < 1e-6);
    QCOMPARE(point.mButtons, expectedButtons);
    // Mouse samples always report full pressure.
    QCOMPARE(point.mPressure, 1.0);
    QVERIFY(point.mTime >= before && point.mTime <= QDateTime::currentMSecsSinceEpoch());
    // mSeconds is the same wall-clock moment as mTime, in seconds instead of milliseconds.
    QVERIFY(qAbs(point.mSeconds - point.mTime / 1000.0) < 0.5);
    // A press starts the count; without one it runs from the last press.
    if (expectedButtons)
        QCOMPARE(point.mPressSeconds, 0.0);
    QVERIFY(mOutput->firstViewport()->cursorActive());

    // Leaving the window hides the cross.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(mOutput, &leave);
    QVERIFY(!mOutput->firstViewport()->cursorActive());
}

void TestGraphicsOutput::pressSecondsCountFromThePress()
{
    QVERIFY(showOutput());
    QSignalSpy samples(mOutput, &GraphicsOutput::inputEvent);
    const QPointF position(100, 100);
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, position, position, position, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(mOutput, &event);
        // Each send returns the newest sample the spy has caught.
        return samples.last().first().value<InputPoint>();
    };
    const InputPoint press = send(QEvent::MouseButtonPress, Qt::LeftButton);
    QCOMPARE(press.mPressSeconds, 0.0);
    QTest::qWait(60);
    const InputPoint held = send(QEvent::MouseMove, Qt::LeftButton);
    // Waiting 60 ms leaves a margin over the 0.05 s lower bound for timer coarseness.
    QVERIFY(held.mPressSeconds >= 0.05);
    // The held sample's press time equals the wall-clock gap since the press sample.
    QVERIFY(qAbs(held.mPressSeconds - (held.mSeconds - press.mSeconds)) < 1e-6);
    QTest::qWait(60);
    const InputPoint released = send(QEvent::MouseButtonRelease, Qt::NoButton);
    QCOMPARE(released.mButtons, 0u);
    // A release does not reset the count; it keeps running from the press.
    QVERIFY(released.mPressSeconds >= held.mPressSeconds + 0.05);
    QTest::qWait(20);
    const InputPoint hover = send(QEvent::MouseMove, Qt::NoButton);
    // Hovering after the release still counts from the last press.
    QVERIFY(hover.mPressSeconds > released.mPressSeconds);
    const InputPoint second = send(QEvent::MouseButtonPress, Qt::RightButton);
    // Any new press restarts the count at zero, whichever button it uses.
    QCOMPARE(second.mPressSeconds, 0.0);
}

void TestGraphicsOutput::tabletSamples_data()
{
    QTest::addColumn<int>("pointer");
    QTest::addColumn<qreal>("pressure");
    QTest::addColumn<quint32>("expectedButtons");
    // Pen contact maps to 1 and eraser contact to 2. Zero pressure means hovering and gives 0 for
    // either pointer.
    QTest::newRow("pen touching") << int(QTabletEvent::Pen) << 0.3 << 1u;
    QTest::newRow("eraser touching") << int(QTabletEvent::Eraser) << 0.8 << 2u;
    QTest::newRow("pen hovering") << int(QTabletEvent::Pen) << 0.0 << 0u;
    QTest::newRow("eraser hovering") << int(QTabletEvent::Eraser) << 0.0 << 0u;
}

void TestGraphicsOutput::tabletSamples()
{
    QFETCH(int, pointer);
    QFETCH(qreal, pressure);
    QFETCH(quint32, expectedButtons);
    QVERIFY(showOutput(QSize(800, 600)));
    QSignalSpy samples(mOutput, &GraphicsOutput::inputEvent);
    // The fractional coordinates check rounding to whole pixels.
    const QPointF position(200.4, 150.6);
    QTabletEvent event(QEvent::TabletPress, position, position, QTabletEvent::Stylus, pointer, pressure, 0, 0, 0, 0, 0,
                       Qt::NoModifier, 1, Qt::LeftButton, Qt::LeftButton);
    event.setTimestamp(123456);
    QCoreApplication::sendEvent(mOutput, &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(samples.count(), 1);
    const InputPoint point = samples.first().first().value<InputPoint>();
    QCOMPARE(point.mSource, mOutput->firstViewport());
    // The event's whole-pixel position, over the window's size.
    QVERIFY(qAbs(point.mPosition.x() - 200.0 / 800) < 1e-6);
    QVERIFY(qAbs(point.mPosition.y() - 151.0 / 600) < 1e-6);
    QCOMPARE(point.mButtons, expectedButtons);
    QCOMPARE(point.mPressure, pressure);
    // Tablet samples take mTime from the event's timestamp, while mSeconds below still follows the
    // wall clock.
    QCOMPARE(point.mTime, qint64(123456));
    if (expectedButtons)
        QCOMPARE(point.mPressSeconds, 0.0);
    QVERIFY(qAbs(point.mSeconds - QDateTime::currentMSecsSinceEpoch() / 1000.0) < 1.0);
}

void TestGraphicsOutput::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("toggles");
    QTest::addColumn<int>("escapes");
    // Alt with Return or keypad Enter toggles full screen. Plain Return and other Alt keys do
    // nothing, and Escape only emits escapeEvent.
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << int(Qt::AltModifier) << 1 << 0;
    QTest::newRow("Alt+Enter") << int(Qt::Key_Enter) << int(Qt::AltModifier | Qt::KeypadModifier) << 1 << 0;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 0 << 0;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << 0 << 1;
    QTest::newRow("Alt+A") << int(Qt::Key_A) << int(Qt::AltModifier) << 0 << 0;
}

void TestGraphicsOutput::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, toggles);
    QFETCH(int, escapes);
    QVERIFY(showOutput());
    QSignalSpy toggled(mOutput, &GraphicsOutput::fullscreenToggle);
    QSignalSpy escaped(mOutput, &GraphicsOutput::escapeEvent);
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCoreApplication::sendEvent(mOutput, &event);
    QCOMPARE(toggled.count(), toggles);
    QCOMPARE(escaped.count(), escapes);
}

void TestGraphicsOutput::sendToScreenCentresAtHalfSize()
{
    QScreen *screen = QGuiApplication::screens().first();
    // The expected geometry below is worked out for this one screen size.
    if (screen->geometry() != QRect(0, 0, 1920, 1080))
        QSKIP("Needs the test display's 1920 x 1080 screen");
    QVERIFY(showOutput());
    mOutput->sendToScreen(0);
    // Half of 1920 x 1080 gives the 960 x 540 window.
    QTRY_COMPARE(mOutput->geometry(), QRect(479, 269, 960, 540));
    QCOMPARE(mOutput->screen(), screen);

    // A screen that has gone leaves the window where it is.
    QTest::ignoreMessage(QtWarningMsg, "\"There is no screen 5\"");
    mOutput->sendToScreen(5);
    QCOMPARE(mOutput->geometry(), QRect(479, 269, 960, 540));
}

void TestGraphicsOutput::fullScreenNotice_data()
{
    QTest::addColumn<bool>("declined");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("expectBox");
    QTest::addColumn<bool>("declinedAfter");
    // FullScreenMessage true means the notice was declined. Answering No stores true; answering
    // Yes leaves it false.
    QTest::newRow("first time, keep it") << false << int(QMessageBox::Yes) << true << false;
    QTest::newRow("first time, never again") << false << int(QMessageBox::No) << true << true;
    QTest::newRow("declined before") << true << int(QMessageBox::No) << false << true;
}

// Alt+Return on the output of the main window: full screen, with the notice
// over the main window the first time unless declined; once it is closed the
// output has the keyboard, and the next Alt+Return switches back.
void TestGraphicsOutput::fullScreenNotice()
{
    QFETCH(bool, declined);
    QFETCH(int, answer);
    QFETCH(bool, expectBox);
    QFETCH(bool, declinedAfter);
    QSettings settings;
    TestEnvironment::markStartupDialogSeen(settings);
    settings.setValue("FullScreenMessage", declined);
    QScopedPointer<MainWindow> window(new MainWindow());
    window->show();
    window->outputsOpen();
    auto *output = qobject_cast<GraphicsOutput *>(window->outputWindow());
    QVERIFY(output);
    QVERIFY(QTest::qWaitForWindowExposed(output));
    output->requestActivate();
    // The output needs keyboard focus so the key clicks reach it.
    QTRY_COMPARE(QGuiApplication::focusWindow(), output);

    QString title;
    QString text;
    QWidget *parent = nullptr;
    // The notice is modal and runs its own event loop inside keyClick. A timer polling every 20 ms
    // for the active modal widget records the box's title, text and parent, then clicks the row's
    // answer.
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, [&]() {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            parent = box->parentWidget();
            box->button(QMessageBox::StandardButton(answer))->click();
        }
    });
    answerer.start(20);
    QTest::keyClick(output, Qt::Key_Return, Qt::AltModifier);
    // When the notice was declined before, no box appears and the timer's ticks do nothing.
    answerer.stop();
    // A non-empty title is the only sign that a box was seen.
    QCOMPARE(!title.isEmpty(), expectBox);
    if (expectBox) {
        QCOMPARE(title, QStringLiteral("Full Screen Mode"));
        QVERIFY(text.startsWith("You have now entered full screen mode.\n\nTo exit: press Alt+Enter"));
        QVERIFY(text.endsWith("Press 'No' to never see this message again"));
        QCOMPARE(parent, window.data());
    }
    QCOMPARE(QSettings().value("FullScreenMessage", false).toBool(), declinedAfter);
    QTRY_COMPARE(output->visibility(), QWindow::FullScreen);
    // Once the box closes, focus must return to the output for the next Alt+Return to reach it.
    QTRY_COMPARE(QGuiApplication::focusWindow(), output);

    QTest::keyClick(output, Qt::Key_Return, Qt::AltModifier);
    QTRY_COMPARE(output->visibility(), QWindow::Windowed);
    output->close();
    window->close();
}

void TestGraphicsOutput::backgroundColourIsStoredAtOnce()
{
    QVERIFY(showOutput());
    app()->endRedraw();
    mOutput->setBackgroundColour(QColor(10, 20, 30, 128));
    // The alpha is dropped: 128 is stored as 0.
    QCOMPARE(app()->backgroundColour(), QColor(10, 20, 30, 0));
    QVERIFY(app()->forceRedraw());
    // Written now, while the window lives: it is closed, not deleted, in a run.
    QSettings settings;
    // The colour is in the settings before the window is rendered again or destroyed.
    QCOMPARE(settings.value("GraphicsOutput/BackgroundColour").value<QColor>(), QColor(10, 20, 30, 0));

    mOutput->renderNow();
    QCOMPARE(compositeImage(mOutput).pixel(5, 5), qRgba(10, 20, 30, 0));

    // The next window starts with it.
    app()->setBackgroundColour(Qt::white);
    // Building a window reloads the stored colour, which replaces the white just set.
    GraphicsOutput next;
    QCOMPARE(app()->backgroundColour(), QColor(10, 20, 30, 0));
}

void TestGraphicsOutput::screenshotHoldsTheComposite()
{
    mOutput = new GraphicsOutput();
    // The colour is set before the first frame, so every pixel of the composite carries it.
    mOutput->setBackgroundColour(QColor(200, 100, 50));
    mOutput->resize(700, 500);
    mOutput->show();
    QVERIFY(QTest::qWaitForWindowExposed(mOutput));
    mOutput->renderNow();
    QTemporaryDir folder;
    const QString path = folder.filePath("shot.png");
    QVERIFY(savedImage(mOutput, path));
    const QImage image(path);
    QCOMPARE(image.size(), QSize(700, 500));
    // The screenshot has no alpha channel, so the composite's stored alpha of 0 does not make it
    // transparent.
    QVERIFY(!image.hasAlphaChannel());
    QCOMPARE(image.pixel(0, 0), qRgb(200, 100, 50));
    QCOMPARE(image.pixel(699, 499), qRgb(200, 100, 50));
}

void TestGraphicsOutput::lastFrameSavedIntoOutputFolder_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("closed");
    QTest::newRow("open window") << true << false;
    QTest::newRow("closed window") << true << true;
    QTest::newRow("no folder") << false << false;
}

void TestGraphicsOutput::lastFrameSavedIntoOutputFolder()
{
    QFETCH(bool, folder);
    QFETCH(bool, closed);
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    // The window looks for a relative "output" folder, so the working directory moves into the
    // temporary folder; it is restored before that folder is removed.
    QVERIFY(QDir::setCurrent(work.path()));
    if (folder)
        QVERIFY(QDir().mkdir("output"));
    QVERIFY(showOutput(QSize(640, 480)));
    // The folder is looked for on the thread pool.
    if (folder)
        QTRY_VERIFY_WITH_TIMEOUT(!mOutput->lastFrameFolder().isEmpty(), 20000);
    mOutput->setBackgroundColour(QColor(0, 255, 0));
    mOutput->renderNow();
    if (closed)
        mOutput->close();
    // Deleting the window saves its last frame; the closed row shows that closing first does not
    // lose it.
    delete mOutput;
    mOutput = nullptr;
    QDir::setCurrent(previous);

    // Written on the thread pool.
    QStringList files;
    const QDir output(work.filePath("output"));
    // The listing is assigned inside the retry condition so the last one is kept. Without the
    // folder, no file may appear at all.
    QTRY_VERIFY_WITH_TIMEOUT((files = output.entryList({"*.png"}, QDir::Files)).size() == (folder ? 1 : 0), 20000);
    // Only the PNG may be left in the folder, with no other files beside it.
    QCOMPARE(output.entryList(QDir::Files).size(), folder ? 1 : 0);
    if (folder) {
        // The name is a date and a time whose fields are separated by dots, followed by .png.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.png$")
                    .match(files.first())
                    .hasMatch());
        const QImage image(work.filePath("output/" + files.first()));
        QCOMPARE(image.size(), QSize(640, 480));
        // The centre pixel shows the green set just before the last frame.
        QCOMPARE(image.pixel(320, 240), qRgb(0, 255, 0));
    }
}

namespace {

// Filled by recordPaint through the untyped context pointer handed to setPaintCallback.
struct PaintRecord
{
    int calls = 0;
    QOpenGLContext *context = nullptr;
};

void recordPaint(void *context)
{
    auto *record = static_cast<PaintRecord *>(context);
    ++record->calls;
    // Recording the current context shows which surface the callback drew on.
    record->context = QOpenGLContext::currentContext();
}

} // namespace

void TestGraphicsOutput::paintCallbackRunsAfterThePicture()
{
    QVERIFY(showOutput());
    PaintRecord record;
    mOutput->setPaintCallback(recordPaint, &record);
    mOutput->renderNow();
    QCOMPARE(record.calls, 1);
    QVERIFY(record.context);
    // The callback runs with the output's own context current.
    QCOMPARE(record.context->surface(), mOutput);
    // A null function removes the callback, so the next frame leaves the count at 1.
    mOutput->setPaintCallback(nullptr, &record);
    mOutput->renderNow();
    QCOMPARE(record.calls, 1);
}

QUENWICK_TEST_MAIN(TestGraphicsOutput)
#include "tst_graphicsoutput.moc"
