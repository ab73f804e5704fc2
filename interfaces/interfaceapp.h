#ifndef INTERFACEAPP_H
#define INTERFACEAPP_H

#include <QSharedPointer>
#include <QSize>
#include <QUuid>
#include <QVariant>
#include <QtPlugin>

#include <functional>

class GlobalTimer;
class InterfaceControl;
class InterfaceControlListener;
class InterfaceEvents;
class InterfaceLayer;
class InterfaceTexture;
class InterfaceTool;
class PictureInterface;
class PresetInterface;
class QDockWidget;
class QMainWindow;
class QObject;
class QString;
class QWidget;
class QWindow;
class Texture;
class Tool;

// The application as plug-ins and the program's own parts see it: dock and
// source registration with the main window, the updating-texture list, the
// texture and object registries, events, controls, global time, options and
// the current layer, selected mask and selected shape. A plug-in receives it
// in InterfacePlugin::initialise; the program's parts cast the application.
class InterfaceApp
{
public:
    virtual ~InterfaceApp() {}

    virtual QObject *object() = 0;
    // The main window: the parent for a plug-in's dock widgets.
    virtual QMainWindow *mainWindow() = 0;
    // The output window, or null before it exists.
    virtual QWindow *outputWindow() = 0;
    virtual QObject *auxiliaryObject() = 0;
    virtual QObject *auxiliaryObjectConst() const = 0;

    // Files the dock under its window title for the Window menu.
    virtual void registerDockWidget(QDockWidget *dock) = 0;
    // A source's selectBrush(InterfaceTexture*) reaches the main window, whose
    // selectedBrush(InterfaceTexture*) comes back to the source's slot.
    virtual void addBrushSource(QObject *source) = 0;
    // The same with selectTexture and selectedTexture.
    virtual void addTextureSource(QObject *source) = 0;
    virtual void addPresetInterface(PresetInterface *participant) = 0;
    virtual void addPictureInterface(PictureInterface *participant) = 0;
    // Adds the file to the texture library as a new tile and returns the tile.
    virtual QWidget *addTexture(const QString &fileName) = 0;

    // Textures advanced on every tick; duplicates allowed, removal takes all.
    virtual void addUpdatingTexture(Texture *texture) = 0;
    virtual void removeUpdatingTexture(Texture *texture) = 0;
    virtual void addTextureBytes(int bytes) = 0;
    virtual void addTextureUploads(int count) = 0;

    // Texture sources by their QUuid; a later registration replaces the entry.
    virtual void registerTexture(InterfaceTexture *texture) = 0;
    virtual void unregisterTexture(InterfaceTexture *texture) = 0;
    // Null for the null QUuid or one not registered.
    virtual InterfaceTexture *findTexture(const QUuid &uuid) const = 0;

    virtual int maximumTextureSize() const = 0;
    // The picture size scaled down, keeping its aspect, so neither side exceeds
    // the maximum texture size, and the size of its OpenGL storage (powers of
    // two when the driver, as its first context told, lacks non-power-of-two
    // support; alike on every thread). Source and image may be one object.
    virtual void fitTextureSize(const QSize &source, QSize &imageSize, QSize &textureSize) const = 0;
    // The brush image and the texture of the main window's current brush.
    virtual QSharedPointer<Texture> brushTexture0() const = 0;
    virtual QSharedPointer<Texture> brushTexture1() const = 0;
    // Ends the editing of the shape being edited.
    virtual void escapeEvent() = 0;

    // The main timer and the global time in ms; a negative interval uses the
    // "MainTimerDelay" option, a step of 0 follows the wall clock.
    virtual void startGlobalTimer(qint64 intervalMs) = 0;
    virtual void stopGlobalTimer() = 0;
    virtual void setGlobalTimeStep(qint64 stepMs) = 0;
    virtual qint64 globalTime() const = 0;
    virtual void setGlobalTimeReference(qint64 localMs, qint64 remoteMs) = 0;
    virtual GlobalTimer *globalTimer() = 0;

    virtual int anisotropicLevel() const = 0;
    virtual bool mipMapImage() const = 0;
    virtual bool mipMapVideo() const = 0;
    // "ShowEditControls", inverted while Alt is held.
    virtual bool showEditControls() const = 0;

    // Makes the layer current (or the selected mask) and resumes editing the shape.
    virtual void editTool(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> shape) = 0;
    virtual InterfaceEvents *events() = 0;
    // The layer, or the mask of a layer, with that QUuid; null when none.
    virtual QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) = 0;

    // The control-path tree: "/"-separated paths bound to slots by name.
    virtual InterfaceControl *registerControlInput(const QString &path, QObject *target, const char *method) = 0;
    virtual InterfaceControl *registerControlHandler(const QString &path, QObject *target, const char *method) = 0;
    virtual void controlInput(const QString &path, const QVariantList &values) = 0;
    virtual void controlInput(const QString &path, const QVariant &value) = 0;
    virtual void controlOutput(const QString &path, const QVariantList &values) = 0;
    virtual void addControlListener(InterfaceControlListener *listener) = 0;

    virtual bool asyncTextures() const = 0;
    virtual void setAsyncTextures(bool on) = 0;
    virtual int batchTextures() const = 0;
    virtual void setBatchTextures(int count) = 0;

    // Held weakly: a selection never keeps its shape or layer alive.
    virtual QSharedPointer<Tool> selectedShape() const = 0;
    virtual void setSelectedShape(QSharedPointer<InterfaceTool> shape) = 0;
    // The mask layer that receives drawing in Masking mode.
    virtual QSharedPointer<InterfaceLayer> selectedLayerMask() const = 0;
    virtual void setSelectedLayerMask(QSharedPointer<InterfaceLayer> layer) = 0;
    virtual QSharedPointer<InterfaceLayer> currentLayer() const = 0;
    // Emits layerAboutToChange, layerChanged(old, new) and layerSelected(new)
    // on the layer hub, unless the layer is already current.
    virtual void setCurrentLayer(QSharedPointer<InterfaceLayer> layer) = 0;

    // Other objects by QUuid, held weakly.
    virtual void registerObject(const QUuid &uuid, QObject *object) = 0;
    virtual void unregisterObject(const QUuid &uuid) = 0;
    virtual QObject *findObject(const QUuid &uuid) const = 0;
    // Adds 1 to the name's count and the value to its sum.
    virtual void recordStatistic(const QString &name, qint64 value) = 0;

    // How a thread other than the GUI thread has OpenGL work done away from
    // the output: the function runs the job on the program's OpenGL thread,
    // with a context current that shares its objects with the drawing
    // contexts, and waits until the job and what it asked of OpenGL are done.
    // It answers false, with nothing run, on the GUI thread and while that
    // thread does not run; it may be called from any thread, also once the
    // application is gone (it then runs nothing).
    virtual std::function<bool(const std::function<void()> &job)> openGLThread() const = 0;
};

#define InterfaceApp_iid "com.dorvex.Quenwick.InterfaceApp/1.3"
Q_DECLARE_INTERFACE(InterfaceApp, InterfaceApp_iid)

#endif // INTERFACEAPP_H
