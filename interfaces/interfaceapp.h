#ifndef INTERFACEAPP_H
#define INTERFACEAPP_H

#include <QSharedPointer>
#include <QSize>
#include <QUuid>
#include <QtPlugin>

class InterfaceTexture;
class PictureInterface;
class PresetInterface;
class QDockWidget;
class QMainWindow;
class QObject;
class QString;
class QWidget;
class QWindow;
class Texture;

// The application as plug-ins and the program's own parts see it: dock and
// source registration with the main window, the updating-texture list, the
// texture and object registries, global time, options and the current
// layer, mask and shape.
class InterfaceApp
{
public:
    virtual ~InterfaceApp() {}

    virtual QObject *object() = 0;
    // The main window: the parent for a plug-in's dock widgets.
    virtual QMainWindow *mainWindow() = 0;
    virtual QWindow *outputWindow() = 0;
    virtual QObject *auxiliaryObject() = 0;
    virtual QObject *auxiliaryObjectConst() const = 0;
    virtual void registerDockWidget(QDockWidget *dock) = 0;
    virtual void addBrushSource(QObject *source) = 0;
    virtual void addTextureSource(QObject *source) = 0;
    virtual void addPresetInterface(PresetInterface *participant) = 0;
    virtual void addPictureInterface(PictureInterface *participant) = 0;
    virtual QWidget *addTexture(const QString &fileName) = 0;
    virtual void addUpdatingTexture(Texture *texture) = 0;
    virtual void removeUpdatingTexture(Texture *texture) = 0;
    virtual void addTextureBytes(int bytes) = 0;
    virtual void addTextureUploads(int count) = 0;
    virtual void registerTexture(InterfaceTexture *texture) = 0;
    virtual void unregisterTexture(InterfaceTexture *texture) = 0;
    virtual InterfaceTexture *findTexture(const QUuid &uuid) const = 0;
    virtual int maximumTextureSize() const = 0;
    virtual void fitTextureSize(const QSize &source, QSize &imageSize, QSize &textureSize) const = 0;
    virtual QSharedPointer<Texture> brushTexture0() const = 0;
    virtual QSharedPointer<Texture> brushTexture1() const = 0;
    virtual void escapeEvent() = 0;
    virtual int anisotropicLevel() const = 0;
    virtual bool mipMapImage() const = 0;
    virtual bool mipMapVideo() const = 0;
    virtual bool showEditControls() const = 0;
    virtual bool asyncTextures() const = 0;
    virtual void setAsyncTextures(bool on) = 0;
    virtual int batchTextures() const = 0;
    virtual void setBatchTextures(int count) = 0;
    virtual void registerObject(const QUuid &uuid, QObject *object) = 0;
    virtual void unregisterObject(const QUuid &uuid) = 0;
    virtual QObject *findObject(const QUuid &uuid) const = 0;
    virtual void recordStatistic(const QString &name, qint64 value) = 0;
};

#define InterfaceApp_iid "com.dorvex.Quenwick.InterfaceApp/1.3"
Q_DECLARE_INTERFACE(InterfaceApp, InterfaceApp_iid)

#endif // INTERFACEAPP_H
