#include "pooltasks.h"

#include "threadpriority.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <limits>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QMutex mutex;
QWaitCondition ended;
int running = 0;
// Tasks within a Finishing.
int finishing = 0;
std::atomic<bool> closed{false};
// Set by shut(): tasks started from then on are kept, not run.
bool shutDown = false;
// The task that runs on this thread, if any.
thread_local const std::function<bool()> *current = nullptr;

// A task under way, as the watch last looked at it.
struct Underway
{
    // The processor time its thread has used, read by the watch.
    clockid_t cpuClock;
    // Its thread, for its state.
    pid_t thread = 0;
    // When the watch last looked, on its clock, and the thread's processor
    // time then, in milliseconds.
    qint64 lookedAt = 0;
    qint64 cpuAt = 0;
    bool held = false;
    // Of the yielding share on a thread not lowered yet: its processor time
    // at its start.
    bool yielding = false;
    qint64 startCpu = 0;
};

// Processor time after which a task of the yielding share counts as
// computing, and its thread is lowered.
const qint64 computingMs = 10;

// What the pool's watch knows of its tasks. Never deleted: the watch's
// thread and tasks given up at the quit use it to the end of the process.
struct Watch
{
    QMutex mutex;
    QWaitCondition changed;
    QElapsedTimer clock;
    // The pool's own number of threads, before any were added.
    int threads = 0;
    quint64 lastTask = 0;
    QHash<quint64, Underway> underway;
    int held = 0;
    bool toldFull = false;
    std::function<void()> heldChanged;
    // Tasks of the full share that a lowered thread started: the watch gives
    // them to the pool, so that a thread the pool makes for them is not
    // lowered too (a thread inherits its maker's priority).
    std::vector<std::function<void()>> fullStarts;
};

QThreadPool *yieldingPool()
{
    // Never deleted, as PoolTasks::pool().
    static QThreadPool *const threads = new QThreadPool;
    return threads;
}

qint64 cpuMs(clockid_t clock)
{
    timespec time{};
    if (clock_gettime(clock, &time) != 0)
        return 0;
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// Whether the thread waits to run (or runs): a busy thread that a loaded
// machine gives little time is not waiting on a file.
bool runnable(pid_t thread)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "tid (name) S ...": the name may hold spaces and brackets.
    const QByteArray line = stat.read(512);
    const int close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line.at(close + 2) == 'R';
}

// The first number a file of the system holds, or the largest there is.
qint64 systemNumber(const char *path, const QByteArray &key = QByteArray())
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::numeric_limits<qint64>::max();
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.startsWith(key))
            continue;
        bool ok = false;
        const qint64 number = line.mid(key.size()).simplified().split(' ').value(0).toLongLong(&ok);
        return ok ? number : std::numeric_limits<qint64>::max();
    }
    return std::numeric_limits<qint64>::max();
}

// Threads the system gives a process: the user's processes and threads, and
// the address space or memory their stacks reserve where that is bounded.
qint64 systemThreads()
{
    qint64 most = std::numeric_limits<qint64>::max();
    rlimit limit{};
    if (getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        most = qint64(limit.rlim_cur);
    size_t stack = 8 << 20;
    pthread_attr_t defaults;
    if (pthread_getattr_default_np(&defaults) == 0) {
        pthread_attr_getstacksize(&defaults, &stack);
        pthread_attr_destroy(&defaults);
    }
    stack = std::max<size_t>(stack, 1 << 16);
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        most = qMin(most, qint64(limit.rlim_cur / stack));
    // Memory the system does not overcommit: each stack is counted whole.
    if (systemNumber("/proc/sys/vm/overcommit_memory") == 2) {
        const qint64 commitKilobytes = systemNumber("/proc/meminfo", "CommitLimit:");
        if (commitKilobytes != std::numeric_limits<qint64>::max())
            most = qMin(most, commitKilobytes * 1024 / qint64(stack));
    }
    return most;
}

// Caller holds watch.mutex.
void setThreads(Watch &watch)
{
    const int limit = PoolTasks::heldLimit();
    if (watch.held >= limit && !watch.toldFull) {
        watch.toldFull = true;
        qWarning().noquote()
            << QStringLiteral("%1 files that do not answer hold the file threads; later work waits").arg(watch.held);
    }
    // Held tasks of either share get a thread more.
    PoolTasks::pool()->setMaxThreadCount(watch.threads + qMin(watch.held, limit));
    yieldingPool()->setMaxThreadCount(watch.threads + qMin(watch.held, limit));
}

// Each task under way is looked at once every HeldMs: one whose thread used
// less than a tenth of that time computing and is not waiting to run waits on
// the system (a file that does not answer), and counts as held until it
// computes again or ends.
[[noreturn]] void keepWatch(Watch &watch)
{
    const int lookMs = PoolTasks::HeldMs / 5;
    QMutexLocker lock(&watch.mutex);
    for (;;) {
        if (!watch.fullStarts.empty()) {
            std::vector<std::function<void()>> starts;
            starts.swap(watch.fullStarts);
            lock.unlock();
            for (const std::function<void()> &start : starts)
                start();
            lock.relock();
        }
        const qint64 now = watch.clock.elapsed();
        const int heldBefore = watch.held;
        for (Underway &task : watch.underway) {
            // Work of the yielding share yields once it computes: a look
            // that waits on a file without computing keeps its priority, so
            // that it reaches its read, and counts as held, as soon.
            if (task.yielding && cpuMs(task.cpuClock) - task.startCpu >= computingMs) {
                ThreadPriority::lowerThread(task.thread);
                task.yielding = false;
            }
            const qint64 span = now - task.lookedAt;
            if (span < PoolTasks::HeldMs)
                continue;
            const qint64 cpu = cpuMs(task.cpuClock);
            const bool held = (cpu - task.cpuAt) * 10 < span && !runnable(task.thread);
            if (held != task.held) {
                task.held = held;
                watch.held += held ? 1 : -1;
            }
            task.lookedAt = now;
            task.cpuAt = cpu;
        }
        if (watch.held != heldBefore) {
            setThreads(watch);
            if (watch.heldChanged) {
                // Told without the watch's lock: the one told asks held().
                lock.unlock();
                watch.heldChanged();
                lock.relock();
            }
        }
        if (!watch.fullStarts.empty())
            continue;
        if (watch.underway.isEmpty())
            watch.changed.wait(&watch.mutex);
        else
            watch.changed.wait(&watch.mutex, QDeadlineTimer(lookMs));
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

namespace {

// A task startNewestFirst() queued.
struct Newest
{
    std::function<void()> run;
    std::shared_ptr<const std::atomic<bool>> aside;
};

// The tasks startNewestFirst() queued, the newest last: each of the pool's
// runs of them takes the newest not set aside, else the newest.
QMutex newestMutex;
std::vector<Newest> newest;

// Caller holds newestMutex; newest is not empty.
std::function<void()> takeNewest()
{
    auto taken = std::find_if(newest.rbegin(), newest.rend(),
                              [](const Newest &task) { return !task.aside || !task.aside->load(); });
    if (taken == newest.rend())
        taken = newest.rbegin();
    std::function<void()> run = std::move(taken->run);
    newest.erase(std::next(taken).base());
    return run;
}

// The task as the pool runs it: counted from now until it has run, and
// watched while under way. Empty once the tasks were shut: the task is then
// kept for good, neither it nor what it holds goes as the process ends.
std::function<void()> counted(std::function<void()> task, quint64 &id, PoolTasks::Share share)
{
    {
        const QMutexLocker lock(&mutex);
        if (shutDown) {
            static auto *const kept = new std::vector<std::function<void()>>;
            kept->push_back(std::move(task));
            id = 0;
            return nullptr;
        }
        ++running;
    }
    Watch &tasks = watch();
    {
        const QMutexLocker lock(&tasks.mutex);
        id = ++tasks.lastTask;
    }
    return [&tasks, task, id, share]() mutable {
        {
            Underway underway;
            pthread_getcpuclockid(pthread_self(), &underway.cpuClock);
            underway.thread = pid_t(syscall(SYS_gettid));
            underway.yielding = share == PoolTasks::Share::Yielding && !ThreadPriority::lowered();
            const QMutexLocker lock(&tasks.mutex);
            underway.lookedAt = tasks.clock.elapsed();
            underway.cpuAt = cpuMs(underway.cpuClock);
            underway.startCpu = underway.cpuAt;
            const bool first = tasks.underway.isEmpty();
            tasks.underway.insert(id, underway);
            if (first)
                tasks.changed.wakeAll();
        }
        task();
        // What the task holds goes before the application may.
        task = nullptr;
        {
            const QMutexLocker lock(&tasks.mutex);
            if (tasks.underway.take(id).held) {
                --tasks.held;
                setThreads(tasks);
            }
        }
        PoolTasks::end();
    };
}

// Gives the task to the full share's pool; from a lowered thread through the
// watch, so that a thread the pool makes for it is not lowered too (a thread
// inherits its maker's priority).
void startFull(std::function<void()> run, int priority)
{
    if (!ThreadPriority::lowered()) {
        PoolTasks::pool()->start(std::move(run), priority);
        return;
    }
    Watch &tasks = watch();
    const QMutexLocker lock(&tasks.mutex);
    tasks.fullStarts.push_back([run = std::move(run), priority]() { PoolTasks::pool()->start(run, priority); });
    tasks.changed.wakeAll();
}

} // namespace

quint64 PoolTasks::start(std::function<void()> task, int priority, Share share)
{
    quint64 id = 0;
    std::function<void()> run = counted(std::move(task), id, share);
    if (!run)
        return id;
    if (share == Share::Yielding)
        yieldingPool()->start(std::move(run), priority);
    else
        startFull(std::move(run), priority);
    return id;
}

quint64 PoolTasks::startNewestFirst(std::function<void()> task, std::shared_ptr<const std::atomic<bool>> aside)
{
    quint64 id = 0;
    std::function<void()> run = counted(std::move(task), id, Share::Full);
    if (!run)
        return id;
    {
        const QMutexLocker lock(&newestMutex);
        newest.push_back(Newest{std::move(run), std::move(aside)});
    }
    startFull(
        []() {
            std::function<void()> run;
            {
                const QMutexLocker lock(&newestMutex);
                run = takeNewest();
            }
            run();
        },
        std::numeric_limits<int>::max());
    return id;
}

bool PoolTasks::held(quint64 task)
{
    Watch &tasks = watch();
    const QMutexLocker lock(&tasks.mutex);
    const auto underway = tasks.underway.constFind(task);
    return underway != tasks.underway.cend() && underway->held;
}

void PoolTasks::whenHeldChanges(std::function<void()> changed)
{
    Watch &tasks = watch();
    const QMutexLocker lock(&tasks.mutex);
    tasks.heldChanged = std::move(changed);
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
    return closed || (current && (*current)());
}

namespace {

// Waits until every task has ended (see PoolTasks::close). Caller holds mutex.
bool waitForTasks(int boundMs)
{
    const QDeadlineTimer deadline =
        boundMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(qint64(boundMs));
    const QDeadlineTimer finishingDeadline{qint64(PoolTasks::FinishingMs)};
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

} // namespace

bool PoolTasks::close(int boundMs)
{
    closed = true;
    const QMutexLocker lock(&mutex);
    return waitForTasks(boundMs);
}

bool PoolTasks::shut(int boundMs)
{
    closed = true;
    const QMutexLocker lock(&mutex);
    const bool allEnded = waitForTasks(boundMs);
    shutDown = true;
    return allEnded;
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
    return qMin(tasks.held, heldLimit());
}

int PoolTasks::heldLimit()
{
    static const int limit = int(qBound<qint64>(1, systemThreads() / 2, HeldCap));
    return limit;
}

bool PoolTasks::heldLimitReached()
{
    Watch &tasks = watch();
    const QMutexLocker lock(&tasks.mutex);
    return tasks.underway.size() >= heldLimit();
}

PoolTasks::Running::Running(const std::function<bool()> &cancelled)
    : mOuter(current)
{
    current = &cancelled;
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
