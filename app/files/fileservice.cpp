#include "fileservice.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <atomic>
#include <deque>
#include <memory>

namespace {

using Urgency = FileService::Urgency;

struct Job
{
    std::function<void()> task;
    Urgency urgency;
    // Work that frees what a file holds (FileService::run()).
    bool release;
};

// One folder's tasks: those waiting, by urgency (the work nobody waits for,
// closes and removals, apart from background looks), and those given to
// threads.
struct Folder
{
    std::deque<Job> user;
    std::deque<Job> releases;
    std::deque<Job> background;
    QList<quint64> running;
    // Tasks of the folder that ended: a folder is given a thread more for
    // each, up to folderThreads(), so a folder that never answers holds one.
    int ended = 0;
    // Whether a task of it was held when last looked at (Queues::heldIn).
    bool held = false;
    // Whether it lies beside a folder with a task held, most likely on the
    // same dead share: its user tasks queued on the pool are taken after the
    // others.
    std::shared_ptr<std::atomic<bool>> beside = std::make_shared<std::atomic<bool>>(false);

    std::deque<Job> &waitingFor(const Job &job)
    {
        return job.urgency == Urgency::User ? user : job.release ? releases : background;
    }
};

// Never deleted: tasks given up at the quit end after the application.
struct Queues
{
    QMutex mutex;
    QHash<QString, Folder> folders;
    // The background tasks given to threads.
    QHash<quint64, bool> background;
    // The folders with a task held, counted by the folder they lie in.
    QHash<QString, int> heldIn;
    // The folders whose tasks wait beside held ones (waitsBesideHeld()).
    QSet<QString> besideHeld;
};

Queues &queues()
{
    static Queues *const made = new Queues;
    return *made;
}

// Tasks of one folder under way at once, and background tasks in all.
int folderThreads()
{
    return qMax(2, QThread::idealThreadCount());
}

int backgroundThreads()
{
    return qMax(1, QThread::idealThreadCount() - 1);
}

// The queue a path belongs to: its folder, as written (nothing is looked at).
QString folderOf(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

// The folder a folder lies in, as written.
QString parentOf(const QString &key)
{
    return key.left(qMax(0, key.lastIndexOf(QLatin1Char('/'))));
}

// Caller holds all.mutex.
void setHeld(Queues &all, const QString &key, Folder &folder, bool held)
{
    if (held == folder.held)
        return;
    folder.held = held;
    const QString parent = parentOf(key);
    int &count = all.heldIn[parent];
    count += held ? 1 : -1;
    if (count == 0)
        all.heldIn.remove(parent);
}

// Once as many tasks are under way as the pool would give threads to, were
// they held, a folder with no task under way that lies beside one whose task
// is held (most likely on the same share) waits: it would hold a thread that
// nothing replaces, and the user's asks on folders that answer would wait
// for it. Caller holds all.mutex.
bool waitsBesideHeld(Queues &all, const QString &key)
{
    const bool waits = all.heldIn.contains(parentOf(key)) && PoolTasks::heldLimitReached();
    if (waits)
        all.besideHeld.insert(key);
    return waits;
}

void dispatch(Queues &all, const QString &key);

// id is read under the lock: it is set once the task was given to a thread.
void finished(Queues &all, const QString &key, const std::shared_ptr<quint64> &task)
{
    const QMutexLocker lock(&all.mutex);
    const quint64 id = *task;
    Folder &folder = all.folders[key];
    folder.running.removeOne(id);
    ++folder.ended;
    const bool background = all.background.remove(id) > 0;
    // A background thread set free may serve any folder's background work,
    // and a task ended may let the folders waiting beside held ones start.
    QStringList keys = background ? all.folders.keys() : QStringList{key};
    if (!background && !all.besideHeld.isEmpty() && !PoolTasks::heldLimitReached())
        keys += all.besideHeld.values();
    for (const QString &folder : qAsConst(keys))
        dispatch(all, folder);
}

// The task, given a thread, goes back to the front of its folder's queue
// when its folder must wait beside held ones (waitsBesideHeld()): it was
// queued on the pool before the limit was reached. id is read under the lock.
bool putBack(Queues &all, const QString &key, const std::shared_ptr<quint64> &task, Job &job)
{
    const QMutexLocker lock(&all.mutex);
    const quint64 id = *task;
    Folder &folder = all.folders[key];
    if (folder.running.size() > 1 || !waitsBesideHeld(all, key))
        return false;
    folder.running.removeOne(id);
    all.background.remove(id);
    folder.waitingFor(job).push_front(std::move(job));
    return true;
}

// Caller holds all.mutex.
int backgroundUnderway(const Queues &all)
{
    int underway = 0;
    for (auto task = all.background.cbegin(); task != all.background.cend(); ++task)
        underway += PoolTasks::held(task.key()) ? 0 : 1;
    return underway;
}

// Background work leaves a thread free for the user's asks. Past MostHeld
// held tasks, looks start no more, so that a library on shares that do not
// answer takes no more threads; closes still do, as they free what a file
// holds. Caller holds all.mutex.
bool backgroundMayStart(const Queues &all, bool release)
{
    return backgroundUnderway(all) < backgroundThreads() && (release || PoolTasks::heldThreads() < PoolTasks::MostHeld);
}

// Gives the folder's waiting tasks to threads while it may: one at first, more
// as its tasks end, none while a task of it is held, nor while it waits beside
// held ones. What the user asked for counts only the user's tasks under way:
// it starts beside the folder's background work, on the pool's newest-first
// queue, set aside there while the folder lies beside a held one. Caller
// holds all.mutex.
void dispatch(Queues &all, const QString &key)
{
    all.besideHeld.remove(key);
    auto folder = all.folders.find(key);
    if (folder == all.folders.end())
        return;
    folder->beside->store(all.heldIn.contains(parentOf(key)));
    for (;;) {
        bool held = false;
        int userRunning = 0;
        for (quint64 id : folder->running) {
            held = held || PoolTasks::held(id);
            userRunning += all.background.contains(id) ? 0 : 1;
        }
        setHeld(all, key, *folder, held);
        if (held || (folder->running.isEmpty() && waitsBesideHeld(all, key)))
            break;
        const int threads = qMin(folderThreads(), 1 + folder->ended);
        std::deque<Job> *from = nullptr;
        if (!folder->user.empty() && userRunning < threads)
            from = &folder->user;
        else if (folder->running.size() < threads && !folder->releases.empty() && backgroundMayStart(all, true))
            from = &folder->releases;
        else if (folder->running.size() < threads && !folder->background.empty() && backgroundMayStart(all, false))
            from = &folder->background;
        if (!from)
            break;
        Job job = std::move(from->front());
        from->pop_front();
        const bool background = job.urgency == Urgency::Background;
        // The task's number is known once start returns; its end waits for
        // this lock, so it is always recorded first.
        auto id = std::make_shared<quint64>(0);
        std::function<void()> run = [&all, key, id, job = std::move(job)]() mutable {
            if (putBack(all, key, id, job))
                return;
            job.task();
            finished(all, key, id);
        };
        // The library's own work yields to the output; closes do not, as the
        // end of the program waits for them.
        const PoolTasks::Share share =
            from == &folder->background ? PoolTasks::Share::Yielding : PoolTasks::Share::Full;
        *id = background ? PoolTasks::start(std::move(run), 0, share)
                         : PoolTasks::startNewestFirst(std::move(run), folder->beside);
        folder->running << *id;
        if (background)
            all.background.insert(*id, true);
    }
    if (folder->running.isEmpty() && folder->user.empty() && folder->releases.empty() && folder->background.empty())
        all.folders.erase(folder);
}

// A task held or set free changes what may start.
void dispatchAll()
{
    Queues &all = queues();
    const QMutexLocker lock(&all.mutex);
    for (const QString &key : all.folders.keys())
        dispatch(all, key);
    // Once every folder's held state is known.
    for (auto folder = all.folders.begin(); folder != all.folders.end(); ++folder)
        folder->beside->store(all.heldIn.contains(parentOf(folder.key())));
}

} // namespace

void FileService::queue(const QString &path, Urgency urgency, std::function<void()> task, bool release)
{
    static const bool watched = [] {
        PoolTasks::whenHeldChanges(dispatchAll);
        return true;
    }();
    Q_UNUSED(watched)
    Queues &all = queues();
    const QString key = folderOf(path);
    const QMutexLocker lock(&all.mutex);
    Folder &folder = all.folders[key];
    Job job{std::move(task), urgency, release};
    folder.waitingFor(job).push_back(std::move(job));
    dispatch(all, key);
}

void FileService::run(const QString &path, Urgency urgency, std::function<void()> work)
{
    queue(path, urgency, std::move(work), true);
}

QString FileService::firstFolder(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return QDir::homePath();
}

int FileService::queued()
{
    Queues &all = queues();
    const QMutexLocker lock(&all.mutex);
    int waiting = 0;
    for (const Folder &folder : qAsConst(all.folders))
        waiting += int(folder.user.size() + folder.releases.size() + folder.background.size());
    return waiting;
}
