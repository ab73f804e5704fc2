#include "app.h"

#include "interfaces/interfacetexture.h"

#include <QAction>
#include <QSettings>
#include <QStandardPaths>

App::App(int &argc, char **argv)
    : QApplication(argc, argv)
{
    mDecodeFutures.setCancelOnWait(false);
    mainTimer = new QTimer();

    mApplicationDir = QDir(applicationDirPath());
    mDataDir = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    mDataDir.mkpath(QStringLiteral("presets"));

    QSettings settings;
    forceRedraw = false;
    undoStack.setUndoLimit(settings.value(QStringLiteral("UndoLimit"), 10).toInt());

    addLayerAction = new QAction(tr("Add Layer"), this);
    addLayerAction->setStatusTip(tr("Add a new layer"));
    deleteLayerAction = new QAction(tr("Delete Layer"), this);
    deleteLayerAction->setStatusTip(tr("Delete a layer"));

    mMainTimerDelay = settings.value(QStringLiteral("MainTimerDelay"), 20).toInt();
    mUseFrameBuffer = settings.value(QStringLiteral("UseFrameBuffer"), true).toBool();
    mUsePixelBuffer = settings.value(QStringLiteral("UsePixelBuffer"), true).toBool();
    mUseImageBuffer = settings.value(QStringLiteral("UseImageBuffer"), true).toBool();
    mUseStaticBuffer = settings.value(QStringLiteral("UseStaticBuffer"), true).toBool();
    mRenderWorkArea = settings.value(QStringLiteral("RenderWorkArea"), true).toBool();
    mAnisotropicLevel = settings.value(QStringLiteral("AnisotropicLevel"), 1).toInt();
    mSamples = settings.value(QStringLiteral("Samples"), 0).toInt();
    mMipMapImage = settings.value(QStringLiteral("MipMapImage"), false).toBool();
    mMipMapVideo = settings.value(QStringLiteral("MipMapVideo"), false).toBool();
    mShowEditControls = settings.value(QStringLiteral("ShowEditControls"), true).toBool();

    mAsyncTextures = false;
    mBatchTextures = 0;
    mMaximumTextureSize = 512;
    mMaximumSamples = 0;
    openGLInitialised = false;

    mainTimer->setParent(this);
    mainTimer->setSingleShot(false);
    mainTimer->setInterval(mMainTimerDelay);
}

App::~App()
{
    delete mainTimer;
    mainTimer = nullptr;
    // The synchroniser's destructor waits for every decode step still running.
}

App *App::instance()
{
    return qobject_cast<App *>(QCoreApplication::instance());
}

void App::addDecodeFuture(const QFuture<void> &future)
{
    mDecodeFutures.addFuture(future);
}

void App::waitForDecodes()
{
    mDecodeFutures.waitForFinished();
}

void App::clearFinishedDecodes()
{
    // Keep only the steps still running, so the list stays bounded over a show.
    const QList<QFuture<void>> futures = mDecodeFutures.futures();
    mDecodeFutures.clearFutures();
    for (const QFuture<void> &future : futures) {
        if (!future.isFinished())
            mDecodeFutures.addFuture(future);
    }
}

void App::registerTexture(InterfaceTexture *texture)
{
    textureRegistry.insert(texture->uuid(), texture);
}

void App::unregisterTexture(InterfaceTexture *texture)
{
    textureRegistry.remove(texture->uuid());
}

InterfaceTexture *App::findTexture(const QUuid &uuid) const
{
    return uuid.isNull() ? nullptr : textureRegistry.value(uuid, nullptr);
}

template<typename T>
void App::storeOption(T &member, const char *key, const T &value)
{
    member = value;
    QSettings().setValue(QLatin1String(key), value);
}

void App::setUndoLimit(int limit)
{
    QSettings().setValue(QStringLiteral("UndoLimit"), limit);
    if (limit == undoStack.undoLimit())
        return;
    // The stack accepts a new limit only when empty. Clearing makes it clean,
    // which would let unsaved work be lost on quit: keep it counted as modified.
    const bool wasClean = undoStack.isClean();
    undoStack.clear();
    undoStack.setUndoLimit(limit);
    if (!wasClean)
        undoStack.resetClean();
}

void App::setMainTimerDelay(uint delay)
{
    storeOption(mMainTimerDelay, "MainTimerDelay", int(delay));
}

void App::setUsingFrameBuffers(bool on)
{
    storeOption(mUseFrameBuffer, "UseFrameBuffer", on);
    // Every layer image drawn under the old value is stale.
    forceRedraw = true;
}

void App::setUsingPixelBuffers(bool on)
{
    storeOption(mUsePixelBuffer, "UsePixelBuffer", on);
}

void App::setUsingImageBuffers(bool on)
{
    storeOption(mUseImageBuffer, "UseImageBuffer", on);
}

void App::setUsingStaticBuffers(bool on)
{
    storeOption(mUseStaticBuffer, "UseStaticBuffer", on);
    // Every layer image drawn under the old value is stale.
    forceRedraw = true;
}

void App::setRenderWorkArea(bool on)
{
    storeOption(mRenderWorkArea, "RenderWorkArea", on);
}

void App::setAnisotropicLevel(int level)
{
    storeOption(mAnisotropicLevel, "AnisotropicLevel", level);
}

void App::setSamples(int samples)
{
    storeOption(mSamples, "Samples", samples);
    // Every layer image drawn under the old value is stale.
    forceRedraw = true;
}

void App::setMipMapImage(bool on)
{
    storeOption(mMipMapImage, "MipMapImage", on);
}

void App::setMipMapVideo(bool on)
{
    storeOption(mMipMapVideo, "MipMapVideo", on);
}

void App::setShowEditControls(bool on)
{
    storeOption(mShowEditControls, "ShowEditControls", on);
}

void App::setAsyncTextures(bool on)
{
    storeOption(mAsyncTextures, "AsyncTextures", on);
}

void App::setBatchTextures(int count)
{
    storeOption(mBatchTextures, "BatchTextures", count);
}

bool App::showEditControls() const
{
    const bool altHeld = queryKeyboardModifiers().testFlag(Qt::AltModifier);
    return mShowEditControls != altHeld;
}

bool App::firstRun() const
{
    return QSettings().value(QStringLiteral("FirstRun"), true).toBool();
}

void App::setBackgroundColour(QColor colour)
{
    mBackgroundColour = colour;
    mBackgroundColour.setAlpha(0);
}

QColor readColourSetting(QSettings &settings, const QString &key, const QColor &defaultColour)
{
    return settings.value(key, QVariant(defaultColour)).value<QColor>();
}

void writeColourSetting(QSettings &settings, const QString &key, const QColor &colour)
{
    settings.setValue(key, QVariant(colour));
}
