#include "pooltasks.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFutureInterfaceBase>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>

namespace {

QMutex mutex;
QWaitCondition ended;
int running = 0;
std::atomic<bool> closed{false};
// The task that runs on this thread, if any.
thread_local const QFutureInterfaceBase *current = nullptr;

} // namespace

QThreadPool *PoolTasks::pool()
{
    // Deliberately never deleted: a pool's destructor waits for its threads.
    static QThreadPool *const threads = new QThreadPool;
    return threads;
}

void PoolTasks::begin()
{
    const QMutexLocker lock(&mutex);
    ++running;
}

void PoolTasks::end()
{
    const QMutexLocker lock(&mutex);
    if (--running == 0)
        ended.wakeAll();
}

void PoolTasks::beginClosing()
{
    closed = true;
}

bool PoolTasks::closing()
{
    return closed;
}

bool PoolTasks::stopping()
{
    return closed || (current && current->isCanceled());
}

bool PoolTasks::close(int boundMs)
{
    closed = true;
    const QDeadlineTimer deadline =
        boundMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(boundMs));
    QMutexLocker lock(&mutex);
    while (running > 0) {
        if (!ended.wait(&mutex, deadline) && running > 0) {
            qWarning().noquote()
                << QStringLiteral("Quitting without waiting longer for %1 file(s) still being read").arg(running);
            return false;
        }
    }
    return true;
}

int PoolTasks::pending()
{
    const QMutexLocker lock(&mutex);
    return running;
}

PoolTasks::Running::Running(const QFutureInterfaceBase &task)
    : mOuter(current)
{
    current = &task;
}

PoolTasks::Running::~Running()
{
    current = mOuter;
}
