#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "app/interfacemainwindow.h"
#include "interfaces/presetinterface.h"
#include "picture/tools/brush.h"
#include "picture/tools/commandtoolmeshgrid.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/texmapmode.h"
#include "picture/tools/tooleditor.h"
#include "picture/tools/tooltype.h"
#include "ui/framestatistics.h"
#include "ui/texturebatch.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <QSharedPointer>
#include <QUrl>
#include <QVariantList>
#include <QWeakPointer>

class GraphicsOutput;
class GraphicsViewport;
class InterfaceLayer;
class InterfaceTexture;
class InterfaceTool;
class LayerBase;
class PictureDocument;
class PictureInterface;
class QAction;
class QActionGroup;
class QDockWidget;
class QDoubleSpinBox;
class QToolButton;
class QUndoCommand;
class QUuid;
class StrokeWidget;
class Texture;
class Tool;

namespace Ui {
class MainWindow;
}

// The program's main window: its form with the menus, tool bars and docks
// (panels go into the docks), the current tool and brush, the output window
// it opens and closes, and the per-tick frame driver. It hands the plug-ins
// the application interface and takes the docks, sources and participants
// they register. Closing it shuts the picture side down in a fixed order.
// Every input sample ends here: it draws, edits, moves or picks shapes
// through undo commands.
class MainWindow : public QMainWindow, public InterfaceMainWindow, public ToolEditor, public PresetInterface
{
    Q_OBJECT
    Q_INTERFACES(PresetInterface)

public:
    explicit MainWindow(QWidget *parent = nullptr);
    // Stores the window layout and the tools, then deletes the output window,
    // which needs its context for that.
    ~MainWindow() override;

    // Reads a picture file into a new picture; true when it was read whole.
    // The file Save writes stays as it was.
    bool loadPainting(const QString &fileName);
    PictureDocument *picture() const { return mPicture; }

    // True while a shape is being drawn or edited with the main brush's
    // record shared by it.
    bool editing() const;
    void setEditing(bool on);
    ToolType toolType() const { return mToolType; }
    const Brush &brush() const { return mBrush; }
    // The stroke panel, whose settings a new Brush or Roller stroke takes.
    StrokeWidget *strokeWidget() const { return mStrokeWidget; }

    // The output window; null until outputsOpen() and after it is closed.
    QWindow *outputWindow() const override;
    QMainWindow *mainWindow() override { return this; }
    GraphicsOutput *graphicsOutput() const { return mOutputWindow; }
    // Docks by window title; a later dock with the same title replaces the entry.
    void registerDockWidget(QDockWidget *dock) override;
    const QMap<QString, QDockWidget *> &docks() const { return mDocks; }
    void addBrushSource(QObject *source) override;
    void addTextureSource(QObject *source) override;
    void addPresetInterface(PresetInterface *participant) override;
    void addPictureInterface(PictureInterface *participant) override;
    // The preset panel's participants, in the order of their records.
    const QList<PresetInterface *> &presetParticipants() const;
    // The preset record "MAIN": version 100 and the brush's first colour.
    void presetLoad(QDataStream *stream) override;
    void presetSave(QDataStream *stream) override;
    quint32 id() const override { return 0x4D41494E; }
    // A new tile of the texture library; null while there is no library panel.
    QWidget *addTexture(const QString &fileName) override;
    // The brush image and the texture of the current brush.
    QSharedPointer<Texture> brushTexture0() const override { return mBrush.texture0(); }
    QSharedPointer<Texture> brushTexture1() const override { return mBrush.texture1(); }
    // The layer or layer mask with that QUuid in the output's layer tree, or null.
    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) const override;
    // Resumes editing the shape on its layer; nothing while there are no layers.
    void editTool(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> shape) override;
    void markToolDecoration() override;

    Brush &mainBrush() override { return mBrush; }
    void showColour(const QColor &colour) override;
    void resumeCancelledEditing() override;

    // Ends the program at once, in the order of a normal close but without
    // asking anything: open modal dialogs are dismissed and unsaved changes
    // are discarded (and logged).
    void terminate();

public slots:
    void outputsOpen();
    void outputClose();
    void onContextInitialised();
    // The picture to load once OpenGL is ready; at once when it already is.
    void setLoadFileName(const QString &fileName);
    void updateWindowTitle();
    void updateToolType();
    // The per-tick driver, on the middle frame signal.
    void onGlobalTimer(qint64 time);
    // Ends the editing of the shape being edited through an undoable step;
    // nothing while none is.
    void escapeEvent() override;
    // Finishes the current shape of the layer the work area's mode names.
    void escapeEvent2() override;
    // While a shape is being edited it is cancelled, else the selected shape is deleted.
    void deleteTool();
    // Between the Edit tool and the tool used before it.
    void editToggle();
    // A source picked a brush image or texture (null clears it): the brush
    // takes it and every source hears of it.
    void selectBrush(InterfaceTexture *source);
    void selectTexture(InterfaceTexture *source);
    // Asks about unsaved changes, then starts an empty picture.
    void newImage();
    // Asks for an image file; the next tick writes the output frame to it.
    void saveImage();
    // The next tick writes the output frame to the file, or says why it can't.
    void requestScreenshot(const QString &fileName);
    // The Set Size entries: "<width>x<height>" in the sending action's text.
    void setOutputResolution();
    void sendOutputToScreen(int screen);
    void setForegroundButtonColour(const QColor &colour);
    // The alpha of the brush's first colour, from the layer panel's opacity slider.
    void opacityChanged(int value);
    // Control inputs: one number 0..1 sets a component of the brush's first colour.
    void oscColourR(const QString &path, const QVariantList &values);
    void oscColourG(const QString &path, const QVariantList &values);
    void oscColourB(const QString &path, const QVariantList &values);
    void oscColourA(const QString &path, const QVariantList &values);
    // A sample of the pointer, the pen or remote input, in picture
    // coordinates: draws, edits, moves or picks shapes.
    void inputEvent(InputPoint sample);
    void colorPicked(const QColor &colour);
    // The line-width box: the width of the line shape being edited.
    void lineWidthChanged(double width);
    // Remote input: (x, y) in picture coordinates, and button 1 as a number above 0.
    void oscInput(const QString &path, const QVariantList &values);
    void oscButtonLeft(const QString &path, const QVariantList &values);
    // The brush follows the mapping panel: texture matrix and wrap modes, then
    // the shape being edited is redrawn with them.
    void onMappingUpdated();
    void cycleSpeedUpdate(double speed);
    void cyclePeriodUpdate(double period);
    void mapModeUpdate(TexMapMode mode);
    // Rebuilds the current layer's current shape for the output size.
    void redrawCurrentTool();
    // The brush preview over the picture in the work area, on or off.
    void previewUpdate(bool on);

signals:
    void selectedBrush(InterfaceTexture *source);
    void selectedTexture(InterfaceTexture *source);

protected:
    void closeEvent(QCloseEvent *event) override;
    // The pointer is back over the window: the output hides its cursor.
    void enterEvent(QEvent *event) override;

private slots:
    void on_actionToolDone_triggered();
    void on_actionToolCancel_triggered();
    void on_actionDuplicate_triggered();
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
    void on_actionClearBrush_triggered();
    void on_actionClearTexture_triggered();
    void on_actionShowEditControls_toggled(bool on);
    void on_actionForegroundColour_triggered();
    void on_actionBackgroundColour_triggered();
    void on_actionOutputFullScreenToggle_triggered(bool on);
    void on_actionKeep_output_on_top_triggered(bool on);
    void updateScreenActions();

private:
    // The layer that shapes are drawn into in the work area's mode: the
    // current layer, or the selected layer's mask while masking. In Mapping
    // mode the current layer when `inMapping`, else none.
    QSharedPointer<LayerBase> modeLayer(bool inMapping) const;
    // The layer's shape being edited, while a shape is being edited.
    static QSharedPointer<Tool> currentShape(const QSharedPointer<LayerBase> &layer);
    // The shape a sample points at: the one being edited, the one being
    // dragged, or the top-most finished one under the pointer.
    QSharedPointer<Tool> sampleTarget(const QSharedPointer<LayerBase> &layer, const InputPoint &sample) const;
    // A Shift drag moves the dragged shape; true while one is being dragged.
    bool dragTool(const InputPoint &sample, bool press1, const QSharedPointer<Tool> &target);
    void editWithSample(const QSharedPointer<LayerBase> &layer, const InputPoint &sample, bool press1, bool release1,
                        const QSharedPointer<Tool> &target);
    void startShape(const QSharedPointer<LayerBase> &layer, const InputPoint &sample);
    // The creation command of a shape of the current tool type.
    QUndoCommand *creationCommand(const QSharedPointer<LayerBase> &layer) const;
    void setDoneCancelEnabled(bool done, bool cancel);
    void updateLineWidthBox(const QSharedPointer<Tool> &shape);
    void setUpMeshActions();
    void changeMesh(CommandToolMeshGrid::Change change);
    void setUpRotationMenu();
    void setColourComponent(const QVariantList &values, void (QColor::*setComponent)(qreal));
    void setUpUndo();
    void findColourButtons();
    void setUpLineWidthBox();
    void setUpSetSizeMenu();
    void setUpTimerMenu();
    // The Send Output to Screen entries, screen 0 first.
    QList<QAction *> screenActions() const;
    void setUpScreenActions();
    void connectPanels();
    void addStrokeDock();
    // The texture matrix of unit 1 and the wrap modes from the mapping panel.
    void applyMapping();
    // Before a new shape and every preview: the brush starts now, with the mapping.
    void prepareBrush();
    // The work area's paint callback while the preview is on.
    static void paintBrushPreview(void *window);
    void drawBrushPreview(GraphicsViewport *viewport);
    void registerFormDocks();
    void setUpToolGroup();
    void initialisePlugins();
    void buildWindowMenu();
    void showFirstRunDocks();
    // At the first start of a version, or always while the user wants it.
    bool startupDialogDue() const;
    // The per-tick steps.
    void updateTextures(qint64 time);
    void renderPlugins(qint64 time);
    void reportStatistics(qint64 now);
    void takePendingScreenshot();
    // Repaints the work area when what it shows changed this tick.
    void refreshWorkArea();
    // A message in the status bar that the statistics line leaves alone for a while.
    void showNotice(const QString &text);
    // Yes, Save or Cancel while the undo stack is not clean; true to go on.
    bool confirmQuit();
    // An empty picture of one layer, without asking.
    void startPicture();

    QList<PictureInterface *> mPictureParticipants;
    Ui::MainWindow *mUi = nullptr;
    GraphicsOutput *mOutputWindow = nullptr;
    // The same window, kept after outputClose() for its deletion at the end.
    GraphicsOutput *mOutputOwner = nullptr;
    GraphicsViewport *mOutputViewport = nullptr;
    // The output's composite count when the work area last repainted.
    int mWorkAreaCompositions = -1;
    Brush mBrush;
    InputPoint mLastInput;
    // The shape being moved by a Shift drag.
    QWeakPointer<Tool> mDraggedTool;
    // Time of the last button-1 release with the Edit tool, for double clicks.
    qint64 mLastReleaseTime = 0;
    bool mRemoteButton = false;
    bool mRemoteButtonWasDown = false;
    qint64 mRemotePressTime = 0;
    QString mScreenshotPath;
    ToolType mToolType = ToolType::Brush;
    ToolType mPreviousToolType = ToolType::Brush;
    // The picture's file: its path, its last save, Load, Save and Save As.
    PictureDocument *mPicture = nullptr;
    QMap<QString, QDockWidget *> mDocks;
    QToolButton *mForegroundColourButton = nullptr;
    QToolButton *mBackgroundColourButton = nullptr;
    QString mLoadFileName;
    bool mStartPictureLoaded = false;
    // Wall-clock ms until which a status notice stays.
    qint64 mNoticeUntil = 0;
    QDoubleSpinBox *mLineWidthBox = nullptr;
    StrokeWidget *mStrokeWidget = nullptr;
    // The tool actions with their tool types; Pixels has none.
    QList<QPair<QAction *, ToolType>> mToolActions;
    QActionGroup *mToolGroup = nullptr;
    TextureBatch mTextureBatch;
    FrameStatistics mFrameStatistics;
    // Set once the shut-down has run: a second close does nothing more.
    bool mClosed = false;
    // Set by terminate(): no question may be asked any more.
    bool mTerminating = false;
};

#endif // MAINWINDOW_H
