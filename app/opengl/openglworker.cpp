#include "openglworker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QReadWriteLock>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

namespace {

using Job = std::function<void(QOpenGLFunctions_2_1 *)>;

// Set as the program quits: no job runs from then on.
std::atomic<bool> refusing{false};

// The longest pause after a part: a part the system held up that long
// (swapping) need not hold up the jobs after it as long again.
constexpr qint64 longestPauseNs = 50 * 1000 * 1000;

// On the OpenGL thread, since the part under way began; invalid elsewhere.
thread_local QElapsedTimer partTimer;

// Leaves the driver to the drawing threads as long as the part that ends took.
void pauseAfterPart()
{
    QThread::usleep(quint64(qBound<qint64>(1000, partTimer.nsecsElapsed(), longestPauseNs) / 1000));
    partTimer.start();
}

class WorkerThread : public QThread
{
public:
    WorkerThread(QOpenGLContext *context, QOffscreenSurface *surface)
        : mContext(context)
        , mSurface(surface)
        , mGroup(context->shareGroup())
    {
        mContext->moveToThread(this);
    }
    ~WorkerThread() override { delete mSurface; }

    // Kept alive by the thread's own context.
    QOpenGLContextGroup *shareGroup() const { return mGroup; }

    // Whether the job ran.
    bool submit(const Job &job)
    {
        Pending pending{&job};
        QMutexLocker lock(&mMutex);
        // Read under the lock, so that no job gets past dropWaiting().
        if (refusing)
            return false;
        mJobs.append(&pending);
        mChanged.wakeAll();
        while (!pending.done)
            mChanged.wait(&mMutex);
        return pending.ran;
    }

    // The jobs waiting are told they did not run.
    void dropWaiting()
    {
        QMutexLocker lock(&mMutex);
        for (Pending *pending : qAsConst(mJobs))
            pending->done = true;
        mJobs.clear();
        mChanged.wakeAll();
    }

    void finish()
    {
        {
            QMutexLocker lock(&mMutex);
            mStopping = true;
            mChanged.wakeAll();
        }
        wait();
    }

protected:
    void run() override
    {
        QOpenGLFunctions_2_1 *f =
            mContext->makeCurrent(mSurface) ? mContext->versionFunctions<QOpenGLFunctions_2_1>() : nullptr;
        if (f && !f->initializeOpenGLFunctions())
            f = nullptr;
        if (!f)
            qWarning() << "The OpenGL thread has no context: textures are made while drawing";
        QMutexLocker lock(&mMutex);
        for (;;) {
            while (mJobs.isEmpty() && !mStopping)
                mChanged.wait(&mMutex);
            if (mJobs.isEmpty())
                break;
            Pending *pending = mJobs.takeFirst();
            lock.unlock();
            if (f) {
                partTimer.start();
                (*pending->job)(f);
                // Another context may use what the job made as soon as it is told.
                f->glFinish();
            }
            lock.relock();
            pending->ran = f != nullptr;
            pending->done = true;
            mChanged.wakeAll();
            // Its caller goes on meanwhile; the next job waits.
            if (f) {
                lock.unlock();
                pauseAfterPart();
                lock.relock();
            }
        }
        lock.unlock();
        mContext->doneCurrent();
        delete mContext;
    }

private:
    struct Pending
    {
        const Job *job;
        bool done = false;
        bool ran = false;
    };

    QOpenGLContext *mContext;
    QOffscreenSurface *mSurface;
    QOpenGLContextGroup *mGroup;
    QMutex mMutex;
    QWaitCondition mChanged;
    QList<Pending *> mJobs;
    bool mStopping = false;
};

// Callers read the thread under the lock; stopping writes it.
QReadWriteLock workerLock;
WorkerThread *worker = nullptr;

} // namespace

bool OpenGLWorker::start(QOpenGLContext *share)
{
    if (!share)
        return false;
    QWriteLocker lock(&workerLock);
    if (worker && worker->shareGroup() == share->shareGroup())
        return true;
    // The program's contexts all went and new ones began a group of their own.
    if (worker) {
        worker->finish();
        delete worker;
        worker = nullptr;
    }
    auto *surface = new QOffscreenSurface;
    surface->setFormat(share->format());
    surface->create();
    auto *context = new QOpenGLContext;
    context->setFormat(share->format());
    context->setShareContext(share);
    if (!surface->isValid() || !context->create() || !context->shareContext()) {
        qWarning() << "Couldn't make a shared OpenGL context: textures are made while drawing";
        delete context;
        delete surface;
        return false;
    }
    worker = new WorkerThread(context, surface);
    worker->setObjectName(QStringLiteral("OpenGL textures"));
    worker->start();
    return true;
}

void OpenGLWorker::stop()
{
    QWriteLocker lock(&workerLock);
    if (!worker)
        return;
    worker->finish();
    delete worker;
    worker = nullptr;
}

void OpenGLWorker::refuseJobs()
{
    refusing = true;
    QReadLocker lock(&workerLock);
    if (worker)
        worker->dropWaiting();
}

bool OpenGLWorker::pauseBetweenParts()
{
    if (!partTimer.isValid() || refusing)
        return false;
    pauseAfterPart();
    return !refusing;
}

bool OpenGLWorker::isRunning()
{
    QReadLocker lock(&workerLock);
    return worker != nullptr;
}

bool OpenGLWorker::run(const std::function<void(QOpenGLFunctions_2_1 *)> &job)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return false;
    QReadLocker lock(&workerLock);
    return worker && worker->submit(job);
}
