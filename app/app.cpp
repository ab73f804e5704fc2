#include "app.h"

#include "app/allocatorsettings.h"
#include "app/events/eventlayer.h"
#include "app/files/regularfile.h"
#include "app/interfacemainwindow.h"
#include "app/opengl/earlytexturesize.h"
#include "app/opengl/openglcapabilities.h"
#include "app/opengl/openglworker.h"
#include "app/pooltasks.h"
#include "interfaces/interfacetexture.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QOpenGLDebugLogger>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_2_1>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include <GL/glu.h>

#include <limits>

namespace {

App::ToolCast toolCast = nullptr;

// How long the application's end waits for files still being read.
constexpr int QuitWaitMs = 1000;

const char *profileName(QSurfaceFormat::OpenGLContextProfile profile)
{
    switch (profile) {
    case QSurfaceFormat::NoProfile:
        return "None";
    case QSurfaceFormat::CoreProfile:
        return "Core";
    case QSurfaceFormat::CompatibilityProfile:
        return "Compatibility";
    }
    return "";
}

const char *renderableTypeName(QSurfaceFormat::RenderableType type)
{
    switch (type) {
    case QSurfaceFormat::DefaultRenderableType:
        return "Default";
    case QSurfaceFormat::OpenGL:
        return "OpenGL";
    case QSurfaceFormat::OpenGLES:
        return "OpenGL ES 2.0";
    case QSurfaceFormat::OpenVG:
        return "OpenVG";
    }
    return nullptr;
}

const char *glString(QOpenGLFunctions *functions, GLenum name)
{
    return reinterpret_cast<const char *>(functions->glGetString(name));
}

void logContext(QOpenGLContext *context)
{
    QOpenGLFunctions *functions = context->functions();
    const QSurfaceFormat format = context->format();
    qDebug() << "OpenGL Vendor:" << glString(functions, GL_VENDOR);
    qDebug() << "OpenGL Renderer:" << glString(functions, GL_RENDERER);
    qDebug() << "OpenGL Version:" << glString(functions, GL_VERSION);
    qDebug() << "OpenGL Major Version:" << format.majorVersion();
    qDebug() << "OpenGL Minor Version:" << format.minorVersion();
    qDebug() << "Buffer Sizes:"
             << "R" << format.redBufferSize() << "G" << format.greenBufferSize() << "B" << format.blueBufferSize()
             << "A" << format.alphaBufferSize();
    qDebug() << "OpenGL Profile:" << profileName(format.profile());
    if (const char *renderable = renderableTypeName(format.renderableType()))
        qDebug() << "OpenGL Rendering Backend:" << renderable;
    qDebug() << "OpenGL Stereo Buffers:" << format.stereo();
    qDebug() << "OpenGL Debug Context:" << format.testOption(QSurfaceFormat::DebugContext);
    qDebug() << "OpenGL Deprecated Functions:" << format.testOption(QSurfaceFormat::DeprecatedFunctions);
    qDebug() << "OpenGL Depth Buffer Size:" << format.depthBufferSize();
    qDebug() << "OpenGL Samples:" << format.samples();
    qDebug() << "OpenGL Swap Interval:" << format.swapInterval();
}

// Reads one integer limit; an error after the query leaves the value as it was.
void readLimit(QOpenGLFunctions *functions, GLenum name, int &value)
{
    GLint limit = 0;
    functions->glGetIntegerv(name, &limit);
    if (functions->glGetError() == GL_NO_ERROR)
        value = limit;
}

// What App::openGLThread hands out.
bool runOnOpenGLThread(const std::function<void()> &job)
{
    return OpenGLWorker::run([&job](QOpenGLFunctions_2_1 *) { job(); });
}

} // namespace

int App::readCountOption(const QSettings &settings, const char *key, int defaultValue)
{
    const QVariant stored = settings.value(QLatin1String(key), defaultValue);
    bool ok = false;
    const int value = stored.toInt(&ok);
    // A negative timer delay would stop all rendering; a negative undo limit means nothing.
    if (ok && value >= 0)
        return value;
    qWarning().noquote() << QStringLiteral("Option \"%1\" is %2, not a whole number of 0 or more; %3 is used")
                                .arg(QLatin1String(key), stored.toString())
                                .arg(defaultValue);
    return defaultValue;
}

App::App(int &argc, char **argv)
    : QApplication(argc, argv)
{
    AllocatorSettings::apply();
    mDecodeFutures.setCancelOnWait(false);
    mMainTimer = new QTimer();

    mApplicationDir = QDir(applicationDirPath());
    mDataDir = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    mDataDir.mkpath(QStringLiteral("presets"));

    QSettings settings;
    // 0: the stack keeps every step.
    mUndoStack.setUndoLimit(readCountOption(settings, "UndoLimit", 10));

    mAddLayerAction = new QAction(tr("Add Layer"), this);
    mAddLayerAction->setStatusTip(tr("Add a new layer"));
    mDeleteLayerAction = new QAction(tr("Delete Layer"), this);
    mDeleteLayerAction->setStatusTip(tr("Delete a layer"));

    // 0: a tick whenever the event loop is free.
    mMainTimerDelay = readCountOption(settings, "MainTimerDelay", 20);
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

    registerControlInput(QStringLiteral("/timestamp"), this, "oscTimeStamp");

    mMainTimer->setParent(this);
    mMainTimer->setSingleShot(false);
    mMainTimer->setInterval(mMainTimerDelay);
    connect(mMainTimer, &QTimer::timeout, this, &App::onGlobalTimer);
}

App::~App()
{
    endWork();
    // Before the platform's connection goes with the application.
    delete mShareRoot;
    delete mMainTimer;
    mMainTimer = nullptr;
    // The synchroniser's destructor waits for every decode step still running.
}

void App::beginQuit()
{
    if (!mQuitDeadline.isForever())
        return;
    mQuitDeadline.setRemainingTime(QuitWaitMs);
    PoolTasks::beginClosing();
    OpenGLWorker::refuseJobs();
}

bool App::endWork()
{
    beginQuit();
    // Files still opening on the thread pool stop at their next read, and
    // those not begun are skipped; one whose reading the system holds (a hung
    // network mount) is not waited for beyond the bound.
    const bool ended = PoolTasks::close(int(mQuitDeadline.remainingTime()));
    // Past the bound the process ends without destroying anything: the
    // OpenGL thread is not waited for either, while a part of a job it was
    // given before the quit (a large storage) may still be under way.
    if (ended)
        OpenGLWorker::stop();
    return ended;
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
    // The steps are the tick's: a texture opened on the thread pool has
    // nothing to wait for.
    if (QThread::currentThread() == thread())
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
    QList<InterfaceTexture *> &sources = mTextureRegistry[texture->uuid()];
    sources.removeAll(texture);
    sources.append(texture);
}

void App::unregisterTexture(InterfaceTexture *texture)
{
    const auto entry = mTextureRegistry.find(texture->uuid());
    if (entry == mTextureRegistry.end())
        return;
    entry->removeAll(texture);
    if (entry->isEmpty())
        mTextureRegistry.erase(entry);
}

InterfaceTexture *App::findTexture(const QUuid &uuid) const
{
    if (uuid.isNull())
        return nullptr;
    const QList<InterfaceTexture *> sources = mTextureRegistry.value(uuid);
    return sources.isEmpty() ? nullptr : sources.last();
}

void App::registerObject(const QUuid &uuid, QObject *object)
{
    mObjectRegistry.insert(uuid, object);
}

void App::unregisterObject(const QUuid &uuid)
{
    mObjectRegistry.remove(uuid);
}

QObject *App::findObject(const QUuid &uuid) const
{
    return mObjectRegistry.value(uuid).data();
}

QMap<QString, StatisticEntry> App::takeStatistics()
{
    QMap<QString, StatisticEntry> taken;
    taken.swap(mStatistics);
    return taken;
}

void App::recordStatistic(const QString &name, qint64 value)
{
    StatisticEntry &entry = mStatistics[name];
    if (entry.name != name)
        entry = StatisticEntry{name, 0, 0};
    ++entry.count;
    entry.sum += value;
}

std::function<bool(const std::function<void()> &job)> App::openGLThread() const
{
    // Nothing of this object: the worker's own checks make it safe from any
    // thread at any time.
    return runOnOpenGLThread;
}

void App::knowMaximumTextureSize()
{
    if (mOpenGLInitialised || mTextureSizeProbed || QThread::currentThread() != thread())
        return;
    mTextureSizeProbed = true;
    bool npot = false;
    const int size = EarlyTextureSize::read(&npot);
    mNpotTextures = npot;
    if (size <= 0) {
        qWarning().noquote() << QStringLiteral("The largest texture size could not be read; %1 is assumed until the "
                                               "first window draws")
                                    .arg(mMaximumTextureSize.load());
        return;
    }
    mMaximumTextureSize = size;
    qDebug().noquote() << QStringLiteral("Largest texture size: %1").arg(size);
}

void App::fitTextureSize(const QSize &source, QSize &imageSize, QSize &textureSize) const
{
    const int limit = maximumTextureSize();
    const int width = source.width();
    const int height = source.height();
    imageSize = source;
    if (width > limit || height > limit) {
        const float heightRatio = float(height) / float(limit);
        const float widthRatio = float(width) / float(limit);
        const float ratio = heightRatio > widthRatio ? heightRatio : widthRatio;
        // Truncation can make a thin side 0, which every texture reads as a
        // failed load: a side that had pixels keeps at least one.
        const auto scaled = [ratio](int side) { return side > 0 ? qMax(1, int(float(side) / ratio)) : side; };
        imageSize = QSize(scaled(width), scaled(height));
    }

    textureSize = imageSize;
    if (!mNpotTextures)
        textureSize = QSize(nextPowerOfTwo(textureSize.width()), nextPowerOfTwo(textureSize.height()));
}

qint64 App::wallClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QUuid App::fileHash(const QString &fileName)
{
    qDebug() << QStringLiteral("Creating hash for %1").arg(fileName);
    QFile file(fileName);
    if (!RegularFile::open(file))
        return QUuid();

    // Only the first 10 MiB, so identifying a long video stays cheap.
    const qint64 chunkSize = 1024 * 1024;
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int chunk = 0; chunk < 10; ++chunk) {
        // A hash the application no longer wants is given up half-read.
        if (PoolTasks::stopping())
            return QUuid();
        const QByteArray data = file.read(chunkSize);
        if (data.isEmpty())
            break;
        hash.addData(data);
    }
    return QUuid::fromRfc4122(hash.result());
}

void App::setMainWindow(InterfaceMainWindow *window)
{
    mMainWindowInterface = window;
    mMainWindow = window ? window->mainWindow() : nullptr;
}

InterfaceMainWindow *App::mainWindowInterface() const
{
    return mMainWindow ? mMainWindowInterface : nullptr;
}

QMainWindow *App::mainWindow()
{
    return mMainWindow.data();
}

QWindow *App::outputWindow()
{
    InterfaceMainWindow *window = mainWindowInterface();
    return window ? window->outputWindow() : nullptr;
}

void App::registerDockWidget(QDockWidget *dock)
{
    if (InterfaceMainWindow *window = mainWindowInterface())
        window->registerDockWidget(dock);
}

void App::addBrushSource(QObject *source)
{
    if (InterfaceMainWindow *window = mainWindowInterface())
        window->addBrushSource(source);
}

void App::addTextureSource(QObject *source)
{
    if (InterfaceMainWindow *window = mainWindowInterface())
        window->addTextureSource(source);
}

void App::addPresetInterface(PresetInterface *participant)
{
    if (InterfaceMainWindow *window = mainWindowInterface())
        window->addPresetInterface(participant);
}

void App::addPictureInterface(PictureInterface *participant)
{
    if (InterfaceMainWindow *window = mainWindowInterface())
        window->addPictureInterface(participant);
}

QWidget *App::addTexture(const QString &fileName)
{
    InterfaceMainWindow *window = mainWindowInterface();
    return window ? window->addTexture(fileName) : nullptr;
}

QSharedPointer<Texture> App::brushTexture0() const
{
    InterfaceMainWindow *window = mainWindowInterface();
    return window ? window->brushTexture0() : QSharedPointer<Texture>();
}

QSharedPointer<Texture> App::brushTexture1() const
{
    InterfaceMainWindow *window = mainWindowInterface();
    return window ? window->brushTexture1() : QSharedPointer<Texture>();
}

void App::escapeEvent()
{
    if (InterfaceMainWindow *window = mainWindowInterface())
        window->escapeEvent();
}

void App::editTool(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> shape)
{
    if (InterfaceMainWindow *window = mainWindowInterface())
        window->editTool(layer, shape);
}

QSharedPointer<InterfaceLayer> App::findLayer(const QUuid &uuid)
{
    InterfaceMainWindow *window = mainWindowInterface();
    return window ? window->findLayer(uuid) : QSharedPointer<InterfaceLayer>();
}

void App::setToolCast(ToolCast cast)
{
    toolCast = cast;
}

void App::setSelectedShape(QSharedPointer<InterfaceTool> shape)
{
    mSelectedShapeRef = toolCast ? toolCast(shape) : QSharedPointer<Tool>();
    if (InterfaceMainWindow *window = mainWindowInterface())
        window->markToolDecoration();
}

void App::setSelectedLayerMask(QSharedPointer<InterfaceLayer> layer)
{
    mSelectedLayerMaskRef = layer;
    if (InterfaceMainWindow *window = mainWindowInterface())
        window->markToolDecoration();
}

void App::setCurrentLayer(QSharedPointer<InterfaceLayer> layer)
{
    const QSharedPointer<InterfaceLayer> old = mCurrentLayerRef.toStrongRef();
    if (old == layer)
        return;
    EventLayer *hub = events()->layer();
    // The main window ends the shape being edited before the layer changes.
    emit hub->layerAboutToChange();
    mCurrentLayerRef = layer;
    // The work area shows the current layer's shapes.
    if (InterfaceMainWindow *window = mainWindowInterface())
        window->markToolDecoration();
    emit hub->layerChanged(old, layer);
    emit hub->layerSelected(layer);
}

InterfaceControl *App::registerControlInput(const QString &path, QObject *target, const char *method)
{
    return mControlManager.registerInput(path, target, method);
}

InterfaceControl *App::registerControlHandler(const QString &path, QObject *target, const char *method)
{
    return mControlManager.registerHandler(path, target, method);
}

void App::controlInput(const QString &path, const QVariantList &values)
{
    mControlManager.input(path, values);
}

void App::controlInput(const QString &path, const QVariant &value)
{
    mControlManager.input(path, value);
}

void App::controlOutput(const QString &path, const QVariantList &values)
{
    mControlManager.controlOutput(path, values);
}

void App::addControlListener(InterfaceControlListener *listener)
{
    mControlManager.addListener(listener);
}

void App::startGlobalTimer(qint64 intervalMs)
{
    if (mGlobalTimeStep > 0)
        mGlobalTime = 0;
    const qint64 interval =
        intervalMs < 0 ? mMainTimerDelay : qMin<qint64>(intervalMs, std::numeric_limits<int>::max());
    mMainTimer->start(int(interval));
}

void App::stopGlobalTimer()
{
    mMainTimer->stop();
}

void App::setGlobalTimeStep(qint64 stepMs)
{
    mGlobalTimeStep = stepMs;
}

void App::setGlobalTimeReference(qint64 localMs, qint64 remoteMs)
{
    const qint64 clock = wallClock();
    mGlobalTimeOffset = localMs - remoteMs;
    mGlobalTime = clock - mGlobalTimeOffset;
    mTimeReferenceWallClock = clock;
}

void App::onGlobalTimer()
{
    if (mGlobalTimeStep <= 0)
        mGlobalTime = wallClock() - mGlobalTimeOffset;
    // All three carry the same time, whatever their receivers change.
    const qint64 time = mGlobalTime;
    emit mGlobalTimer.frameStart(time);
    emit mGlobalTimer.frameProcess(time);
    emit mGlobalTimer.frameEnd(time);
    if (mGlobalTimeStep > 0)
        mGlobalTime = mGlobalTime + mGlobalTimeStep;
}

void App::oscTimeStamp(const QString &, const QVariantList &values)
{
    if (values.size() != 1)
        return;
    mGlobalTimeStep = 0;
    const QVariant &value = values.first();
    // Control messages usually carry single-precision floats: seconds, like doubles.
    const bool seconds = value.userType() == QMetaType::Double || value.userType() == QMetaType::Float;
    const qint64 remote = seconds ? qint64(value.toDouble() * 1000.0) : value.toLongLong();
    setGlobalTimeReference(wallClock(), remote);
}

QOpenGLContext *App::shareRoot()
{
    // Made with the first window's context and kept to the end, never current:
    // the share group outlives every window, so a texture made while none is
    // open (its storage made on the OpenGL thread) draws in the windows opened
    // later, and a name deleted later is deleted in the group that made it.
    if (mShareRoot)
        return mShareRoot;
    auto *root = new QOpenGLContext;
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(24);
    format.setSamples(effectiveSamples());
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    root->setFormat(format);
    if (!root->create()) {
        delete root;
        return nullptr;
    }
    mShareRoot = root;
    return root;
}

bool App::makeWindowCurrent(QWindow *window, QOpenGLContext *&context)
{
    if (!context) {
        context = createContext(window);
        if (!context)
            return false;
    }
    if (!context->makeCurrent(window))
        return false;
    // The check may show a message box, after which the context is made current again.
    if (!mOpenGLInitialised) {
        initialiseOpenGL(window);
        if (!context->makeCurrent(window))
            return false;
    }
    // Frames arriving while the version check's message box is up find no usable context.
    return mOpenGLInitialised;
}

QOpenGLContext *App::createContext(QWindow *surface)
{
    // Every context shares with the root, whatever is current now, so objects
    // made in one exist in all.
    QOpenGLContext *root = shareRoot();
    if (!root) {
        qWarning() << "Can't create an OpenGL context";
        return nullptr;
    }
    // The first context the program draws with tells what the driver gave.
    const bool first = !mContextMade;
    QOpenGLContext *context = new QOpenGLContext(surface);
    context->setFormat(root->format());
    context->setShareContext(root);
    if (!context->create()) {
        qWarning() << "Can't create an OpenGL context";
        context->deleteLater();
        return nullptr;
    }
    // A window closed while its first frame is on its way has no surface to
    // make current: its context has no functions to log with then.
    if (context->makeCurrent(surface) && first)
        logContext(context);
    if (!context->makeCurrent(surface)) {
        qWarning() << "Can't make the OpenGL context current";
        context->deleteLater();
        return nullptr;
    }

    if (context->format().testOption(QSurfaceFormat::DebugContext)) {
        QOpenGLDebugLogger *logger = new QOpenGLDebugLogger(context);
        if (logger->initialize()) {
            connect(logger, &QOpenGLDebugLogger::messageLogged, this, &App::onLogMessage);
            logger->startLogging(QOpenGLDebugLogger::AsynchronousLogging);
            if (first) {
                logger->logMessage(QOpenGLDebugMessage::createApplicationMessage(
                    QStringLiteral("OpenGL Logging Started"), 0, QOpenGLDebugMessage::NotificationSeverity,
                    QOpenGLDebugMessage::OtherType));
            }
        } else {
            delete logger;
        }
    }
    mContextMade = true;
    return context;
}

void App::initialiseOpenGL(QWindow *)
{
    // Another window may render while the version error box is up: check once.
    if (mOpenGLInitialised || mCheckingOpenGL)
        return;
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context) {
        qWarning() << "OpenGL initialisation needs a current context";
        return;
    }
    QOpenGLFunctions *functions = context->functions();
    functions->initializeOpenGLFunctions();

    const QString gluVersion = QString::fromLatin1(reinterpret_cast<const char *>(gluGetString(GLU_VERSION)));
    const QString renderer = QString::fromLatin1(glString(functions, GL_RENDERER));
    const QString vendor = QString::fromLatin1(glString(functions, GL_VENDOR));
    const QString version = QString::fromLatin1(glString(functions, GL_VERSION));
    qDebug() << "OpenGL Information:" << QStringLiteral("GL_VERSION: %1").arg(version)
             << QStringLiteral("GL_VENDOR: %1").arg(vendor) << QStringLiteral("GL_RENDERER: %1").arg(renderer)
             << QStringLiteral("GLU_VERSION: %1").arg(gluVersion);

    QOpenGLFunctions_2_1 *functions21 = context->versionFunctions<QOpenGLFunctions_2_1>();
    if (!functions21 || !functions21->initializeOpenGLFunctions()) {
        mCheckingOpenGL = true;
        const QString message = tr("OpenGL version 2.1 required - only found %1").arg(version);
        QMessageBox::critical(nullptr, tr("OpenGL Version Error"), message, QMessageBox::Ok);
        qFatal("%s", qPrintable(message));
    }

    int maximumTextureSize = mMaximumTextureSize;
    readLimit(functions, GL_MAX_TEXTURE_SIZE, maximumTextureSize);
    mMaximumTextureSize = maximumTextureSize;
    readLimit(functions, GL_MAX_SAMPLES, mMaximumSamples);
    const OpenGLCapabilities capabilities = OpenGLCapabilities::read(context);
    OpenGLCapabilities::setCurrent(capabilities);
    mNpotTextures = capabilities.npotTextures;
    // Textures opened on the thread pool get their storage there, ahead of their first draw.
    OpenGLWorker::start(context);

    mOpenGLInitialised = true;
    emit contextInitialised();
}

void App::checkOpenGLErrors(const QString &file, int line)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context || context->format().testOption(QSurfaceFormat::DebugContext))
        return;
    QOpenGLFunctions *functions = context->functions();
    // A lost context reports its loss on every call: read a bounded number.
    const int mostErrors = 16;
    for (int read = 0; read < mostErrors; ++read) {
        const GLenum error = functions->glGetError();
        if (error == GL_NO_ERROR)
            return;
        qWarning().noquote()
            << QStringLiteral("OpenGL error 0x%1 at %2:%3").arg(error, 4, 16, QLatin1Char('0')).arg(file).arg(line);
    }
}

void App::onLogMessage(const QOpenGLDebugMessage &message)
{
    qDebug().noquote() << message.message();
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
    if (limit == mUndoStack.undoLimit())
        return;
    // The stack accepts a new limit only when empty. Clearing makes it clean,
    // which would let unsaved work be lost on quit: keep it counted as modified.
    const bool wasClean = mUndoStack.isClean();
    mUndoStack.clear();
    mUndoStack.setUndoLimit(limit);
    if (!wasClean)
        mUndoStack.resetClean();
}

void App::setMainTimerDelay(uint delay)
{
    storeOption(mMainTimerDelay, "MainTimerDelay", int(delay));
}

void App::setUsingFrameBuffers(bool on)
{
    storeOption(mUseFrameBuffer, "UseFrameBuffer", on);
    // Every layer image drawn under the old value is stale.
    requestRedraw();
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
    requestRedraw();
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
    requestRedraw();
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

int nextPowerOfTwo(int n)
{
    int power = 1;
    while (power < n && power <= std::numeric_limits<int>::max() / 2)
        power *= 2;
    return power;
}
