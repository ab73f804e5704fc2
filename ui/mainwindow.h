#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "app/interfacemainwindow.h"
#include "interfaces/presetinterface.h"
#include "picture/tools/brush.h"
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
class QUuid;
class StrokeWidget;
class Texture;
class ToolMesh;

namespace Ui {
class MainWindow;
}

// The program's main window: its form with the menus, tool bars and docks
// (panels go into the docks), the current tool and brush, the output window
// it opens and closes, and the per-tick frame driver. It hands the plug-ins
// the application interface and takes the docks, sources and participants
// they register. Closing it shuts the picture side down in a fixed order.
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
    const QList<PictureInterface *> &pictureParticipants() const { return mPictureParticipants; }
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
    // Makes the shape the one being edited on its layer (a mask becomes the
    // selected mask, any other layer the current one); the brush shares the
    // shape's record from then on.
    void editTool(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> shape) override;
    void markToolDecoration() override;

    // What the shape commands ask of the window.
    Brush &mainBrush() override { return mBrush; }
    void showColour(const QColor &colour) override;
    void escapeEvent2() override;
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
    // Ends the editing of the shape being edited (an undoable Done); nothing
    // while none is.
    void escapeEvent() override;
    // A colour chosen for painting: one undoable choice, merged with the
    // choices that follow it.
    void colorPicked(const QColor &colour);
    // Deletes the selected shape; while a shape is edited it cancels instead.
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
    // A sample from the work area.
    void inputEvent(InputPoint pInput);
    // The brush follows the mapping panel: texture matrix and wrap modes, then
    // the shape being edited is redrawn with them.
    void onMappingUpdated();
    void cycleSpeedUpdate(double speed);
    void cyclePeriodUpdate(double period);
    void mapModeUpdate(TexMapMode mode);
    // Rebuilds the current layer's current shape for the output size.
    void redrawCurrentTool();

signals:
    void selectedBrush(InterfaceTexture *source);
    void selectedTexture(InterfaceTexture *source);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_actionUndo_triggered();
    void on_actionRedo_triggered();
    void onCanUndoChange(bool canUndo);
    void onCanRedoChange(bool canRedo);
    void onUndoTextChange(const QString &text);
    void onRedoTextChange(const QString &text);
    void on_actionSavePainting_triggered();
    void on_actionSavePaintingAs_triggered();
    void on_actionLoadPainting_triggered();
    // A welcome box with the version and the "show at every start" choice.
    void on_actionShowStartupDialog_triggered();
    void on_actionOpenDataFolder_triggered();
    void on_actionAbout_Qt_triggered();
    void on_actionMesh_toggled(bool on);
    void on_actionToolDone_triggered();
    void on_actionToolCancel_triggered();
    void on_actionDuplicate_triggered();
    void on_actionMeshDivideX_triggered();
    void on_actionMeshDivideY_triggered();
    void on_actionMeshMultiplyX_triggered();
    void on_actionMeshMultiplyY_triggered();
    void on_actionClearBrush_triggered();
    void on_actionClearTexture_triggered();
    void on_actionShowEditControls_toggled(bool on);
    void on_actionForegroundColour_triggered();
    void on_actionBackgroundColour_triggered();
    void on_actionOutputFullScreenToggle_triggered(bool on);
    void on_actionKeep_output_on_top_triggered(bool on);
    void updateScreenActions();

private:
    void setUpUndo();
    void findColourButtons();
    void setUpLineWidthBox();
    void setUpSetSizeMenu();
    void setUpTimerMenu();
    void setUpScreenActions();
    void connectPanels();
    void addStrokeDock();
    // The texture matrix of unit 1 and the wrap modes from the mapping panel.
    void applyMapping();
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
    void refreshWorkArea();
    // A message in the status bar that the statistics line leaves alone for a while.
    void showNotice(const QString &text);
    // Yes, Save or Cancel while the undo stack is not clean; true to go on.
    bool confirmQuit();
    // An empty picture of one layer, without asking.
    void startPicture();
    void setOutputStaysOnTop(bool on);
    // The layer that editing acts on: the current layer.
    QSharedPointer<LayerBase> editLayer() const;
    // The edited layer's current shape when it is a mesh, else null.
    QSharedPointer<ToolMesh> currentMesh() const;
    // Refines (in the mode of the Lin/Bez action) or coarsens the current mesh.
    void changeMesh(int change);

    QList<PictureInterface *> mPictureParticipants;
    Ui::MainWindow *mUi = nullptr;
    GraphicsOutput *mOutputWindow = nullptr;
    // The same window, kept after outputClose() for its deletion at the end.
    GraphicsOutput *mOutputOwner = nullptr;
    GraphicsViewport *mOutputViewport = nullptr;
    Brush mBrush;
    QString mScreenshotPath;
    ToolType mToolType = ToolType::Brush;
    ToolType mPreviousToolType = ToolType::Brush;
    // The picture's file: its path, its last save, Load, Save and Save As.
    PictureDocument *mPicture = nullptr;
    QMap<QString, QDockWidget *> mDocks;
    QToolButton *mForegroundColourButton = nullptr;
    QToolButton *mBackgroundColourButton = nullptr;
    QString mLoadFileName;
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
