#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QSharedPointer>

#include "app/interfacemainwindow.h"

class GraphicsOutput;
class InterfaceLayer;
class InterfaceTexture;
class InterfaceTool;
class PictureInterface;
class PresetInterface;
class QAction;
class QDockWidget;
class QUuid;
class Texture;

// The program's main window: hands the plug-ins the application interface,
// drives every tick while open (render plug-ins included), takes the docks,
// sources and participants that plug-ins register, opens the outputs at
// start-up and, once OpenGL is ready, hands the picture named on the command
// line to loadPainting, which logs its name.
class MainWindow : public QMainWindow, public InterfaceMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    // Deletes the output window, which needs its context for that.
    ~MainWindow() override;

    void setLoadFileName(const QString &fileName);
    void loadPainting(const QString &fileName);

    // True while a shape is being drawn or edited with the main brush's
    // record shared by it.
    bool editing() const;
    void setEditing(bool on);
    // The output window; null until there is one.
    QWindow *outputWindow() const override;
    QMainWindow *mainWindow() override { return this; }
    GraphicsOutput *graphicsOutput() const { return mOutput; }
    // Docks by window title; a later dock with the same title replaces the entry.
    void registerDockWidget(QDockWidget *dock) override;
    const QMap<QString, QDockWidget *> &docks() const { return mDocks; }
    void addBrushSource(QObject *source) override;
    void addTextureSource(QObject *source) override;
    void addPresetInterface(PresetInterface *participant) override;
    void addPictureInterface(PictureInterface *participant) override;
    const QList<PictureInterface *> &pictureParticipants() const { return mPictureParticipants; }
    const QList<PresetInterface *> &presetParticipants() const { return mPresetParticipants; }
    // Null: the main window holds no texture library to add a tile to.
    QWidget *addTexture(const QString &fileName) override;
    // Null: the main window holds no current brush.
    QSharedPointer<Texture> brushTexture0() const override { return QSharedPointer<Texture>(); }
    QSharedPointer<Texture> brushTexture1() const override { return QSharedPointer<Texture>(); }
    // Null: the main window holds no layers.
    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) const override;
    // Does nothing: the main window holds no layers to edit a shape on.
    void editTool(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> shape) override;

public slots:
    void outputsOpen();
    void onContextInitialised();
    // The per-tick driver, on the middle frame signal.
    void onGlobalTimer(qint64 time);
    // Does nothing: the main window edits no shape.
    void escapeEvent() override {}
    // A source picked a brush image or texture: tell every source.
    void selectBrush(InterfaceTexture *source);
    void selectTexture(InterfaceTexture *source);

signals:
    void selectedBrush(InterfaceTexture *source);
    void selectedTexture(InterfaceTexture *source);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QList<PictureInterface *> mPictureParticipants;
    QList<PresetInterface *> mPresetParticipants;
    QMap<QString, QDockWidget *> mDocks;
    QString mLoadFileName;
    bool mClosed = false;
    GraphicsOutput *mOutput = nullptr;
    // Output menu's full-screen toggle, also triggered by Alt+Enter on the output.
    QAction *mActionFullScreen = nullptr;
};

#endif // MAINWINDOW_H
