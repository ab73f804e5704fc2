#ifndef APP_H
#define APP_H

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFutureSynchronizer>
#include <QMap>
#include <QSizeF>
#include <QTimer>
#include <QUndoStack>
#include <QUuid>

#include "pluginmanager.h"

class InterfaceTexture;
class QAction;
class QSettings;
class MainWindow;
class Texture;

// The one application object: owns the undo stack, the options (backed by the
// native settings store), the folders, the main timer and the per-tick counters.
class App : public QApplication
{
    Q_OBJECT

public:
    App(int &argc, char **argv);
    ~App() override;

    static App *instance();

    QUndoStack undoStack;
    bool forceRedraw = false;
    int frameTriangles = 0;
    int frameTextureUploads = 0;
    int frameTextureBytes = 0;
    int pressSequence = 0;
    // Wall clock in ms at the last global-time reference; 0 before any.
    qint64 timeReferenceWallClock = 0;
    qint64 globalTime = 0;
    qint64 globalTimeStep = 0;
    qint64 globalTimeOffset = 0;
    bool openGLInitialised = false;
    QTimer *mainTimer = nullptr;
    QAction *addLayerAction = nullptr;
    QAction *deleteLayerAction = nullptr;

    const QDir &applicationDir() const { return mApplicationDir; }
    const QDir &dataDir() const { return mDataDir; }
    PluginManager *pluginManager() { return &mPluginManager; }
    MainWindow *mainWindowPointer() const { return mMainWindow; }

    // Asynchronous decode steps; the frame driver waits on them each tick.
    void addDecodeFuture(const QFuture<void> &future);
    void waitForDecodes();
    void clearFinishedDecodes();
    int pendingDecodeCount() const { return mDecodeFutures.futures().size(); }

    int undoLimit() const { return undoStack.undoLimit(); }
    int mainTimerDelay() const { return mMainTimerDelay; }
    bool usingFrameBuffers() const { return mUseFrameBuffer; }
    bool usingPixelBuffers() const { return mUsePixelBuffer; }
    bool usingImageBuffers() const { return mUseImageBuffer; }
    bool usingStaticBuffers() const { return mUseStaticBuffer; }
    bool renderWorkArea() const { return mRenderWorkArea; }
    int anisotropicLevel() const { return mAnisotropicLevel; }
    int samples() const { return mSamples; }
    bool mipMapImage() const { return mMipMapImage; }
    bool mipMapVideo() const { return mMipMapVideo; }
    bool showEditControls() const;
    bool asyncTextures() const { return mAsyncTextures; }
    int batchTextures() const { return mBatchTextures; }
    bool firstRun() const;

    int maximumTextureSize() const { return mMaximumTextureSize; }
    int maximumSamples() const { return mMaximumSamples; }
    int effectiveSamples() const { return qMin(mMaximumSamples, mSamples); }
    const QColor &backgroundColour() const { return mBackgroundColour; }

    virtual void setHandleSize(const QSizeF &size) { mHandleSize = size; }
    virtual QSizeF handleSize() const { return mHandleSize; }

    // Textures advanced on every tick, in insertion order, duplicates allowed.
    QList<Texture *> updatingTextures;
    void addUpdatingTexture(Texture *texture) { updatingTextures.append(texture); }
    void removeUpdatingTexture(Texture *texture) { updatingTextures.removeAll(texture); }
    void addTextureBytes(int bytes) { frameTextureBytes += bytes; }
    void addTextureUploads(int count) { frameTextureUploads += count; }

    // Texture sources by QUuid; a new registration under a QUuid replaces the old.
    QMap<QUuid, InterfaceTexture *> textureRegistry;
    void registerTexture(InterfaceTexture *texture);
    void unregisterTexture(InterfaceTexture *texture);
    InterfaceTexture *findTexture(const QUuid &uuid) const;

    static int brushThumbnailSize() { return 50; }
    static int gradientThumbnailSize() { return 50; }
    static int textureThumbnailSize() { return 50; }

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
    void setAsyncTextures(bool on);
    void setBatchTextures(int count);
    void setBackgroundColour(QColor colour);
    void setMaximumTextureSize(int size) { mMaximumTextureSize = size; }
    void setMaximumSamples(int samples) { mMaximumSamples = samples; }
    void setMainWindow(MainWindow *window) { mMainWindow = window; }

signals:
    void contextInitialised();

private:
    template<typename T> void storeOption(T &member, const char *key, const T &value);

    MainWindow *mMainWindow = nullptr;
    bool mUseFrameBuffer = true;
    bool mUsePixelBuffer = true;
    bool mUseImageBuffer = true;
    bool mUseStaticBuffer = true;
    bool mRenderWorkArea = true;
    QColor mBackgroundColour = QColor(0, 0, 0, 0);
    int mMainTimerDelay = 20;
    QFutureSynchronizer<void> mDecodeFutures;
    QDir mApplicationDir;
    QDir mDataDir;
    int mMaximumTextureSize = 512;
    int mMaximumSamples = 0;
    int mAnisotropicLevel = 1;
    int mSamples = 0;
    bool mMipMapImage = false;
    bool mMipMapVideo = false;
    bool mShowEditControls = true;
    PluginManager mPluginManager;
    bool mAsyncTextures = false;
    int mBatchTextures = 0;
    QSizeF mHandleSize;
};

// Colour-valued settings keys, shared by the output window and the colour panel.
QColor readColourSetting(QSettings &settings, const QString &key, const QColor &defaultColour);
void writeColourSetting(QSettings &settings, const QString &key, const QColor &colour);

#endif // APP_H
