#ifndef SPOUTPLUGIN_H
#define SPOUTPLUGIN_H

#include "interfaces/interfaceplugin.h"
#include "interfaces/interfacerender.h"

#include <QObject>
#include <QPointer>

#include <memory>

class ShareKit;
class SpoutForm;

// Publishes the composed output of every frame as the sender "Quenwick" while
// the "Spout" dock's box is checked, and lists other programs' senders there
// as textures.
class SpoutPlugin : public QObject, public InterfacePlugin, public InterfaceRender
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID InterfacePlugin_metadata_iid)
    Q_INTERFACES(InterfacePlugin InterfaceRender)

public:
    SpoutPlugin();
    ~SpoutPlugin() override;

    void initialise(InterfaceApp *app) override;
    void deinitialise() override;
    // Made again when the output changes size; a sender that could not be
    // made (its name taken by another program, the list of senders busy) is
    // tried again next frame, and the dock says why meanwhile. The sender is
    // made and released away from this thread, so no frame waits for it.
    void render(qint64 time, QOpenGLFramebufferObject *outputFbo, QWindow *outputWindow) override;

    SpoutForm *form() const;

private:
    void releaseSender();

    InterfaceApp *mApp = nullptr;
    int mWidth = -1;
    int mHeight = -1;
    std::unique_ptr<ShareKit> mSender;
    // The kit has made the sender.
    bool mSending = false;
    QPointer<SpoutForm> mForm;
};

#endif // SPOUTPLUGIN_H
