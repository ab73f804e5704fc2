/*
 * Drives one receiver kit for a named sender. connectToSender opens it, pulls a first frame and
 * joins the host's updating textures. After that the host's update calls receive frames, and bind
 * and release wrap the shared texture for drawing. disconnectFromSender leaves the host's list and
 * closes the receiver; the destructor and every reconnect call it.
 */
#include "texturespout.h"

#include "sharelayout.h"

#include "interfaces/interfaceapp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

InterfaceApp *hostApp()
{
    return qobject_cast<InterfaceApp *>(QCoreApplication::instance());
}

} // namespace

TextureSpout::TextureSpout() = default;

TextureSpout::~TextureSpout()
{
    disconnectFromSender();
}

void TextureSpout::disconnectFromSender()
{
    if (!mReceiver)
        return;
    if (InterfaceApp *app = hostApp())
        app->removeUpdatingTexture(this);
    // releaseReceiver is called only with an OpenGL context current; without one the kit is simply
    // destroyed.
    if (QOpenGLContext::currentContext())
        mReceiver->releaseReceiver();
    mReceiver.reset();
}

void TextureSpout::connectToSender(const QString &name)
{
    disconnectFromSender();
    mReceiver = ShareKit::make();
    mName = name.toLatin1();
    if (mName.size() > share::kMaxNameBytes) {
        qWarning() << "A sender name longer than" << share::kMaxNameBytes << "bytes is taken as none";
        mName.clear();
    }
    // A failed open sets the size to -1 by -1, whatever an earlier sender left there.
    if (!mReceiver->openReceiver(mName, mWidth, mHeight))
        mWidth = mHeight = -1;
    // The use count is raised around the first update because update returns at once while the
    // count is zero.
    addUse(1);
    update(QDateTime::currentMSecsSinceEpoch(), false);
    addUse(-1);
    if (InterfaceApp *app = hostApp())
        app->addUpdatingTexture(this);
}

void TextureSpout::update(qint64 time, bool async)
{
    Q_UNUSED(async)
    // A preset naming a sender connects with no context current: the first
    // frame then waits for the host's tick.
    if (isPaused() || useCount() == 0 || !mReceiver || !QOpenGLContext::currentContext())
        return;
    int width = 0;
    int height = 0;
    // A failed receive keeps the last size and update time.
    if (!mReceiver->receiveTexture(width, height))
        return;
    mWidth = width;
    mHeight = height;
    mLastUpdate = time;
}

void TextureSpout::bind()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!mReceiver || !context)
        return;
    // Texturing is enabled before the shared texture is bound; release disables it again after
    // unbinding.
    context->functions()->glEnable(GL_TEXTURE_2D);
    mReceiver->bindSharedTexture();
}

void TextureSpout::release()
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!mReceiver || !context)
        return;
    mReceiver->unbindSharedTexture();
    context->functions()->glDisable(GL_TEXTURE_2D);
}
