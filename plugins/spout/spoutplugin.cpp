/*
 * Keeps one sender kit in step with the output framebuffer's size and the dock's check box: render
 * releases the kit when either changes and remakes it, then forwards each frame's texture once the
 * sender exists. render does nothing until initialise has made the form, and deinitialise releases
 * the sender before dropping the host and form.
 */
#include "spoutplugin.h"

#include "sharekit.h"
#include "spoutform.h"

#include "interfaces/interfaceapp.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QOpenGLFramebufferObject>

SpoutPlugin::SpoutPlugin()
{
    Q_INIT_RESOURCE(spout);
}

SpoutPlugin::~SpoutPlugin()
{
    Q_CLEANUP_RESOURCE(spout);
}

SpoutForm *SpoutPlugin::form() const
{
    return mForm;
}

void SpoutPlugin::initialise(InterfaceApp *app)
{
    mApp = app;
    mForm = new SpoutForm(app);
    auto *dock = new QDockWidget(QObject::tr("Spout"), app->mainWindow());
    dock->setObjectName(QStringLiteral("SpoutDockWidget"));
    dock->setWidget(mForm);
    app->registerDockWidget(dock);
}

void SpoutPlugin::deinitialise()
{
    releaseSender();
    mApp = nullptr;
    mForm = nullptr;
}

void SpoutPlugin::releaseSender()
{
    if (!mSender)
        return;
    mSender->releaseSender();
    mSender.reset();
    mSending = false;
}

void SpoutPlugin::render(qint64 time, QOpenGLFramebufferObject *outputFbo, QWindow *outputWindow)
{
    Q_UNUSED(time)
    Q_UNUSED(outputWindow)
    if (!outputFbo || outputFbo->width() <= 0 || outputFbo->height() <= 0 || !mForm)
        return;
    const bool on = mForm->isOutputOn();
    // A size change drops the sender so it is made again at the new size. For example, going from
    // 1920x1080 to 1280x720 releases it, and the next createSender asks for 1280x720. The size
    // starts at -1, so the first frame always counts as a change.
    if (!on || outputFbo->width() != mWidth || outputFbo->height() != mHeight) {
        releaseSender();
        mWidth = outputFbo->width();
        mHeight = outputFbo->height();
    }
    if (!on) {
        mForm->showOutputProblem(QString());
        return;
    }
    if (!mSender)
        mSender = ShareKit::make();
    if (!mSending) {
        // Asked again every frame until it is made; the kit never waits for it.
        mSending = mSender->createSender(QByteArrayLiteral("Quenwick"), mWidth, mHeight);
        // Success clears the dock's message; failure shows the kit's reason and skips this frame's
        // send.
        mForm->showOutputProblem(mSending ? QString() : mSender->senderProblem());
        if (!mSending)
            return;
    }
    mSender->sendTexture(outputFbo->texture(), outputFbo->format().textureTarget(), mWidth, mHeight, true);
}
