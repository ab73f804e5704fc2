#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "app/interfacemainwindow.h"
#include "interfaces/presetinterface.h"
#include "picture/tools/tooleditor.h"
#include "ui/brush/brushcontrol.h"
#include "ui/dockplacement.h"
#include "ui/inputroad.h"
#include "ui/outputcontrol.h"
#include "ui/tick/framedriver.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <QSharedPointer>
#include <QUrl>
#include <QVariantList>

class GraphicsOutput;
class InterfaceLayer;
class InterfaceTool;
class InterfaceTexture;
class PictureDocument;
class PictureInterface;
class QAction;
class QPainter;
class QActionGroup;
class QDockWidget;
class QDoubleSpinBox;
class QToolButton;
class QUuid;
class StrokeWidget;
class Texture;

namespace Ui {
class MainWindow;
}

// The program's main window: its form with the menus, tool bars and docks
// (panels go into the docks), the picture and preset participants, and the
// wiring between its parts: the input road (samples to shapes), the frame
// driver (each tick), the output control (the output window), the brush
// control (the main brush and its mapping) and the dock placement (the
// docks, the Window menu and the layout kept at exit). It hands the plug-ins the
// application interface and takes the docks, sources and participants they
// register. Closing it shuts the picture side down in a fixed order.
class MainWindow : public QMainWindow, public InterfaceMainWindow, public ToolEditor, public PresetInterface
{
    Q_OBJECT
    Q_INTERFACES(PresetInterface)

public:
    explicit MainWindow(QWidget *parent = nullptr);
    // Stores the window layout and the tools, then deletes the output window,
    // which needs its context for that.
    ~MainWindow() override;

    PictureDocument *picture() const { return mPicture; }

    // The parts the window hands its work to.
    InputRoad *inputRoad() const { return mInputRoad; }
    FrameDriver *frameDriver() const { return mFrameDriver; }
    OutputControl *outputControl() const { return mOutput; }
    BrushControl *brushControl() const { return mBrushControl; }

    // True while a shape is being drawn or edited with the main brush's
    // record shared by it.
    bool editing() const { return InputRoad::editing(); }
    void setEditing(bool on) { InputRoad::setEditing(on); }
    ToolType toolType() const { return mInputRoad->toolType(); }
    const Brush &brush() const { return mBrushControl->brush(); }
    // The stroke panel, whose settings a new Brush or Roller stroke takes.
    StrokeWidget *strokeWidget() const { return mStrokeWidget; }

    // The output window; null until outputsOpen() and after it is closed.
    QWindow *outputWindow() const override;
    QMainWindow *mainWindow() override { return this; }
    GraphicsOutput *graphicsOutput() const { return mOutput->output(); }
    // Docks by window title; a later dock with the same title replaces the
    // entry. Each joins the window's layout, whose state is kept at exit.
    void registerDockWidget(QDockWidget *dock) override { mDockPlacement->registerDock(dock); }
    const QMap<QString, QDockWidget *> &docks() const { return mDockPlacement->docks(); }
    void addBrushSource(QObject *source) override;
    void addTextureSource(QObject *source) override;
    void addPresetInterface(PresetInterface *participant) override;
    void addPictureInterface(PictureInterface *participant) override;
    // The preset panel's participants, in the order of their records.
    const QList<PresetInterface *> &presetParticipants() const;
    // The picture file's participants, in the order they write and read.
    const QList<PictureInterface *> &pictureParticipants() const { return mPictureParticipants; }
    // The preset record "MAIN": version 100 and the brush's first colour.
    void presetLoad(QDataStream *stream) override;
    void presetSave(QDataStream *stream) override;
    quint32 id() const override { return 0x4D41494E; }
    // A new tile of the texture library.
    QWidget *addTexture(const QString &fileName) override;
    // The brush image and the texture of the current brush.
    QSharedPointer<Texture> brushTexture0() const override { return brush().texture0(); }
    QSharedPointer<Texture> brushTexture1() const override { return brush().texture1(); }
    // The layer or layer mask with that QUuid in the output's layer tree, or null.
    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) const override;
    // Resumes editing the shape on its layer; nothing while there are no layers.
    void editTool(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> shape) override
    {
        mInputRoad->editTool(layer, shape);
    }
    void markToolDecoration() override { mOutput->markToolDecoration(); }

    Brush &mainBrush() override { return mBrushControl->brush(); }
    void showColour(const QColor &colour, const QColor &base) override;
    QColor colourBase() const override { return mColourBase; }
    void resumeCancelledEditing() override { mInputRoad->resumeCancelledEditing(); }

    // Ends the program at once, in the order of a normal close but without
    // asking anything: open modal dialogs are dismissed and unsaved changes
    // are discarded (and logged).
    void terminate();

public slots:
    void outputsOpen();
    void outputClose() { mOutput->close(); }
    void onContextInitialised();
    // The picture to load once OpenGL is ready; at once when it already is.
    void setLoadFileName(const QString &fileName);
    // Starts reading a picture file into a new picture, telling the user
    // when it could not be read whole (picture()->loadFinished tells when it
    // was); false when no read started. The file Save writes stays.
    bool loadPainting(const QString &fileName);
    void updateWindowTitle();
    void updateToolType();
    // The per-tick driver, on the middle frame signal.
    void onGlobalTimer(qint64 time) { mFrameDriver->tick(time); }
    // Ends the editing of the shape being edited through an undoable step;
    // nothing while none is.
    void escapeEvent() override { mInputRoad->escapeEvent(); }
    // Finishes the current shape of the layer the work area's mode names.
    void escapeEvent2() override { mInputRoad->escapeEvent2(); }
    // While a shape is being edited it is cancelled, else the selected shape is deleted.
    void deleteTool() { mInputRoad->deleteTool(); }
    // Between the Edit tool and the tool used before it.
    void editToggle();
    // Asks about unsaved changes, then starts an empty picture.
    void newImage();
    // The next tick writes the output frame to the file, or says why it can't.
    void requestScreenshot(const QString &fileName) { mFrameDriver->requestScreenshot(fileName); }
    void setForegroundButtonColour(const QColor &colour);
    // Control inputs: one number 0..1 sets a component of the brush's first colour.
    void oscColourR(const QString &path, const QVariantList &values) { mInputRoad->oscColourR(path, values); }
    void oscColourG(const QString &path, const QVariantList &values) { mInputRoad->oscColourG(path, values); }
    void oscColourB(const QString &path, const QVariantList &values) { mInputRoad->oscColourB(path, values); }
    void oscColourA(const QString &path, const QVariantList &values) { mInputRoad->oscColourA(path, values); }
    // Lightness has no component of its own in the brush's colour: nothing.
    void oscColourL(const QString &path, const QVariantList &values);
    // A sample of the pointer, the pen or remote input, in picture
    // coordinates: draws, edits, moves or picks shapes.
    void inputEvent(InputPoint sample) { mInputRoad->inputEvent(sample); }
    // The line-width box: the width of the line shape being edited.
    void lineWidthChanged(double width) { mInputRoad->lineWidthChanged(width); }
    void colorPicked(const QColor &colour);
    // Remote input: (x, y) in picture coordinates, and button 1 as a number above 0.
    void oscInput(const QString &path, const QVariantList &values) { mInputRoad->oscInput(path, values); }
    void oscButtonLeft(const QString &path, const QVariantList &values) { mInputRoad->oscButtonLeft(path, values); }

    // The output window, for the menus and for plug-ins calling by name.
    void makeOutputFullScreen() { mOutput->setFullScreen(true); }
    void sendOutputToScreen(int screen) { mOutput->sendToScreen(screen); }
    // A Set Size entry's text, "<width>x<height>": the output is shown at that
    // size. Anything else sending it does nothing.
    void setOutputResolution();
    // Asks for an image file; the next tick writes the output frame to it.
    void saveImage() { mOutput->saveImage(); }
    // Set Timer: global time per tick from the wall clock, or a fixed 40 or 200 ms.
    void on_actionReal_Time_triggered() { mOutput->setTimeStep(0); }
    void on_action25_FPS_triggered() { mOutput->setTimeStep(40); }
    void on_action5_FPS_triggered() { mOutput->setTimeStep(200); }
    // Screens 1 and 2 have no slot of their own: their actions call sendOutputToScreen.
    void on_actionSendOutputToScreen0_triggered() { sendOutputToScreen(0); }
    // Set Rotation: the work area's view turned by 0, 90, 180 or 270 degrees.
    void on_actionNo_Rotation_triggered() { rotateView(0); }
    void on_actionRotate_90_degrees_triggered() { rotateView(90); }
    void on_actionRotate_180_degrees_triggered() { rotateView(180); }
    void on_actionRotate_270_degrees_triggered() { rotateView(270); }
    // The send-to-screen actions of the screens there are now are enabled.
    void screenCountChanged(int count);
    // A screen's size changed: the output window follows by itself.
    void screenResized(int screen);

    // A source picked a brush image or a texture (null clears it); every
    // source hears of it through selectedBrush() or selectedTexture().
    void selectBrush(InterfaceTexture *source) { mBrushControl->selectBrush(source); }
    void selectTexture(InterfaceTexture *source) { mBrushControl->selectTexture(source); }
    // The layer panel's opacity slider, bound by its name: the alpha of the
    // brush's first colour.
    void on_mOpacity_valueChanged(int value) { mBrushControl->setOpacity(value); }
    // The brush follows the mapping panel: its texture matrix and wrap modes,
    // cycle speed and period and texture-map mode; all but the speed redraw
    // the shape being edited with them.
    void onMappingUpdated() { mBrushControl->onMappingUpdated(); }
    void cycleSpeedUpdate(double speed) { mBrushControl->cycleSpeedUpdate(speed); }
    void cyclePeriodUpdate(double period) { mBrushControl->cyclePeriodUpdate(period); }
    void mapModeUpdate(TexMapMode mode) { mBrushControl->mapModeUpdate(mode); }
    // Rebuilds the current layer's current shape for the output's size.
    void redrawCurrentTool() { mBrushControl->redrawCurrentTool(); }
    // The brush preview over the picture in the work area, on or off.
    void previewUpdate(bool on) { mBrushControl->previewUpdate(on); }
    // The brush preview paints in the work area's OpenGL pass, not with a painter.
    void previewRender(QPainter &painter);

    // The tool actions: the shape being edited is finished, then the tool changes.
    void on_actionBrush_triggered() { chooseTool(ToolType::Brush); }
    void on_actionRoller_triggered() { chooseTool(ToolType::Roller); }
    void on_actionQuad_triggered() { chooseTool(ToolType::Quad); }
    void on_actionPolygon_triggered() { chooseTool(ToolType::Polygon); }
    void on_actionLines_triggered() { chooseTool(ToolType::Lines); }
    void on_actionPath_triggered() { chooseTool(ToolType::Path); }
    void on_actionLoop_triggered() { chooseTool(ToolType::Loop); }
    void on_actionRays_triggered() { chooseTool(ToolType::Rays); }
    void on_actionBezier_triggered() { chooseTool(ToolType::Bezier); }
    void on_actionMesh_triggered() { chooseTool(ToolType::Mesh); }
    void on_actionFSQ_triggered() { chooseTool(ToolType::FSQ); }
    void on_actionEdit_triggered() { chooseTool(ToolType::Edit); }
    // The grid of the mesh being edited on the current layer.
    void on_actionMeshDivideX_triggered() { mInputRoad->changeMesh(CommandToolMeshGrid::SubdivideX); }
    void on_actionMeshDivideY_triggered() { mInputRoad->changeMesh(CommandToolMeshGrid::SubdivideY); }
    void on_actionMeshMultiplyX_triggered() { mInputRoad->changeMesh(CommandToolMeshGrid::UnSubDivideX); }
    void on_actionMeshMultiplyY_triggered() { mInputRoad->changeMesh(CommandToolMeshGrid::UnSubDivideY); }
    void on_actionToolDone_triggered() { mInputRoad->toolDone(); }
    void on_actionToolCancel_triggered() { mInputRoad->toolCancel(); }
    void on_actionDuplicate_triggered() { mInputRoad->duplicate(); }
    void on_actionClearBrush_triggered() { selectBrush(nullptr); }
    void on_actionClearTexture_triggered() { selectTexture(nullptr); }

signals:
    // A sample with button 1 down, or the one that released it, was taken.
    void updateOutput();
    // The brush image or texture some source picked, or null.
    void selectedBrush(InterfaceTexture *source);
    void selectedTexture(InterfaceTexture *source);
    // The close goes ahead, and nothing is taken down yet: the program quits.
    void quitting();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The pointer is back over the window: the output hides its cursor.
    void enterEvent(QEvent *event) override;

private slots:
    void on_actionEditMapping_triggered(bool checked);
    void on_actionAbout_triggered();
    // The help menu's web pages; their addresses are settings in the group "Web".
    void on_actionGo_to_web_site_triggered();
    void on_actionFacebook_triggered();
    void on_actionTwitter_triggered();
    void on_actionGoogle_triggered();
    void on_actionUndo_triggered();
    void on_actionRedo_triggered();
    void onCanUndoChange(bool canUndo);
    void onCanRedoChange(bool canRedo);
    void onUndoTextChange(const QString &text);
    void onRedoTextChange(const QString &text);
    void on_actionSavePainting_triggered();
    void on_actionSavePaintingAs_triggered();
    void on_actionLoadPainting_triggered();
    // The start-up dialog; its "always show" choice is kept for the next start.
    void on_actionShowStartupDialog_triggered();
    // A new options window of its own, not modal.
    void on_actionPreferences_triggered();
    void on_actionStartUpWizard_triggered();
    void on_actionOpenDataFolder_triggered();
    void on_actionAbout_Qt_triggered();
    void on_actionMesh_toggled(bool on);
    void on_actionShowEditControls_toggled(bool on);
    void on_actionForegroundColour_triggered();
    void on_actionBackgroundColour_triggered();
    void on_actionOutputFullScreenToggle_triggered(bool on) { mOutput->setFullScreen(on); }
    void on_actionKeep_output_on_top_triggered(bool on) { mOutput->setKeepOnTop(on); }

private:
    void rotateView(int degrees);
    void setUpUndo();
    void findColourButtons();
    QDoubleSpinBox *addLineWidthBox();
    // The parts, once the form and its docks are up.
    void createParts(QDoubleSpinBox *lineWidth);
    void addStrokeDock();
    void registerFormDocks();
    void setUpToolGroup();
    void chooseTool(ToolType type);
    void initialisePlugins();
    // The window's geometry, its docks' layout and the tools, in the settings.
    void storeLayout();
    void showFirstRunDocks();
    // The log's word on a picture read, and the outputs' start-up picture.
    void pictureLoaded(const QString &fileName, bool loaded);
    // At the first start of a version, or always while the user wants it.
    bool startupDialogDue() const;
    // Yes, Save or Cancel while the undo stack is not clean; true to go on
    // (with Save, the window closes again once the picture is written).
    bool confirmQuit();
    // While a video is converted: asks whether to stop it (a termination
    // does not ask) and stops it at its next picture; true to go on.
    bool confirmStopConversion();
    // An empty picture of one layer, without asking: the picture document
    // starts every new picture with it.
    void startPicture();
    // Saves the brush-image and gradient libraries; tells the user of a failure.
    void saveLibraries();

    QList<PictureInterface *> mPictureParticipants;
    Ui::MainWindow *mUi = nullptr;
    OutputControl *mOutput = nullptr;
    BrushControl *mBrushControl = nullptr;
    InputRoad *mInputRoad = nullptr;
    FrameDriver *mFrameDriver = nullptr;
    // The picture's file: its path, its last save, Load, Save and Save As.
    PictureDocument *mPicture = nullptr;
    DockPlacement *mDockPlacement = nullptr;
    QToolButton *mForegroundColourButton = nullptr;
    QToolButton *mBackgroundColourButton = nullptr;
    // The colour panel's harmony base of the colour shown last: the base a
    // colour choice undoes to, whatever the panel shows since.
    QColor mColourBase;
    QString mLoadFileName;
    bool mStartPictureLoaded = false;
    StrokeWidget *mStrokeWidget = nullptr;
    // The tool actions with their tool types; Pixels has none.
    QList<QPair<QAction *, ToolType>> mToolActions;
    QActionGroup *mToolGroup = nullptr;
    // Set once the shut-down has run: a second close does nothing more.
    bool mClosed = false;
    // Set by terminate(): no question may be asked any more.
    bool mTerminating = false;
};

#endif // MAINWINDOW_H
