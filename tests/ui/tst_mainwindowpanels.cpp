/*
 * Qt Test cases that build a fresh MainWindow in each case and find its panels by object name with
 * findChild. They drive the panels' widgets or the application's control input, then check the
 * brush, the preset participant order, the shared undo stack and every place a colour is shown.
 * init wipes the settings and the undo stack first, so a setting written inside a case only
 * affects windows built after the write. The helpers return null when a name is missing, and most
 * cases use that result directly, so the names here must stay in step with the panels' object
 * names.
 */
#include "app/app.h"
#include "media/testtexture.h"
#include "media/testtexturesource.h"
#include "panels/brushsettings/mappingwidget.h"
#include "panels/brushsettings/strokewidget.h"
#include "panels/colour/colourcalculator.h"
#include "panels/colour/colourlightdarkwidget.h"
#include "panels/colour/colourswatch.h"
#include "panels/controls/qslidercombo.h"
#include "picture/layers/layerbase.h"
#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/tool.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QToolButton>

// The mapping, stroke and colour panels in the main window's docks, and what
// their changes do to the main window's brush.
class TestMainWindowPanels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void panelsSitInTheirDocks_data();
    void panelsSitInTheirDocks();
    void mappingAndStrokePanelsArePresetParticipants();
    void brushStartsWithTheMapping();
    void mappingChangesReachTheBrush_data();
    void mappingChangesReachTheBrush();
    void textureMatrixFollowsTheMapping();
    void mappingChangesRedrawTheShapeBeingEdited_data();
    void mappingChangesRedrawTheShapeBeingEdited();
    void colourChoiceIsOneUndoableStep();
    void colourControlPathReachesTheBrush();
    void foregroundButtonShowsThePanelColour();
    void colourShownEverywhereFollowsUndo();
};

namespace {

// Searches the whole window tree and returns null when no child has this object name.
MappingWidget *mapping(const MainWindow &window)
{
    return window.findChild<MappingWidget *>(QStringLiteral("mMappingWidget"));
}

ColourCalculator *colourPanel(const MainWindow &window)
{
    return window.findChild<ColourCalculator *>(QStringLiteral("mColourCalculator"));
}

// Looks only inside the mapping panel, so a combo with the same name elsewhere in the window
// cannot match.
QComboBox *mappingCombo(const MainWindow &window, const char *name)
{
    return mapping(window)->findChild<QComboBox *>(QLatin1String(name));
}

QSliderCombo *mappingControl(const MainWindow &window, const char *name)
{
    return mapping(window)->findChild<QSliderCombo *>(QLatin1String(name));
}

// Finds the button by its default action's object name rather than its own, returning the first
// match or nullptr, which callers check with QVERIFY.
QToolButton *foregroundButton(const MainWindow &window)
{
    for (QToolButton *button : window.findChildren<QToolButton *>()) {
        if (button->defaultAction() && button->defaultAction()->objectName() == QLatin1String("actionForegroundColour"))
            return button;
    }
    return nullptr;
}

// A shape that notes the output sizes it is redrawn for.
class RedrawCounter : public Tool
{
public:
    QString name() const override { return QStringLiteral("Counter"); }
    InterfaceTool *clone() const override { return new RedrawCounter; }
    // Appends on every redraw, so an empty list means the shape was never redrawn and the last
    // entry is the most recent output size.
    void redraw(const QSize &outputSize) override { mSizes << outputSize; }

    QList<QSize> mSizes;
};

} // namespace

void TestMainWindowPanels::init()
{
    // Earlier cases store mapping and colour keys, so clearing makes each window start from
    // defaults unless the case itself writes values before building it.
    QSettings().clear();
    // Written after the clear, because the clear would otherwise remove it.
    QSettings().setValue("FirstRun", false);
    // The undo stack belongs to the application, not the window, so it outlives each MainWindow;
    // the exact counts checked later need it empty.
    App::instance()->undoStack()->clear();
}

void TestMainWindowPanels::panelsSitInTheirDocks_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("dock");
    // Each row pairs a panel's object name with the key it is stored under in docks().
    QTest::newRow("mapping") << "mMappingWidget"
                             << "Mapping";
    QTest::newRow("colour") << "mColourCalculator"
                            << "Colour";
    QTest::newRow("stroke") << "StrokeWidget"
                            << "Stroke";
}

void TestMainWindowPanels::panelsSitInTheirDocks()
{
    QFETCH(QString, panel);
    QFETCH(QString, dock);
    MainWindow window;
    QWidget *widget = window.findChild<QWidget *>(panel);
    QVERIFY(widget);
    QVERIFY(window.docks().contains(dock));
    // The dock must hold the panel itself, not a wrapper around it.
    QCOMPARE(window.docks().value(dock)->widget(), widget);
    // Guards against an unrelated widget that happens to share the object name.
    QVERIFY(qobject_cast<MappingWidget *>(widget) || qobject_cast<ColourCalculator *>(widget)
            || qobject_cast<StrokeWidget *>(widget));
    // Only the stroke panel has its own accessor on the window, so only that row checks it.
    if (dock == QLatin1String("Stroke"))
        QCOMPARE(window.strokeWidget(), widget);
}

void TestMainWindowPanels::mappingAndStrokePanelsArePresetParticipants()
{
    MainWindow window;
    const QList<PresetInterface *> participants = window.presetParticipants();
    // After the window's own record: brush images, gradients, mapping, stroke.
    QVERIFY(participants.size() >= 5);
    QCOMPARE(participants.at(0), static_cast<PresetInterface *>(&window));
    // The ids are compared as fixed constants, so changing a participant's id or its position in
    // the list fails these checks.
    QCOMPARE(participants.at(1)->id(), 0x42525348u);
    QCOMPARE(participants.at(2)->id(), 0x47524144u);
    QCOMPARE(participants.at(3)->id(), 0x4D415050u);
    QCOMPARE(participants.at(4)->id(), 0x53544B45u);
    QCOMPARE(participants.at(4), static_cast<PresetInterface *>(window.strokeWidget()));
}

void TestMainWindowPanels::brushStartsWithTheMapping()
{
    QSettings settings;
    // Written before the window is built, because the mapping panel reads them at construction and
    // the brush must already match.
    settings.setValue("Mapping/TexMapMode", int(TexMapMode::Fill));
    settings.setValue("Mapping/CycleSpeed", 2.5);
    settings.setValue("Mapping/CyclePeriod", 4.0);
    MainWindow window;
    QCOMPARE(window.brush().texMapMode1(), TexMapMode::Fill);
    // A stored speed of 2.5 reaches the brush as 0.5, the same one-fifth ratio as 1.25 to 0.25
    // below, while the period passes through unchanged.
    QCOMPARE(window.brush().speedX(), 0.5);
    QCOMPARE(window.brush().periodX(), 4.0);
}

void TestMainWindowPanels::mappingChangesReachTheBrush_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("map mode") << "mode";
    QTest::newRow("cycle speed") << "speed";
    QTest::newRow("cycle period") << "period";
    QTest::newRow("wrap") << "wrap";
}

void TestMainWindowPanels::mappingChangesReachTheBrush()
{
    QFETCH(QString, change);
    MainWindow window;
    const qint64 before = window.brush().lastUpdate();
    // Lets the brush's timestamp move on, so the strict greater-than check at the end can pass.
    QTest::qWait(2);
    if (change == "mode") {
        // The combo index is taken from the enum value, so the combo's item order must follow
        // TexMapMode.
        mappingCombo(window, "mTexMapMode")->setCurrentIndex(int(TexMapMode::Time));
        QCOMPARE(window.brush().texMapMode1(), TexMapMode::Time);
    } else if (change == "speed") {
        mappingControl(window, "mCycleSpeed")->setValue(1.25);
        QCOMPARE(window.brush().speedX(), 0.25);
    } else if (change == "period") {
        mappingControl(window, "mCyclePeriod")->setValue(6);
        QCOMPARE(window.brush().periodX(), 6.0);
    } else {
        // Index 1 maps to GL_CLAMP and index 2 to GL_MIRRORED_REPEAT.
        mappingCombo(window, "mWrapX")->setCurrentIndex(1);
        mappingCombo(window, "mWrapY")->setCurrentIndex(2);
        QCOMPARE(window.brush().wrapX(), GLenum(GL_CLAMP));
        QCOMPARE(window.brush().wrapY(), GLenum(GL_MIRRORED_REPEAT));
    }
    // Layers redraw shapes whose brush reports a newer time.
    QVERIFY(window.brush().lastUpdate() > before);
}

void TestMainWindowPanels::textureMatrixFollowsTheMapping()
{
    MainWindow window;
    TestTextureSource source(QSharedPointer<Texture>(new TestTexture(QImage(200, 100, QImage::Format_RGBA8888))));
    // Selected before the rotation so the brush's matrix is built for the 200 by 100 texture size.
    window.brushControl()->selectTexture(&source);
    mappingControl(window, "mRotation")->setValue(90);
    // The expected matrix comes from the panel's own transform for the same size, so this checks
    // the hand-off rather than the maths.
    const QMatrix4x4 expected(mapping(window)->transform(QSize(200, 100)));
    QCOMPARE(window.brush().texMat1(), expected);
    // The wide texture turns about its centre: the corner (0, 0) goes to (0.25, 1.5).
    const QPointF corner = window.brush().texMat1().map(QPointF(0, 0));
    QVERIFY(qAbs(corner.x() - 0.25) < 1e-6 && qAbs(corner.y() - 1.5) < 1e-6);
}

void TestMainWindowPanels::mappingChangesRedrawTheShapeBeingEdited_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("redrawn");
    QTest::newRow("map mode") << "mode" << true;
    QTest::newRow("cycle period") << "period" << true;
    QTest::newRow("scale") << "scale" << true;
    // A speed change reaches the brush but must not redraw the shape, unlike the other three rows.
    QTest::newRow("cycle speed") << "speed" << false;
}

void TestMainWindowPanels::mappingChangesRedrawTheShapeBeingEdited()
{
    QFETCH(QString, change);
    QFETCH(bool, redrawn);
    QSettings settings;
    TestEnvironment::markStartupDialogSeen(settings);
    MainWindow window;
    // Opening the outputs gives a first viewport whose size a redraw is expected to receive.
    window.outputsOpen();
    QVERIFY(window.graphicsOutput());
    const QSize outputSize = window.graphicsOutput()->firstViewport()->rect().size();
    QSharedPointer<LayerBase> layer(new LayerBase);
    QSharedPointer<RedrawCounter> shape(new RedrawCounter);
    layer->addTool(qSharedPointerCast<Tool>(shape));
    // Making the layer current is what marks its shape as being edited.
    App::instance()->setCurrentLayer(layer);
    if (change == "mode")
        mappingCombo(window, "mTexMapMode")->setCurrentIndex(int(TexMapMode::Fit));
    else if (change == "period")
        mappingControl(window, "mCyclePeriod")->setValue(3);
    else if (change == "scale")
        mappingControl(window, "mScaleX")->setValue(40);
    else
        mappingControl(window, "mCycleSpeed")->setValue(2);
    // Cleared before the checks so the shared App does not keep this layer into later cases, even
    // when a check fails.
    App::instance()->setCurrentLayer(nullptr);
    QCOMPARE(shape->mSizes.isEmpty(), !redrawn);
    if (redrawn)
        QCOMPARE(shape->mSizes.last(), outputSize);
}

void TestMainWindowPanels::colourChoiceIsOneUndoableStep()
{
    MainWindow window;
    QUndoStack *stack = App::instance()->undoStack();
    const QColor start = window.brush().colour1();
    // One command is pushed, and its undo text is built from the colour's hex name.
    colourPanel(window)->colorPicked(QColor(Qt::blue));
    QCOMPARE(window.brush().colour1(), QColor(Qt::blue));
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->undoText(), QStringLiteral("Colour: #0000ff"));
    // A click on a memory swatch: the next choice merges into the same step.
    QTest::mouseClick(window.findChild<ColourSwatch *>(QStringLiteral("mSwatch03")), Qt::LeftButton);
    QCOMPARE(window.brush().colour1(), QColor(Qt::green));
    // The count stays at one because the swatch choice merges into the previous step instead of
    // adding another.
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->undoText(), QStringLiteral("Colour: #00ff00"));
    stack->undo();
    QCOMPARE(window.brush().colour1(), start);
    // Only the RGB part is compared here, so the panel's alpha after undo is not checked.
    QCOMPARE(colourPanel(window)->colour().rgb(), start.rgb());
    stack->redo();
    QCOMPARE(window.brush().colour1(), QColor(Qt::green));
    QCOMPARE(colourPanel(window)->colour(), QColor(Qt::green));
}

void TestMainWindowPanels::colourControlPathReachesTheBrush()
{
    MainWindow window;
    // Three integers in the range 0 to 255 set the colour as if they came from an external
    // control.
    App::instance()->controlInput(QStringLiteral("/colour"), QVariantList{0, 128, 255});
    QCOMPARE(window.brush().colour1(), QColor(0, 128, 255));
    QCOMPARE(colourPanel(window)->colour(), QColor(0, 128, 255));
}

void TestMainWindowPanels::foregroundButtonShowsThePanelColour()
{
    QSettings().setValue("ColourHarmony/Colour", QColor(10, 20, 30));
    MainWindow window;
    QToolButton *button = foregroundButton(window);
    QVERIFY(button);
    // The style sheet is matched as exact text, spaces inside the parentheses included.
    QCOMPARE(button->styleSheet(), QStringLiteral("background-color: rgb( 10, 20, 30 );"));
    colourPanel(window)->colorPicked(QColor(200, 100, 50));
    QCOMPARE(button->styleSheet(), QStringLiteral("background-color: rgb( 200, 100, 50 );"));
}

void TestMainWindowPanels::colourShownEverywhereFollowsUndo()
{
    MainWindow window;
    QToolButton *button = foregroundButton(window);
    QVERIFY(button);
    ColourCalculator *panel = colourPanel(window);
    auto *base = panel->findChild<ColourLightDarkWidget *>(QStringLiteral("mBase"));
    auto *complement = panel->findChild<ColourLightDarkWidget *>(QStringLiteral("mComplement"));
    // What every place shows: the tool bar button, the current colour with
    // its opacity, the harmony base and its complement.
    const auto shown = [&] {
        return QStringList{button->styleSheet(), QVariant(panel->colour()).toString(),
                           QString::number(panel->colour().alpha()), base->colour().name(),
                           complement->colour().name()};
    };
    const QStringList before = shown();

    // A memory swatch makes its colour the base; a harmony, then half
    // opacity, keep that base: one merged step.
    QTest::mouseClick(window.findChild<ColourSwatch *>(QStringLiteral("mSwatch03")), Qt::LeftButton);
    QCOMPARE(base->colour(), QColor(Qt::green));
    const QColor magenta = complement->colour();
    // Picking the complement sets the current colour while the base stays green, as checked below.
    QTest::mouseClick(complement->findChild<ColourSwatch *>(QStringLiteral("mColour")), Qt::LeftButton);
    QColor faded = magenta;
    faded.setAlpha(128);
    // Sets only the opacity, 128 of 255, on the complement colour.
    panel->colourUpdate(faded);
    QCOMPARE(window.brush().colour1(), faded);
    const QStringList after = shown();
    // The button shows red, green and blue only; opacity appears only in the third entry.
    QCOMPARE(after.at(0),
             QStringLiteral("background-color: rgb( %1, %2, %3 );")
                 .arg(magenta.red())
                 .arg(magenta.green())
                 .arg(magenta.blue()));
    QCOMPARE(after.at(2), QStringLiteral("128"));
    QCOMPARE(after.at(3), QColor(Qt::green).name());
    QVERIFY(before.at(3) != after.at(3));

    App::instance()->undoStack()->undo();
    // A single undo restores all five shown values, which only holds if the three changes merged
    // into one step.
    QCOMPARE(shown(), before);
    QCOMPARE(window.brush().colour1(), panel->colour());
    App::instance()->undoStack()->redo();
    // Redo must bring back exactly the same snapshot, opacity included.
    QCOMPARE(shown(), after);
    QCOMPARE(window.brush().colour1(), faded);
}

QUENWICK_TEST_MAIN(TestMainWindowPanels)
#include "tst_mainwindowpanels.moc"
