/*
 * Drives the main window and its texture panel only through Qt's meta-object, the way a plug-in
 * holding just a QObject would reach them. One file-scope Scene is built once in initTestCase: a
 * shown window, its graphics output, and two GIF tiles written to a temporary folder. init resets
 * it before each row and cleanup tidies it after. slotsByName runs SlotCase rows, each of which
 * prepares, invokes a slot by name on the window or the panel, then checks the result.
 * boundByNameOnly cuts each form binding to show nothing else does its work, then restores it and
 * expects the user's action to work; two further tests cover setOutputResolution's sender and the
 * updateOutput signal.
 */
#include "app/app.h"
#include "filebytes.h"
#include "interfaces/interfacelayer.h"
#include "media/gifbytes.h"
#include "media/testtexture.h"
#include "media/testtexturesource.h"
#include "media/texturetiles.h"
#include "panels/brushsettings/mappingwidget.h"
#include "panels/layers/layerwidget.h"
#include "panels/library/texturethumbnail.h"
#include "panels/library/texturewidget.h"
#include "picture/layers/layerbase.h"
#include "picture/render/graphicsoutput.h"
#include "picture/tools/shapecommands/commandtoolcreate.h"
#include "picture/tools/shapes/toolline.h"
#include "picture/tools/shapes/toolmesh.h"
#include "picture/tools/shapes/toolquad.h"
#include "testenvironment.h"
#include "textures/texture.h"
#include "ui/document/picturedocument.h"
#include "ui/document/picturefile.h"
#include "ui/mainwindow.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareaviewport.h"

#include <QAbstractButton>
#include <QAction>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>

#include <functional>

// Lets the pointer be named as a meta-type; initTestCase also registers it at run time, so the
// selectTexture and selectBrush rows can pass it under the type name "InterfaceTexture*".
Q_DECLARE_METATYPE(InterfaceTexture *)

// What a plug-in reaches by name: the main window's slots and signals, and
// the texture panel's slots, each called through the meta-object as a
// plug-in holding only a QObject would call it; and the form's actions and
// the opacity slider, which reach their slots by name and by nothing else.
class TestMainWindowByName : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void slotsByName_data();
    void slotsByName();
    void boundByNameOnly_data();
    void boundByNameOnly();
    // Expects the slot to take the resolution from the QAction that sent it, so a call with no
    // sender, or a sender whose text gives no size, leaves the output as it was.
    void setOutputResolutionFollowsItsSender();
    // Counts updateOutput emissions for input samples with and without button one held.
    void updateOutputWhileButtonOneIsDown();
};

namespace {

// Shorthand for the application singleton, which holds the undo stack, the current layer, the
// brush textures and the global timer that the rows read.
App *app()
{
    return App::instance();
}

// LayerBase::tools fills an out-parameter, so a fresh list is passed and returned; an empty result
// means the layer holds no shape.
QList<QSharedPointer<Tool>> toolsOf(const LayerBase &layer)
{
    QList<QSharedPointer<Tool>> list;
    layer.tools(list);
    return list;
}

// What a row finds when it runs: the window, the current layer, a texture
// source, the texture panel and its two tiles (a GIF each).
struct Scene
{
    // Created and shown in initTestCase and deleted in cleanupTestCase, so every row of every test
    // shares the same window.
    MainWindow *window = nullptr;
    // Replaced by a new layer in init, so each row starts with no shapes.
    QSharedPointer<LayerBase> layer;
    // A new source wrapping a TestTexture is made in init and deleted in cleanup; rows pass this
    // pointer to selectTexture and selectBrush.
    TestTextureSource *source = nullptr;
    TextureWidget *panel = nullptr;
    // The tile for first.gif (16x8), picked again by init before each row.
    TextureThumbnail *picked = nullptr;
    // The tile for second.gif (8x16); only the remove row selects it.
    TextureThumbnail *other = nullptr;
    // The name Save Image suggested, and the layers of the picture file saved.
    QString suggestion;
    // Set by the loadPainting row before it adds one more layer, so a finished load must bring the
    // count back down to this number.
    int savedLayers = 0;
    // The shape's geometry before a row's call.
    quint64 geometryVersion = 0;

    // Finds the form's action by object name; the checks dereference the result directly, so a
    // renamed action crashes the row rather than failing it.
    QAction *action(const char *name) const { return window->findChild<QAction *>(QLatin1String(name)); }
    // The first WorkArea child's viewport, where the rotation and the preview paint callback are
    // read.
    WorkAreaViewport *view() const { return window->findChild<WorkArea *>()->viewport(); }
    LayerWidget *layers() const { return window->findChild<LayerWidget *>(); }
    // Clicks the layer panel's add button as a user would, so the panel's layer count grows by
    // one.
    void addLayer() const { layers()->findChild<QAbstractButton *>(QStringLiteral("mButtonAdd"))->click(); }
    // A shape of the command's kind drawn on the layer and being edited.
    template<typename Command, typename... Args>
    QSharedPointer<Tool> startShape(Args... args) const
    {
        // The command gets the row's layer, the window's main brush and any extra arguments, such
        // as the line kind and width for CommandToolLineStart.
        auto *command = new Command(layer, window->mainBrush(), args...);
        // The shape is taken before the push, because the rows need it after the undo stack owns
        // the command.
        const QSharedPointer<Tool> shape = command->shape();
        // Pushing runs the command's redo, which puts the shape on the layer as its current tool.
        app()->undoStack()->push(command);
        // Marks the window as editing, which the Done, Cancel and mapping rows depend on.
        window->setEditing(true);
        return shape;
    }
};

// One row: what is set up, the call by name, and what must hold afterwards.
struct SlotCase
{
    // May be empty; slotsByName then goes straight to the call.
    std::function<void(Scene &)> prepare;
    // Returns false when the meta-object finds no slot with that name and signature, so a renamed
    // slot or changed argument type fails the row at QVERIFY.
    std::function<bool(QObject *target)> call;
    // Which object the plug-in reaches: the window or its texture panel.
    bool onPanel = false;
    // Runs after the call and may wait with QTRY macros for work done on a timer or the thread
    // pool.
    std::function<void(Scene &)> check;
};

// A form's object whose signal reaches a slot of the window by name: what
// the slot changes is reset, the user's action made, and the change looked for.
struct BoundCase
{
    // Object name of the form's action or widget, looked up among the window's children.
    const char *object = nullptr;
    // Written with SIGNAL() and SLOT() so disconnect and connect match on the normalized signature
    // strings.
    const char *signal = nullptr;
    const char *slot = nullptr;
    std::function<void(Scene &)> reset;
    // The user's action, such as triggering the action or moving the slider.
    std::function<void(Scene &)> act;
    // True only when the slot's work shows; it is read once with the binding cut and once with it
    // restored.
    std::function<bool(Scene &)> changed;
};

} // namespace

// Both case structs are declared as meta-types so QTest can hold them in a data column and hand
// them back through QFETCH.
Q_DECLARE_METATYPE(SlotCase)
Q_DECLARE_METATYPE(BoundCase)

namespace {

// File-scope, so lambdas that capture nothing, such as the image file question, can still reach
// the rows' state.
Scene scene;
// Holds the GIFs, the saved screenshot and the picture file; the folder and its contents are
// removed when it is destroyed at the end of the run.
QTemporaryDir media;

bool invoke(QObject *target, const char *slot)
{
    // A direct connection runs the slot in this thread before invokeMethod returns, so checks see
    // its effects at once, except for work it hands to timers or the thread pool.
    return QMetaObject::invokeMethod(target, slot, Qt::DirectConnection);
}

template<typename Argument>
bool invoke(QObject *target, const char *slot, const char *type, Argument argument)
{
    // QArgument pairs the value with the type name that the meta-object matches against the slot's
    // signature, for example "int" for sendOutputToScreen(int); a wrong name makes invokeMethod
    // return false.
    return QMetaObject::invokeMethod(target, slot, Qt::DirectConnection, QArgument<Argument>(type, argument));
}

SlotCase toolCase(const char *slot, ToolType type, const char *action)
{
    // Nothing to prepare: the check expects the window's tool type set and the matching menu
    // action checked.
    return {nullptr, [slot](QObject *target) { return invoke(target, slot); }, false,
            [type, action](Scene &s) {
                QCOMPARE(s.window->toolType(), type);
                // The menus show the tool although no action was triggered.
                QVERIFY(s.action(action)->isChecked());
            }};
}

SlotCase meshCase(const char *slot, int columns, int rows, const char *text)
{
    return {[](Scene &s) {
                // Together, the four mesh rows show that the prepared mesh has 3 columns and 3
                // rows. Divide X then gives 5x3 (3 becomes 2*3-1), and multiply X gives 2x3.
                const auto mesh = s.startShape<CommandToolMeshStart>().staticCast<ToolMesh>();
                mesh->subdivideX(ToolMesh::Linear);
                mesh->subdivideY(ToolMesh::Linear);
            },
            [slot](QObject *target) { return invoke(target, slot); }, false,
            [columns, rows, text](Scene &s) {
                // dynamicCast yields null if the current tool is no longer a mesh, so QVERIFY
                // fails instead of the check reading a wrong type.
                const auto mesh = s.layer->currentTool().dynamicCast<ToolMesh>();
                QVERIFY(mesh);
                QCOMPARE(mesh->columns(), columns);
                QCOMPARE(mesh->rows(), rows);
                // The undo text names the last command pushed, so the slot must act through the
                // undo stack and not on the mesh directly.
                QCOMPARE(app()->undoStack()->undoText(), QString::fromLatin1(text));
            }};
}

// A call whose effect is nothing at all: the brush, the picture and the undo
// stack stay as they were.
SlotCase inertCase(const std::function<bool(QObject *)> &call)
{
    // Alpha 40 is set distinctively so that any slot touching the main brush colour shows up in
    // the check.
    return {[](Scene &s) { s.window->mainBrush().setColor1(QColor(10, 20, 30, 40)); }, call, false,
            [](Scene &s) {
                QCOMPARE(s.window->brush().colour1(), QColor(10, 20, 30, 40));
                // init cleared the stack, so any command the call pushed makes this count
                // non-zero.
                QCOMPARE(app()->undoStack()->count(), 0);
                QVERIFY(toolsOf(*s.layer).isEmpty());
            }};
}

// The global time moves by the step each tick (0: the wall clock), and the
// ticks run again at the main timer's own interval.
SlotCase timeStepCase(const char *slot, qint64 step)
{
    return {[](Scene &) {
                // Step 7 matches no row's expected value, and the timer is stopped, so the slot
                // must both set the step and restart the timer.
                app()->setGlobalTimeStep(7);
                app()->stopGlobalTimer();
            },
            [slot](QObject *target) { return invoke(target, slot); }, false,
            [step](Scene &) {
                // The expected step is the tick length in milliseconds: 25 FPS gives 1000/25 = 40,
                // 5 FPS gives 200, and real time gives 0.
                QCOMPARE(app()->globalTimeStep(), step);
                QVERIFY(app()->mainTimer()->isActive());
                QCOMPARE(app()->mainTimer()->interval(), app()->mainTimerDelay());
            }};
}

// Half the first screen's size, centred on it.
QRect screenZeroGeometry()
{
    // The first entry of screens() is the primary screen.
    const QRect screen = QGuiApplication::screens().first()->geometry();
    const QPoint centre = screen.center();
    // For a 1920x1080 screen at the origin, the centre is (959, 539) and the quarters are 480 and
    // 270, which gives QRect(479, 269, 960, 540).
    return QRect(centre.x() - screen.width() / 4, centre.y() - screen.height() / 4, screen.width() / 2,
                 screen.height() / 2);
}

SlotCase screenZeroCase(const std::function<bool(QObject *)> &call)
{
    // A small geometry far from the target, so only a real move to screen zero passes the check,
    // which waits because the window system applies geometry later.
    return {[](Scene &s) { s.window->graphicsOutput()->setGeometry(1, 2, 30, 40); }, call, false,
            [](Scene &s) { QTRY_COMPARE(s.window->graphicsOutput()->geometry(), screenZeroGeometry()); }};
}

SlotCase rotationCase(const char *slot, int degrees)
{
    // The starting rotation is 180 when 90 is expected and 90 otherwise, so the view always has to
    // change.
    return {[degrees](Scene &s) { s.window->findChild<WorkArea *>()->setRotation(degrees == 90 ? 180 : 90); },
            [slot](QObject *target) { return invoke(target, slot); }, false,
            [degrees](Scene &s) { QCOMPARE(s.view()->rotation(), double(degrees)); }};
}

// A brush setting from the mapping panel: the setting in the brush, and the
// quad being edited redrawn with it, or left as it was.
SlotCase mappingCase(const std::function<bool(QObject *)> &call, const std::function<void(const Brush &)> &setting,
                     bool redrawn)
{
    // Draws a quad and records its geometry version before the call.
    return {[](Scene &s) { s.geometryVersion = s.startShape<CommandToolQuadDraw>()->geometryVersion(); }, call, false,
            [setting, redrawn](Scene &s) {
                setting(s.window->brush());
                // The version moves only when the shape is rebuilt, so each row states whether its
                // setting must redraw the quad: the speed row expects no change, the others expect
                // one.
                QCOMPARE(s.layer->currentTool().staticCast<Tool>()->geometryVersion() != s.geometryVersion, redrawn);
            }};
}

BoundCase timeStepBinding(const char *action, const char *slot, qint64 step)
{
    // Resets the step to 7, triggers the action, and counts it changed only when the step equals
    // the expected tick length.
    return {action,
            SIGNAL(triggered()),
            slot,
            [](Scene &) { app()->setGlobalTimeStep(7); },
            [action](Scene &s) { s.action(action)->trigger(); },
            [step](Scene &) { return app()->globalTimeStep() == step; }};
}

BoundCase rotationBinding(const char *action, const char *slot, int degrees)
{
    // Starts from a rotation other than the expected one, using the same choice as rotationCase,
    // then triggers the action.
    return {action,
            SIGNAL(triggered()),
            slot,
            [degrees](Scene &s) { s.window->findChild<WorkArea *>()->setRotation(degrees == 90 ? 180 : 90); },
            [action](Scene &s) { s.action(action)->trigger(); },
            [degrees](Scene &s) { return s.view()->rotation() == degrees; }};
}

// The picked tile's texture after a panel button, loaded by the pick.
QSharedPointer<Texture> pickedTexture()
{
    // init picks this tile and verifies the result is non-null, so rows can dereference it.
    return scene.picked->loadedTexture();
}

QRgb shownColour(const Texture &texture)
{
    // Wraps the texture's buffer in a QImage of its size, stride and format and reads the top-left
    // pixel; the frames are solid, so one pixel stands for the whole frame.
    const QSize size = texture.imageSize();
    return QImage(texture.imageData(), size.width(), size.height(), texture.bytesPerLine(), texture.imageFormat())
        .pixel(0, 0);
}

// The picked GIF (red, then blue, a tenth of a second each) shows blue and is
// paused there: only a rewind brings the red back.
void pauseOnBlue(Scene &)
{
    const QSharedPointer<Texture> texture = pickedTexture();
    // Holds a use on the texture while polling; showsRedAgain returns it with addUse(-1).
    texture->addUse(1);
    // The comma expression updates the texture and then compares the colour; QTRY retries for up
    // to ten seconds until the blue second frame shows.
    QTRY_VERIFY_WITH_TIMEOUT((texture->update(0, false), shownColour(*texture) == qRgb(0, 0, 255)), 10000);
    // Once paused, a further update must keep blue, which shows that only the rewind under test
    // can bring red back.
    texture->pause();
    texture->update(0, false);
    QCOMPARE(shownColour(*texture), qRgb(0, 0, 255));
}

void showsRedAgain(Scene &)
{
    const QSharedPointer<Texture> texture = pickedTexture();
    // One update after the rewind must already show the red first frame.
    texture->update(0, false);
    QCOMPARE(shownColour(*texture), qRgb(255, 0, 0));
    texture->addUse(-1);
}

} // namespace

void TestMainWindowByName::initTestCase()
{
    // Run-time registration, which the by-name calls need in order to match the
    // "InterfaceTexture*" argument.
    qRegisterMetaType<InterfaceTexture *>();
    QVERIFY(media.isValid());
    QSettings settings;
    // The settings are written before the window is built so that no first-run dialog or modal box
    // blocks the run.
    TestEnvironment::markStartupDialogSeen(settings);
    // The full-screen notice is a modal box: not here.
    settings.setValue("FullScreenMessage", true);
    settings.setValue("FirstRun", false);
    scene.window = new MainWindow;
    scene.window->show();
    // Opens the graphics output that the screen, full-screen, resolution and saveImage rows act
    // on.
    scene.window->outputsOpen();
    QVERIFY(scene.window->graphicsOutput());

    // Red then blue, each with a GIF delay of 10 hundredths, so a tenth of a second per frame.
    const QVector<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 0, 255)};
    const QString first = media.filePath("first.gif");
    const QString second = media.filePath("second.gif");
    // The two files differ in size only, so they load as separate textures with the same colours.
    QVERIFY(writeFileBytes(first, gifBytes(solidFramesGif(QSize(16, 8), colours, {10, 10}))));
    QVERIFY(writeFileBytes(second, gifBytes(solidFramesGif(QSize(8, 16), colours, {10, 10}))));
    scene.panel = scene.window->findChild<TextureWidget *>();
    QVERIFY(scene.panel);
    // addTexture returns the new tile; qobject_cast gives null if it is not a TextureThumbnail,
    // which the check below catches.
    scene.picked = qobject_cast<TextureThumbnail *>(app()->addTexture(first));
    scene.other = qobject_cast<TextureThumbnail *>(app()->addTexture(second));
    QVERIFY(scene.picked && scene.other);
}

void TestMainWindowByName::init()
{
    // Rows compare undo counts and texts, so each starts with an empty stack.
    app()->undoStack()->clear();
    scene.layer = QSharedPointer<LayerBase>::create();
    app()->setCurrentLayer(scene.layer);
    // A null shape clears any selection a previous row, such as the duplicate row, left behind.
    app()->setSelectedShape(QSharedPointer<InterfaceTool>());
    scene.window->setEditing(false);
    // The row's source owns a fresh TestTexture through a shared pointer, and the brush-texture
    // checks compare against it.
    scene.source = new TestTextureSource(QSharedPointer<Texture>(new TestTexture));
    // Each row starts with the first tile picked, its texture playing at volume 1.
    pick(*scene.panel, scene.picked);
    QVERIFY(pickedTexture());
    pickedTexture()->play();
    // Volume 1 is a starting value that neither volume row expects, so a slot that leaves it alone
    // fails.
    pickedTexture()->setVolume(1.0);
}

void TestMainWindowByName::cleanup()
{
    // Both brush slots are emptied before the source they may hold is deleted below.
    scene.window->selectBrush(nullptr);
    scene.window->selectTexture(nullptr);
    app()->undoStack()->clear();
    delete scene.source;
    scene.source = nullptr;
}

void TestMainWindowByName::cleanupTestCase()
{
    // The window goes first; the layer is let go only after it.
    scene.window->close();
    delete scene.window;
    scene.window = nullptr;
    // The layer and its shapes go while the application still stands.
    app()->setCurrentLayer(QSharedPointer<InterfaceLayer>());
    app()->setSelectedShape(QSharedPointer<InterfaceTool>());
    scene.layer.reset();
}

void TestMainWindowByName::slotsByName_data()
{
    // Each row is a whole SlotCase: prepare, the call by name, the target and the check.
    QTest::addColumn<SlotCase>("slotCase");

    // Tool rows: no set-up, only the tool type and the checked menu action are compared.
    QTest::newRow("on_actionQuad_triggered") << toolCase("on_actionQuad_triggered", ToolType::Quad, "actionQuad");
    QTest::newRow("on_actionBezier_triggered")
        << toolCase("on_actionBezier_triggered", ToolType::Bezier, "actionBezier");
    QTest::newRow("on_actionEdit_triggered") << toolCase("on_actionEdit_triggered", ToolType::Edit, "actionEdit");
    QTest::newRow("on_actionBrush_triggered") << toolCase("on_actionBrush_triggered", ToolType::Brush, "actionBrush");

    // Mesh rows start from a 3x3 linear mesh: divide grows one axis to 5, and multiply shrinks it
    // to 2.
    QTest::newRow("on_actionMeshDivideX_triggered")
        << meshCase("on_actionMeshDivideX_triggered", 5, 3, "Mesh Subdivide X");
    QTest::newRow("on_actionMeshDivideY_triggered")
        << meshCase("on_actionMeshDivideY_triggered", 3, 5, "Mesh Subdivide Y");
    QTest::newRow("on_actionMeshMultiplyX_triggered")
        << meshCase("on_actionMeshMultiplyX_triggered", 2, 3, "Mesh UnSubDivide X");
    QTest::newRow("on_actionMeshMultiplyY_triggered")
        << meshCase("on_actionMeshMultiplyY_triggered", 3, 2, "Mesh UnSubDivide Y");

    // Finishing the quad pushes "Tool End", ends editing, and leaves one finished shape on the
    // layer.
    QTest::newRow("on_actionToolDone_triggered")
        << SlotCase{[](Scene &s) { s.startShape<CommandToolQuadDraw>(); },
                    [](QObject *target) { return invoke(target, "on_actionToolDone_triggered"); }, false,
                    [](Scene &s) {
                        QCOMPARE(app()->undoStack()->undoText(), QStringLiteral("Tool End"));
                        QVERIFY(!s.window->editing());
                        QCOMPARE(toolsOf(*s.layer).size(), 1);
                        QVERIFY(toolsOf(*s.layer).first()->isFinished());
                    }};
    // Cancelling ends editing and takes the unfinished quad off the layer.
    QTest::newRow("on_actionToolCancel_triggered")
        << SlotCase{[](Scene &s) { s.startShape<CommandToolQuadDraw>(); },
                    [](QObject *target) { return invoke(target, "on_actionToolCancel_triggered"); }, false,
                    [](Scene &s) {
                        QVERIFY(!s.window->editing());
                        QVERIFY(toolsOf(*s.layer).isEmpty());
                    }};
    // escapeEvent ends the edit before the quad is selected, and the duplicate must add a second
    // shape to the layer.
    QTest::newRow("on_actionDuplicate_triggered")
        << SlotCase{[](Scene &s) {
                        const QSharedPointer<Tool> shape = s.startShape<CommandToolQuadDraw>();
                        s.window->escapeEvent();
                        app()->setSelectedShape(shape);
                    },
                    [](QObject *target) { return invoke(target, "on_actionDuplicate_triggered"); }, false,
                    [](Scene &s) { QCOMPARE(toolsOf(*s.layer).size(), 2); }};

    // The texture slot sets brush texture 1, enables its clear action, and clears the panel's
    // current tile.
    QTest::newRow("selectTexture") << SlotCase{nullptr,
                                               [](QObject *target) {
                                                   // The call uses the global scene, because the call
                                                   // lambda receives only the target.
                                                   return invoke<InterfaceTexture *>(target, "selectTexture",
                                                                                     "InterfaceTexture*", scene.source);
                                               },
                                               false,
                                               [](Scene &s) {
                                                   QCOMPARE(app()->brushTexture1(), s.source->texture());
                                                   QVERIFY(s.action("actionClearTexture")->isEnabled());
                                                   // The panel heard that another source was picked.
                                                   QCOMPARE(s.panel->currentTile(), nullptr);
                                               }};
    // The brush slot sets brush texture 0 and enables the clear-brush action.
    QTest::newRow("selectBrush") << SlotCase{nullptr,
                                             [](QObject *target) {
                                                 return invoke<InterfaceTexture *>(target, "selectBrush",
                                                                                   "InterfaceTexture*", scene.source);
                                             },
                                             false,
                                             [](Scene &s) {
                                                 QCOMPARE(app()->brushTexture0(), s.source->texture());
                                                 QVERIFY(s.action("actionClearBrush")->isEnabled());
                                             }};
    // Clearing needs something to clear, so the source is selected first; afterwards texture 1 is
    // null and the clear action is disabled.
    QTest::newRow("on_actionClearTexture_triggered")
        << SlotCase{[](Scene &s) { s.window->selectTexture(s.source); },
                    [](QObject *target) { return invoke(target, "on_actionClearTexture_triggered"); }, false,
                    [](Scene &s) {
                        QVERIFY(app()->brushTexture1().isNull());
                        QVERIFY(!s.action("actionClearTexture")->isEnabled());
                    }};
    QTest::newRow("on_actionClearBrush_triggered")
        << SlotCase{[](Scene &s) { s.window->selectBrush(s.source); },
                    [](QObject *target) { return invoke(target, "on_actionClearBrush_triggered"); }, false,
                    [](Scene &s) {
                        QVERIFY(app()->brushTexture0().isNull());
                        QVERIFY(!s.action("actionClearBrush")->isEnabled());
                    }};

    // The state is polled because the window system applies it later; the check then leaves full
    // screen so later rows see a normal window.
    QTest::newRow("makeOutputFullScreen")
        << SlotCase{nullptr, [](QObject *target) { return invoke(target, "makeOutputFullScreen"); }, false,
                    [](Scene &s) {
                        GraphicsOutput *output = s.window->graphicsOutput();
                        QTRY_VERIFY(output->windowStates().testFlag(Qt::WindowFullScreen));
                        output->fullScreen(false);
                    }};
    QTest::newRow("sendOutputToScreen") << screenZeroCase(
        [](QObject *target) { return invoke<int>(target, "sendOutputToScreen", "int", 0); });
    QTest::newRow("on_actionSendOutputToScreen0_triggered")
        << screenZeroCase([](QObject *target) { return invoke(target, "on_actionSendOutputToScreen0_triggered"); });
    // Screen 0's action starts disabled, so the slot must enable it; screen 1's action must follow
    // whether a second screen exists.
    QTest::newRow("screenCountChanged") << SlotCase{
        [](Scene &s) { s.action("actionSendOutputToScreen0")->setEnabled(false); },
        [](QObject *target) { return invoke<int>(target, "screenCountChanged", "int", 1); }, false,
        [](Scene &s) {
            const int screens = QGuiApplication::screens().size();
            QVERIFY(s.action("actionSendOutputToScreen0")->isEnabled());
            QCOMPARE(s.action("actionSendOutputToScreen1")->isEnabled(), screens > 1);
        }};
    QTest::newRow("on_action25_FPS_triggered") << timeStepCase("on_action25_FPS_triggered", 40);
    QTest::newRow("on_action5_FPS_triggered") << timeStepCase("on_action5_FPS_triggered", 200);
    QTest::newRow("on_actionReal_Time_triggered") << timeStepCase("on_actionReal_Time_triggered", 0);
    QTest::newRow("on_actionRotate_90_degrees_triggered") << rotationCase("on_actionRotate_90_degrees_triggered", 90);
    QTest::newRow("on_actionRotate_180_degrees_triggered")
        << rotationCase("on_actionRotate_180_degrees_triggered", 180);
    QTest::newRow("on_actionRotate_270_degrees_triggered")
        << rotationCase("on_actionRotate_270_degrees_triggered", 270);
    QTest::newRow("on_actionNo_Rotation_triggered") << rotationCase("on_actionNo_Rotation_triggered", 0);
    // Slider value 128 replaces only the alpha; the colour's other channels stay 10, 20, 30.
    QTest::newRow("on_mOpacity_valueChanged")
        << SlotCase{[](Scene &s) { s.window->mainBrush().setColor1(QColor(10, 20, 30, 40)); },
                    [](QObject *target) { return invoke<int>(target, "on_mOpacity_valueChanged", "int", 128); }, false,
                    [](Scene &s) { QCOMPARE(s.window->brush().colour1(), QColor(10, 20, 30, 128)); }};
    // A line started with width 6 must have width 12.5 after the slot.
    QTest::newRow("lineWidthChanged") << SlotCase{
        [](Scene &s) { s.startShape<CommandToolLineStart>(ToolLine::Segments, 6.0); },
        [](QObject *target) { return invoke<double>(target, "lineWidthChanged", "double", 12.5); }, false,
        [](Scene &s) { QCOMPARE(s.layer->currentTool().staticCast<ToolLine>()->lineWidth(), 12.5); }};

    // The brush starts at GL_CLAMP while the panel's wrap index is 0, so the slot must carry the
    // panel's choice into the brush as GL_REPEAT.
    QTest::newRow("onMappingUpdated") << mappingCase(
        [](QObject *target) {
            // The panel's wrap choice (Repeat) comes into the brush.
            scene.window->mainBrush().setWrapX(GL_CLAMP);
            return invoke(target, "onMappingUpdated");
        },
        [](const Brush &brush) {
            QCOMPARE(scene.window->findChild<MappingWidget *>()->wrapX(), 0);
            QCOMPARE(brush.wrapX(), GLenum(GL_REPEAT));
        },
        true);
    // Speed changes go into the brush without rebuilding the quad, so its geometry version must
    // stay the same.
    QTest::newRow("cycleSpeedUpdate") << mappingCase(
        [](QObject *target) { return invoke<double>(target, "cycleSpeedUpdate", "double", 2.5); },
        [](const Brush &brush) { QCOMPARE(brush.speedX(), 2.5); }, false);
    QTest::newRow("cyclePeriodUpdate") << mappingCase(
        [](QObject *target) { return invoke<double>(target, "cyclePeriodUpdate", "double", 3.5); },
        [](const Brush &brush) { QCOMPARE(brush.periodX(), 3.5); }, true);
    QTest::newRow("mapModeUpdate") << mappingCase(
        [](QObject *target) { return invoke<TexMapMode>(target, "mapModeUpdate", "TexMapMode", TexMapMode::Fill); },
        [](const Brush &brush) { QCOMPARE(brush.texMapMode1(), TexMapMode::Fill); }, true);
    // No brush setting is checked; the quad only has to be rebuilt.
    QTest::newRow("redrawCurrentTool") << mappingCase(
        [](QObject *target) { return invoke(target, "redrawCurrentTool"); }, [](const Brush &) {}, true);
    // Turning preview on installs a paint callback on the viewport; the check turns it off again
    // for later rows.
    QTest::newRow("previewUpdate on") << SlotCase{
        nullptr, [](QObject *target) { return invoke<bool>(target, "previewUpdate", "bool", true); }, false,
        [](Scene &s) {
            QVERIFY(s.view()->hasPaintCallback());
            s.window->previewUpdate(false);
        }};
    // Preview is turned on first, so turning it off must remove a callback that exists.
    QTest::newRow("previewUpdate off") << SlotCase{
        [](Scene &s) { s.window->previewUpdate(true); },
        [](QObject *target) { return invoke<bool>(target, "previewUpdate", "bool", false); }, false,
        [](Scene &s) { QVERIFY(!s.view()->hasPaintCallback()); }};

    QTest::newRow("saveImage") << SlotCase{
        [](Scene &s) {
            // The save folder is set to the temporary folder, and the file question is replaced by
            // a lambda that records the suggested name and answers with by-name.png.
            QSettings().setValue("ImageSaveDir", media.path());
            s.window->outputControl()->setImageFileQuestion([](const QString &suggestion) {
                scene.suggestion = suggestion;
                return media.filePath("by-name.png");
            });
        },
        [](QObject *target) { return invoke(target, "saveImage"); }, false,
        [](Scene &s) {
            // The dated name in the folder of the last screenshot, asked once
            // the thread pool has looked at the folder.
            QTRY_VERIFY_WITH_TIMEOUT(!s.suggestion.isEmpty(), 20000);
            const QFileInfo suggested(s.suggestion);
            // The suggestion must sit in the folder stored under ImageSaveDir.
            QCOMPARE(suggested.absolutePath(), QFileInfo(media.path()).absoluteFilePath());
            // The file name must be a fixed prefix followed by the date and time in two- and
            // four-digit fields, ending in .png.
            QVERIFY2(QRegularExpression("^Quenwick\\.\\d{4}-\\d\\d-\\d\\d\\.\\d\\d-\\d\\d-\\d\\d\\.png$")
                         .match(suggested.fileName())
                         .hasMatch(),
                     qPrintable(suggested.fileName()));
            // The next tick writes the output's frame.
            QTRY_VERIFY_WITH_TIMEOUT(!QImage(media.filePath("by-name.png")).isNull(), 20000);
            // After saving, the stored folder follows the folder of the chosen file.
            QCOMPARE(QSettings().value("ImageSaveDir").toString(),
                     QFileInfo(media.filePath("by-name.png")).absolutePath());
        }};
    QTest::newRow("loadPainting") << SlotCase{
        [](Scene &s) {
            // Starts a new picture with one added layer, saves it, then adds one more layer, so
            // only a real load brings the count back to savedLayers.
            s.window->newImage();
            s.addLayer();
            s.savedLayers = s.layers()->layerIds().size();
            QVERIFY(PictureFile::save(media.filePath("by-name.qnk"), {s.layers()}));
            s.addLayer();
        },
        [](QObject *target) {
            // Q_RETURN_ARG receives the slot's bool, so the row passes only if the slot was found
            // and reported success.
            bool loaded = false;
            return QMetaObject::invokeMethod(target, "loadPainting", Qt::DirectConnection, Q_RETURN_ARG(bool, loaded),
                                             Q_ARG(QString, media.filePath("by-name.qnk")))
                && loaded;
        },
        false,
        [](Scene &s) {
            // The file is read on the thread pool.
            QTRY_COMPARE_WITH_TIMEOUT(s.layers()->layerIds().size(), s.savedLayers, 30000);
            // Loading by name must leave nothing to undo.
            QCOMPARE(app()->undoStack()->count(), 0);
            // A picture loaded by name is not the file Save writes.
            QVERIFY(s.window->picture()->path().isEmpty());
        }};

    // An OSC-style address with one value; the brush colour and the picture must not change.
    QTest::newRow("oscColourL") << inertCase([](QObject *target) {
        return QMetaObject::invokeMethod(target, "oscColourL", Qt::DirectConnection,
                                         Q_ARG(QString, QStringLiteral("/colour/l")),
                                         Q_ARG(QVariantList, QVariantList{0.5}));
    });
    // Resizing screen 0 must touch neither the brush nor the picture.
    QTest::newRow("screenResized") << inertCase(
        [](QObject *target) { return invoke<int>(target, "screenResized", "int", 0); });
    // Paints into a green 4x4 image; the preview must leave the pixel green.
    QTest::newRow("previewRender") << inertCase([](QObject *target) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QPainter painter(&image);
        const bool called = QMetaObject::invokeMethod(target, "previewRender", Qt::DirectConnection,
                                                      QArgument<QPainter &>("QPainter&", painter));
        // The painter is ended before the pixel is read, so any pending painting has been done.
        painter.end();
        return called && image.pixel(1, 1) == qRgb(0, 255, 0);
    });

    // Panel rows set onPanel, so the call goes to the texture panel; pausing must pause the picked
    // texture.
    QTest::newRow("on_mButtonPause_clicked")
        << SlotCase{nullptr, [](QObject *target) { return invoke(target, "on_mButtonPause_clicked"); }, true,
                    [](Scene &) { QVERIFY(pickedTexture()->isPaused()); }};
    // The texture is paused first, so the play slot has to resume it.
    QTest::newRow("on_mButtonPlay_clicked")
        << SlotCase{[](Scene &) { pickedTexture()->pause(); },
                    [](QObject *target) { return invoke(target, "on_mButtonPlay_clicked"); }, true,
                    [](Scene &) { QVERIFY(!pickedTexture()->isPaused()); }};
    // The other tile is never picked, and pausing all must not load a texture for it.
    QTest::newRow("on_mButtonPauseAll_clicked")
        << SlotCase{nullptr, [](QObject *target) { return invoke(target, "on_mButtonPauseAll_clicked"); }, true,
                    [](Scene &s) {
                        QVERIFY(pickedTexture()->isPaused());
                        // Nothing is loaded for it.
                        QVERIFY(!s.other->hasTexture());
                    }};
    QTest::newRow("on_mButtonPlayAll_clicked")
        << SlotCase{[](Scene &) { pickedTexture()->pause(); },
                    [](QObject *target) { return invoke(target, "on_mButtonPlayAll_clicked"); }, true,
                    [](Scene &) { QVERIFY(!pickedTexture()->isPaused()); }};
    // Both rewind rows share set-up and check: the texture is paused on blue and must show red
    // after the call.
    QTest::newRow("on_mButtonRewind_clicked") << SlotCase{
        pauseOnBlue, [](QObject *target) { return invoke(target, "on_mButtonRewind_clicked"); }, true, showsRedAgain};
    QTest::newRow("on_mButtonRewindAll_clicked")
        << SlotCase{pauseOnBlue, [](QObject *target) { return invoke(target, "on_mButtonRewindAll_clicked"); }, true,
                    showsRedAgain};
    // Slider value 250 gives volume 0.25, and 600 gives 0.6, which is the slider value divided by
    // 1000.
    QTest::newRow("on_mVolume_valueChanged")
        << SlotCase{nullptr, [](QObject *target) { return invoke<int>(target, "on_mVolume_valueChanged", "int", 250); },
                    true, [](Scene &) { QCOMPARE(pickedTexture()->volume(), 0.25); }};
    QTest::newRow("on_mVolume_sliderMoved")
        << SlotCase{nullptr, [](QObject *target) { return invoke<int>(target, "on_mVolume_sliderMoved", "int", 600); },
                    true, [](Scene &) { QCOMPARE(pickedTexture()->volume(), 0.6); }};
    // Clearing drops the panel's tile and brush texture 1 and disables the volume slider.
    QTest::newRow("on_mButtonClear_clicked")
        << SlotCase{nullptr, [](QObject *target) { return invoke(target, "on_mButtonClear_clicked"); }, true,
                    [](Scene &s) {
                        QCOMPARE(s.panel->currentTile(), nullptr);
                        QVERIFY(app()->brushTexture1().isNull());
                        QVERIFY(!s.panel->findChild<QSlider *>("mVolume")->isEnabled());
                    }};
    // With nothing picked, converting must leave both tiles in the panel.
    QTest::newRow("on_mButtonConvert_clicked without a pick")
        << SlotCase{[](Scene &s) { s.panel->clearSelected(); },
                    [](QObject *target) { return invoke(target, "on_mButtonConvert_clicked"); }, true,
                    [](Scene &s) { QCOMPARE(s.panel->tiles().size(), 2); }};
    // The last row, because it removes the second tile for everything that runs after it;
    // afterwards only the picked tile remains and the library is marked changed.
    QTest::newRow("on_mButtonRemove_clicked")
        << SlotCase{[](Scene &s) { s.panel->thumbSelected(s.other); },
                    [](QObject *target) { return invoke(target, "on_mButtonRemove_clicked"); }, true,
                    [](Scene &s) {
                        QCOMPARE(s.panel->tiles(), QList<TextureThumbnail *>{s.picked});
                        QCOMPARE(s.panel->currentTile(), nullptr);
                        QVERIFY(s.panel->libraryChanged());
                    }};
}

void TestMainWindowByName::slotsByName()
{
    QFETCH(SlotCase, slotCase);
    // prepare runs before the target is chosen; some prepare steps call the window directly.
    if (slotCase.prepare)
        slotCase.prepare(scene);
    // The cast gives both arms of the conditional the same type.
    QObject *target = slotCase.onPanel ? static_cast<QObject *>(scene.panel) : scene.window;
    // A false result means the slot was not found by that name or signature, or, for loadPainting,
    // that it returned false.
    QVERIFY(slotCase.call(target));
    slotCase.check(scene);
}

void TestMainWindowByName::boundByNameOnly_data()
{
    // A binding row carries the sender's name, the signal and slot signatures, and the reset, act
    // and changed steps.
    QTest::addColumn<BoundCase>("bound");
    // The wall clock and no rotation last: the rows after these find them.
    QTest::newRow("action25_FPS") << timeStepBinding("action25_FPS", SLOT(on_action25_FPS_triggered()), 40);
    QTest::newRow("action5_FPS") << timeStepBinding("action5_FPS", SLOT(on_action5_FPS_triggered()), 200);
    QTest::newRow("actionReal_Time") << timeStepBinding("actionReal_Time", SLOT(on_actionReal_Time_triggered()), 0);
    QTest::newRow("actionRotate_90_degrees")
        << rotationBinding("actionRotate_90_degrees", SLOT(on_actionRotate_90_degrees_triggered()), 90);
    QTest::newRow("actionRotate_180_degrees")
        << rotationBinding("actionRotate_180_degrees", SLOT(on_actionRotate_180_degrees_triggered()), 180);
    QTest::newRow("actionRotate_270_degrees")
        << rotationBinding("actionRotate_270_degrees", SLOT(on_actionRotate_270_degrees_triggered()), 270);
    QTest::newRow("actionNo_Rotation") << rotationBinding("actionNo_Rotation", SLOT(on_actionNo_Rotation_triggered()),
                                                          0);
    QTest::newRow("actionSendOutputToScreen0")
        << BoundCase{"actionSendOutputToScreen0",
                     SIGNAL(triggered()),
                     SLOT(on_actionSendOutputToScreen0_triggered()),
                     [](Scene &s) {
                         // The geometry is set and then awaited, so the later check cannot be
                         // passed by a geometry that had not yet been applied.
                         GraphicsOutput *output = s.window->graphicsOutput();
                         output->setGeometry(1, 2, 30, 40);
                         QTRY_COMPARE(output->geometry(), QRect(1, 2, 30, 40));
                     },
                     [](Scene &s) { s.action("actionSendOutputToScreen0")->trigger(); },
                     [](Scene &s) { return s.window->graphicsOutput()->geometry() == screenZeroGeometry(); }};
    // The slider is first set to 10, so that setting it to 128 is a real change and emits
    // valueChanged; the brush alpha starts at 40.
    QTest::newRow("mOpacity") << BoundCase{"mOpacity",
                                           SIGNAL(valueChanged(int)),
                                           SLOT(on_mOpacity_valueChanged(int)),
                                           [](Scene &s) {
                                               s.window->findChild<QSlider *>("mOpacity")->setValue(10);
                                               s.window->mainBrush().setColor1(QColor(10, 20, 30, 40));
                                           },
                                           [](Scene &s) { s.window->findChild<QSlider *>("mOpacity")->setValue(128); },
                                           [](Scene &s) { return s.window->brush().colour1().alpha() == 128; }};
}

// Without its connection by name, nothing does the slot's work (so nothing
// does it twice); with it, the user's action does.
void TestMainWindowByName::boundByNameOnly()
{
    QFETCH(BoundCase, bound);
    // Finds the sender by object name, whether it is an action or the slider.
    QObject *sender = scene.window->findChild<QObject *>(QLatin1String(bound.object));
    QVERIFY(sender);
    // disconnect returns true only if a matching connection was there, which proves the by-name
    // binding exists.
    QVERIFY(QObject::disconnect(sender, bound.signal, scene.window, bound.slot));
    bound.reset(scene);
    bound.act(scene);
    // The result is only recorded here, so the binding is restored before any check can end the
    // row.
    const bool changedWithout = bound.changed(scene);
    // Reconnecting before the check below means a failing row does not leave the window unbound
    // for later rows.
    QVERIFY(QObject::connect(sender, bound.signal, scene.window, bound.slot));
    QVERIFY(!changedWithout);
    bound.reset(scene);
    bound.act(scene);
    // Polled, because some effects, such as the output geometry, arrive after the trigger.
    QTRY_VERIFY(bound.changed(scene));
}

void TestMainWindowByName::setOutputResolutionFollowsItsSender()
{
    GraphicsOutput *output = scene.window->graphicsOutput();
    // A known starting size, applied by the window system before the calls.
    output->resize(100, 50);
    QTRY_COMPARE(output->size(), QSize(100, 50));
    // Called without a sender, as by name, it has no size to read.
    QVERIFY(invoke(scene.window, "setOutputResolution"));
    QCOMPARE(output->size(), QSize(100, 50));
    // An entry of a plug-in's own menu, connected by name.
    QAction entry(QStringLiteral("640x480"));
    // An old-style connection by signature, as a plug-in's own menu entry would make.
    QVERIFY(connect(&entry, SIGNAL(triggered()), scene.window, SLOT(setOutputResolution())));
    entry.trigger();
    // The entry's text 640x480 becomes the output's size.
    QTRY_COMPARE(output->size(), QSize(640, 480));
    // A text with no size in it leaves the output at 640x480.
    QAction other(QStringLiteral("wide"));
    QVERIFY(connect(&other, SIGNAL(triggered()), scene.window, SLOT(setOutputResolution())));
    other.trigger();
    QCOMPARE(output->size(), QSize(640, 480));
}

void TestMainWindowByName::updateOutputWhileButtonOneIsDown()
{
    // Counts emissions of the window's updateOutput signal.
    QSignalSpy updates(scene.window, SIGNAL(updateOutput()));
    // The current layer is set again, because earlier rows may have replaced it, for example by
    // loading a picture.
    app()->setCurrentLayer(scene.layer);
    InputPoint sample;
    sample.mPosition = QPointF(0.5, 0.5);
    // A sample with no button held must raise no update.
    scene.window->inputEvent(sample);
    QCOMPARE(updates.count(), 0);
    // The press, a move with the button held and the release each tell.
    sample.mButtons = 1;
    scene.window->inputEvent(sample);
    sample.mPosition = QPointF(0.6, 0.6);
    scene.window->inputEvent(sample);
    sample.mButtons = 0;
    scene.window->inputEvent(sample);
    QCOMPARE(updates.count(), 3);
    // A second release with the button already up must raise no further update.
    scene.window->inputEvent(sample);
    QCOMPARE(updates.count(), 3);
}

QUENWICK_TEST_MAIN(TestMainWindowByName)
#include "tst_mainwindowbyname.moc"
