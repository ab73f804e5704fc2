#include "pooltasks.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFutureInterfaceBase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <thread>

namespace {

QMutex mutex;
QWaitCondition ended;
int running = 0;
// Tasks within a Finishing.
int finishing = 0;
std::atomic<bool> closed{false};
// The task that runs on this thread, if any.
thread_local const QFutureInterfaceBase *current = nullptr;

// What the pool's watch knows of its tasks. Never deleted: the watch's
// thread and tasks given up at the quit use it to the end of the process.
struct Watch
{
    QMutex mutex;
    QWaitCondition changed;
    QElapsedTimer clock;
    // The pool's own number of threads, before any were added.
    int threads = 0;
    // Tasks queued and not begun.
    int waiting = 0;
    quint64 lastTask = 0;
    // When each task under way began, on the clock.
    QHash<quint64, qint64> began;
    // The tasks under way that have a thread added for them.
    QSet<quint64> held;
};

// Caller holds watch.mutex.
void setThreads(Watch &watch)
{
    PoolTasks::pool()->setMaxThreadCount(watch.threads + watch.held.size());
}

// While work waits, a task under way past HeldMs counts as held and the pool
// gets a thread more; the watch sleeps until the next task is due, or until
// work waits again.
[[noreturn]] void keepWatch(Watch &watch)
{
    QMutexLocker lock(&watch.mutex);
    for (;;) {
        const qint64 now = watch.clock.elapsed();
        qint64 next = -1;
        if (watch.waiting > 0) {
            const int held = watch.held.size();
            for (auto task = watch.began.cbegin(); task != watch.began.cend(); ++task) {
                const qint64 due = task.value() + PoolTasks::HeldMs;
                if (watch.held.contains(task.key()))
                    continue;
                if (due > now)
                    next = next < 0 ? due : qMin(next, due);
                else if (watch.held.size() < PoolTasks::MostHeld)
                    watch.held.insert(task.key());
            }
            if (watch.held.size() != held)
                setThreads(watch);
        }
        watch.changed.wait(&watch.mutex,
                           next < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(next - now));
    }
}

Watch &watch()
{
    static Watch *const watch = [] {
        auto *made = new Watch;
        made->clock.start();
        made->threads = PoolTasks::pool()->maxThreadCount();
        std::thread(keepWatch, std::ref(*made)).detach();
        return made;
    }();
    return *watch;
}

} // namespace

QThreadPool *PoolTasks::pool()
{
    // Deliberately never deleted: a pool's destructor waits for its threads.
    static QThreadPool *const threads = new QThreadPool;
    return threads;
}

void PoolTasks::start(std::function<void()> task, int priority)
{
    begin();
    Watch &tasks = watch();
    {
        const QMutexLocker lock(&tasks.mutex);
        if (tasks.waiting++ == 0)
            tasks.changed.wakeAll();
    }
    pool()->start([&tasks, task]() mutable {
        quint64 id = 0;
        {
            const QMutexLocker lock(&tasks.mutex);
            id = ++tasks.lastTask;
            tasks.began.insert(id, tasks.clock.elapsed());
            // Work still waiting: the watch times this task too.
            if (--tasks.waiting > 0)
                tasks.changed.wakeAll();
        }
        task();
        // What the task holds goes before the application may.
        task = nullptr;
        {
            const QMutexLocker lock(&tasks.mutex);
            tasks.began.remove(id);
            if (tasks.held.remove(id))
                setThreads(tasks);
        }
        end();
    }, priority);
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
    const QDeadlineTimer finishingDeadline{qint64(FinishingMs)};
    QMutexLocker lock(&mutex);
    while (running > 0) {
        const bool inBound = !deadline.hasExpired();
        if (!inBound && (finishing == 0 || finishingDeadline.hasExpired())) {
            qWarning().noquote()
                << QStringLiteral("Quitting without waiting longer for %1 file(s) still being read").arg(running);
            return false;
        }
        ended.wait(&mutex, inBound ? deadline : finishingDeadline);
    }
    return true;
}

int PoolTasks::pending()
{
    const QMutexLocker lock(&mutex);
    return running;
}

int PoolTasks::heldThreads()
{
    Watch &tasks = watch();
    const QMutexLocker lock(&tasks.mutex);
    return tasks.held.size();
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

void PoolTasks::Finishing::begin()
{
    if (mBegun)
        return;
    mBegun = true;
    const QMutexLocker lock(&mutex);
    ++finishing;
}

PoolTasks::Finishing::~Finishing()
{
    if (!mBegun)
        return;
    const QMutexLocker lock(&mutex);
    --finishing;
    // A close waiting past its bound for this task alone stops waiting.
    ended.wakeAll();
}
