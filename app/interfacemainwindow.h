#ifndef INTERFACEMAINWINDOW_H
#define INTERFACEMAINWINDOW_H

#include <QSharedPointer>

class InterfaceLayer;
class InterfaceTool;
class PictureInterface;
class PresetInterface;
class QDockWidget;
class QMainWindow;
class QObject;
class QString;
class QUuid;
class QWidget;
class QWindow;
class Texture;

// The main window as the application object reaches it: the operations of the
// application interface that the main window carries out. The main window
// implements it and hands itself to App::setMainWindow.
class InterfaceMainWindow
{
public:
    virtual ~InterfaceMainWindow() {}

    // The window itself; App holds it weakly through it.
    virtual QMainWindow *mainWindow() = 0;
    virtual QWindow *outputWindow() const = 0;
    virtual void registerDockWidget(QDockWidget *dock) = 0;
    virtual void addBrushSource(QObject *source) = 0;
    virtual void addTextureSource(QObject *source) = 0;
    virtual void addPresetInterface(PresetInterface *participant) = 0;
    virtual void addPictureInterface(PictureInterface *participant) = 0;
    virtual QWidget *addTexture(const QString &fileName) = 0;
    virtual QSharedPointer<Texture> brushTexture0() const = 0;
    virtual QSharedPointer<Texture> brushTexture1() const = 0;
    virtual void escapeEvent() = 0;
    virtual QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) const = 0;
    virtual void editTool(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> shape) = 0;
    // Asks the work area to repaint the shapes' outlines and handles at the
    // next tick, through the output viewport; nothing without one.
    virtual void markToolDecoration() = 0;
};

#endif // INTERFACEMAINWINDOW_H
