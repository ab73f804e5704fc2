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
// start-up and loads the picture named on the command line once OpenGL is
// ready.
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
    // A new tile of the texture library; null while there is no library panel.
    QWidget *addTexture(const QString &fileName) override;
    // The textures of the current brush; null while there is no brush.
    QSharedPointer<Texture> brushTexture0() const override { return QSharedPointer<Texture>(); }
    QSharedPointer<Texture> brushTexture1() const override { return QSharedPointer<Texture>(); }
    // The layer or layer mask with that QUuid; null while there is no layer panel.
    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) const override;
    // Resumes editing the shape on its layer; nothing while there are no layers.
    void editTool(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> shape) override;

public slots:
    void outputsOpen();
    void onContextInitialised();
    // The per-tick driver, on the middle frame signal.
    void onGlobalTimer(qint64 time);
    // Ends the editing of the shape being edited; nothing while none is.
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
