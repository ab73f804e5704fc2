#ifndef APP_H
#define APP_H

#include <QApplication>
#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFutureSynchronizer>
#include <QMap>
#include <QPointer>
#include <QSizeF>
#include <QTimer>
#include <QUndoStack>
#include <QUuid>

#include <atomic>

#include "app/controlpaths/controlmanager.h"
#include "app/events/eventmanager.h"
#include "app/events/globaltimer.h"
#include "interfaces/interfaceapp.h"
#include "pluginmanager.h"
#include "statisticentry.h"

class InterfaceControl;
class InterfaceControlListener;
class InterfaceTexture;
class QAction;
class QOpenGLContext;
class QOpenGLDebugMessage;
class QSettings;
class QWindow;
class InterfaceMainWindow;
class Texture;
class Tool;

// The one application object: owns the undo stack, the options (backed by the
// native settings store), the folders, the main timer with the global time,
// the event hubs, the control-path tree, the shared OpenGL contexts, the
// frame counters and the registries, and implements the application
// interface.
class App : public QApplication, public InterfaceApp
{
    Q_OBJECT
    Q_INTERFACES(InterfaceApp)

public:
    App(int &argc, char **argv);
    ~App() override;

    static App *instance();

    QUndoStack *undoStack() { return &mUndoStack; }

    // Every layer redraws its image on the tick after a request, whether or
    // not it changed; the frame driver ends the request after that tick.
    bool forceRedraw() const { return mForceRedraw; }
    void requestRedraw() { mForceRedraw = true; }
    void endRedraw() { mForceRedraw = false; }

    // Counters of what the frames drew and uploaded, added up as they go.
    int frameTriangles() const { return mFrameTriangles; }
    void addTriangles(int count) { mFrameTriangles += count; }
    int frameTextureUploads() const { return mFrameTextureUploads; }
    int frameTextureBytes() const { return mFrameTextureBytes; }
    // Starts the counters of a new tick at 0.
    void resetFrameCounters()
    {
        mFrameTriangles = 0;
        mFrameTextureUploads = 0;
        mFrameTextureBytes = 0;
    }

    // Numbers the presses of the pointer: point moves made during one press
    // merge into one undo step. A new press takes the next number.
    int pressSequence() const { return mPressSequence; }
    void beginPress() { ++mPressSequence; }

    // Wall clock in ms at the last global-time reference; 0 before any.
    qint64 timeReferenceWallClock() const { return mTimeReferenceWallClock; }
    // True once initialiseOpenGL has read the driver's limits.
    bool openGLInitialised() const { return mOpenGLInitialised; }
    const QTimer *mainTimer() const { return mMainTimer; }
    // The layer actions, placed in no menu: the layer panel enables Delete
    // Layer with its own button; a plug-in may place either.
    QAction *addLayerAction() const { return mAddLayerAction; }
    QAction *deleteLayerAction() const { return mDeleteLayerAction; }

    const QDir &applicationDir() const { return mApplicationDir; }
    const QDir &dataDir() const { return mDataDir; }
    PluginManager *pluginManager() { return &mPluginManager; }
    // The main window that the forwarded operations reach; they do nothing
    // before it is set and once its window has been deleted.
    void setMainWindow(InterfaceMainWindow *window);

    // The program begins to quit: no open, storage or upload starts from
    // now on, what is queued is dropped and files still opening stop at
    // their next read. The end waits for those from now on, a bounded time.
    void beginQuit();
    // Waits for the work of other threads to end, up to the bound counted
    // from beginQuit() (from now without it), and ends the OpenGL thread
    // when they all ended.
    // False, with a warning, when files are still being read at the bound:
    // their threads may still use the application, which must then stay.
    bool endWork();
    // Since beginQuit().
    bool quitting() const { return !mQuitDeadline.isForever(); }
    // When the end stops waiting for the file threads; forever before beginQuit().
    QDeadlineTimer quitDeadline() const { return mQuitDeadline; }

    // Asynchronous decode steps; the frame driver waits on them each tick.
    void addDecodeFuture(const QFuture<void> &future);
    void waitForDecodes();
    void clearFinishedDecodes();
    int pendingDecodeCount() const { return mDecodeFutures.futures().size(); }

    int undoLimit() const { return mUndoStack.undoLimit(); }
    int mainTimerDelay() const { return mMainTimerDelay; }
    bool usingFrameBuffers() const { return mUseFrameBuffer; }
    bool usingPixelBuffers() const { return mUsePixelBuffer; }
    bool usingImageBuffers() const { return mUseImageBuffer; }
    bool usingStaticBuffers() const { return mUseStaticBuffer; }
    bool renderWorkArea() const { return mRenderWorkArea; }
    int anisotropicLevel() const override { return mAnisotropicLevel; }
    int samples() const { return mSamples; }
    bool mipMapImage() const override { return mMipMapImage; }
    bool mipMapVideo() const override { return mMipMapVideo; }
    bool showEditControls() const override;
    bool asyncTextures() const override { return mAsyncTextures; }
    int batchTextures() const override { return mBatchTextures; }
    bool firstRun() const;

    int maximumTextureSize() const override { return mMaximumTextureSize; }
    // Whether texture storage may have sides that are not powers of two:
    // decided for the whole run from the first context (or the early probe
    // before it), never from the thread that asks, since the thread pool
    // opens files without a context. False until then: storage is padded.
    bool npotTextures() const { return mNpotTextures; }
    int maximumSamples() const { return mMaximumSamples; }
    int effectiveSamples() const { return qMin(mMaximumSamples, mSamples); }
    const QColor &backgroundColour() const { return mBackgroundColour; }

    virtual void setHandleSize(const QSizeF &size) { mHandleSize = size; }
    virtual QSizeF handleSize() const { return mHandleSize; }

    // The main window's editing flag (a shape is being drawn or edited and
    // shares the main brush's record), kept here for the brushes to read.
    bool toolEditing() const { return mToolEditing; }
    void setToolEditing(bool on) { mToolEditing = on; }

    // The textures registered as updating, in insertion order, duplicates allowed.
    const QList<Texture *> &updatingTextures() const { return mUpdatingTextures; }
    void addUpdatingTexture(Texture *texture) override { mUpdatingTextures.append(texture); }
    void removeUpdatingTexture(Texture *texture) override { mUpdatingTextures.removeAll(texture); }
    void addTextureBytes(int bytes) override { mFrameTextureBytes += bytes; }
    void addTextureUploads(int count) override { mFrameTextureUploads += count; }

    // Texture sources by QUuid; the latest registration under a QUuid is
    // found, and the one before it again once the latest is unregistered.
    void registerTexture(InterfaceTexture *texture) override;
    void unregisterTexture(InterfaceTexture *texture) override;
    InterfaceTexture *findTexture(const QUuid &uuid) const override;

    // Other objects by QUuid; an entry does not keep its object alive and
    // reads as null once the object is destroyed.
    void registerObject(const QUuid &uuid, QObject *object) override;
    void unregisterObject(const QUuid &uuid) override;
    QObject *findObject(const QUuid &uuid) const override;

    // Named counts and sums since they were last taken.
    const QMap<QString, StatisticEntry> &statistics() const { return mStatistics; }
    // Hands over the counts and sums and starts new ones.
    QMap<QString, StatisticEntry> takeStatistics();
    void recordStatistic(const QString &name, qint64 value) override;
    // Runs jobs through OpenGLWorker.
    std::function<bool(const std::function<void()> &job)> openGLThread() const override;

    // Scales a picture down to the maximum texture size, keeping its aspect,
    // and gives the size of its OpenGL storage.
    void fitTextureSize(const QSize &source, QSize &imageSize, QSize &textureSize) const override;
    // The wall clock in ms since the epoch, all 64 bits, so the global time
    // never wraps during a show.
    static qint64 wallClock();
    // Identifies a file by the MD5 of its first 10 MiB; null when unreadable,
    // when it is no regular file (never waiting for a pipe), or when the task
    // on this thread is stopping.
    static QUuid fileHash(const QString &fileName);

    QObject *object() override { return this; }
    QObject *auxiliaryObject() override { return nullptr; }
    QObject *auxiliaryObjectConst() const override { return nullptr; }

    // Forwarded to the main window; harmless while it does not exist.
    QMainWindow *mainWindow() override;
    QWindow *outputWindow() override;
    void registerDockWidget(QDockWidget *dock) override;
    void addBrushSource(QObject *source) override;
    void addTextureSource(QObject *source) override;
    void addPresetInterface(PresetInterface *participant) override;
    void addPictureInterface(PictureInterface *participant) override;
    QWidget *addTexture(const QString &fileName) override;
    QSharedPointer<Texture> brushTexture0() const override;
    QSharedPointer<Texture> brushTexture1() const override;
    void escapeEvent() override;
    void editTool(QSharedPointer<InterfaceLayer> layer, QSharedPointer<InterfaceTool> shape) override;
    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) override;

    // Selections, held weakly. A shape that is no Tool clears the selected shape.
    // Whether a shape is a Tool is answered by the cast that the shapes' library
    // installs as it loads; without it no shape is one.
    using ToolCast = QSharedPointer<Tool> (*)(const QSharedPointer<InterfaceTool> &shape);
    static void setToolCast(ToolCast cast);
    QSharedPointer<Tool> selectedShape() const override { return mSelectedShapeRef.toStrongRef(); }
    QSharedPointer<InterfaceLayer> selectedLayerMask() const override { return mSelectedLayerMaskRef.toStrongRef(); }
    QSharedPointer<InterfaceLayer> currentLayer() const override { return mCurrentLayerRef.toStrongRef(); }

    InterfaceEvents *events() override { return &mEventManager; }

    InterfaceControl *registerControlInput(const QString &path, QObject *target, const char *method) override;
    InterfaceControl *registerControlHandler(const QString &path, QObject *target, const char *method) override;
    void controlInput(const QString &path, const QVariantList &values) override;
    void controlInput(const QString &path, const QVariant &value) override;
    void controlOutput(const QString &path, const QVariantList &values) override;
    void addControlListener(InterfaceControlListener *listener) override;

    // The main timer and the global time in ms: real time (wall clock minus
    // an offset) while the step is 0 or less, else a fixed step per tick.
    GlobalTimer *globalTimer() override { return &mGlobalTimer; }
    // A negative interval uses "MainTimerDelay".
    void startGlobalTimer(qint64 intervalMs) override;
    void stopGlobalTimer() override;
    void setGlobalTimeStep(qint64 stepMs) override;
    qint64 globalTimeStep() const { return mGlobalTimeStep; }
    qint64 globalTime() const override { return mGlobalTime; }
    // Makes the global time run as the remote clock did at the local moment.
    void setGlobalTimeReference(qint64 localMs, qint64 remoteMs) override;

    // Every OpenGL window asks for its context here the first time it renders;
    // all contexts share their objects. Null when creation fails.
    QOpenGLContext *createContext(QWindow *surface);
    // Once per run, with a context current: checks for OpenGL 2.1, reads the
    // driver's limits and emits contextInitialised().
    void initialiseOpenGL(QWindow *surface);
    // Makes an exposed window's context current for a frame: creates it on the
    // window's first frame and runs the one-time check in it. False when the
    // window can't be drawn now (no context, or the check not passed yet).
    bool makeWindowCurrent(QWindow *window, QOpenGLContext *&context);
    // Logs, with the caller's place, the errors OpenGL has pending in the
    // current context and clears them, so that a later limit or state query
    // does not read an old error as its own. A debug context reports its
    // errors through its logger already; nothing then.
    void checkOpenGLErrors(const QString &file, int line);

    static int brushThumbnailSize() { return 50; }
    static int gradientThumbnailSize() { return 50; }
    static int textureThumbnailSize() { return 50; }

    // A count option ("UndoLimit", "MainTimerDelay") as stored. A value the
    // program cannot use, a negative one or one that is no whole number, is
    // refused with a warning, and the default is used instead.
    static int readCountOption(const QSettings &settings, const char *key, int defaultValue);

public slots:
    void setUndoLimit(int limit);
    void setMainTimerDelay(uint delay);
    void setUsingFrameBuffers(bool on);
    void setUsingPixelBuffers(bool on);
    void setUsingImageBuffers(bool on);
    void setUsingStaticBuffers(bool on);
    void setRenderWorkArea(bool on);
    void setAnisotropicLevel(int level);
    void setSamples(int samples);
    void setMipMapImage(bool on);
    void setMipMapVideo(bool on);
    void setShowEditControls(bool on);
    void setAsyncTextures(bool on) override;
    void setBatchTextures(int count) override;
    void setBackgroundColour(QColor colour);
    void setMaximumTextureSize(int size) { mMaximumTextureSize = size; }
    void setNpotTextures(bool on) { mNpotTextures = on; }
    // Media opened before any window has drawn (the texture library's first
    // start, a picture named at start-up) would be judged by the size
    // assumed until then: on the GUI thread, the first call then reads the
    // driver's largest texture size and whether it takes non-power-of-two
    // textures in a context of its own. Later calls, and calls once OpenGL
    // is up, do nothing.
    void knowMaximumTextureSize();
    void setMaximumSamples(int samples) { mMaximumSamples = samples; }
    void setSelectedShape(QSharedPointer<InterfaceTool> shape) override;
    void setSelectedLayerMask(QSharedPointer<InterfaceLayer> layer) override;
    void setCurrentLayer(QSharedPointer<InterfaceLayer> layer) override;
    void onGlobalTimer();
    // Control input "/timestamp": one value, seconds as a floating-point
    // number or milliseconds as any other number.
    void oscTimeStamp(const QString &path, const QVariantList &values);
    void onLogMessage(const QOpenGLDebugMessage &message);

signals:
    void contextInitialised();
    // Declared for plug-ins that look it up, never emitted: the layer hub
    // (events()->layer()) carries every change of the current layer.
    void layerChanged(QSharedPointer<InterfaceLayer> old, QSharedPointer<InterfaceLayer> current);

private:
    template<typename T>
    void storeOption(T &member, const char *key, const T &value);
    QOpenGLContext *shareRoot();
    InterfaceMainWindow *mainWindowInterface() const;

    QUndoStack mUndoStack;
    bool mForceRedraw = false;
    int mFrameTriangles = 0;
    int mFrameTextureUploads = 0;
    int mFrameTextureBytes = 0;
    int mPressSequence = 0;
    qint64 mTimeReferenceWallClock = 0;
    bool mOpenGLInitialised = false;
    bool mTextureSizeProbed = false;
    QTimer *mMainTimer = nullptr;
    QAction *mAddLayerAction = nullptr;
    QAction *mDeleteLayerAction = nullptr;
    QList<Texture *> mUpdatingTextures;
    // Library files may repeat a uuid: every live source under it is kept,
    // the latest registration last, so the uuid stays findable while any lives.
    QMap<QUuid, QList<InterfaceTexture *>> mTextureRegistry;
    QMap<QUuid, QPointer<QObject>> mObjectRegistry;
    QMap<QString, StatisticEntry> mStatistics;
    QPointer<QMainWindow> mMainWindow;
    InterfaceMainWindow *mMainWindowInterface = nullptr;
    QWeakPointer<Tool> mSelectedShapeRef;
    QWeakPointer<InterfaceLayer> mSelectedLayerMaskRef;
    QWeakPointer<InterfaceLayer> mCurrentLayerRef;
    bool mUseFrameBuffer = true;
    bool mUsePixelBuffer = true;
    bool mUseImageBuffer = true;
    bool mUseStaticBuffer = true;
    bool mRenderWorkArea = true;
    QColor mBackgroundColour = QColor(0, 0, 0, 0);
    int mMainTimerDelay = 20;
    QFutureSynchronizer<void> mDecodeFutures;
    // When the end stops waiting for files still being read; set at beginQuit().
    QDeadlineTimer mQuitDeadline{QDeadlineTimer::Forever};
    QDir mApplicationDir;
    QDir mDataDir;
    // Read by the thread pool as it opens files.
    std::atomic<int> mMaximumTextureSize{512};
    std::atomic<bool> mNpotTextures{false};
    int mMaximumSamples = 0;
    bool mCheckingOpenGL = false;
    // Read by the audio output's thread through the video textures.
    std::atomic<qint64> mGlobalTime{0};
    qint64 mGlobalTimeStep = 0;
    qint64 mGlobalTimeOffset = 0;
    int mAnisotropicLevel = 1;
    int mSamples = 0;
    bool mMipMapImage = false;
    bool mMipMapVideo = false;
    bool mShowEditControls = true;
    PluginManager mPluginManager;
    EventManager mEventManager;
    ControlManager mControlManager;
    GlobalTimer mGlobalTimer;
    // The context every other one shares with (shareRoot).
    QOpenGLContext *mShareRoot = nullptr;
    // A context was made for a window.
    bool mContextMade = false;
    bool mAsyncTextures = false;
    int mBatchTextures = 0;
    QSizeF mHandleSize;
    bool mToolEditing = false;
};

// Colour-valued settings keys, shared by the output window and the colour panel.
QColor readColourSetting(QSettings &settings, const QString &key, const QColor &defaultColour);
void writeColourSetting(QSettings &settings, const QString &key, const QColor &colour);

// The smallest power of two not below n (1 for n <= 1).
int nextPowerOfTwo(int n);

#endif // APP_H
