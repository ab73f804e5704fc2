#include "fileservice.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <deque>
#include <memory>

namespace {

using Urgency = FileService::Urgency;

struct Job
{
    std::function<void()> task;
    Urgency urgency;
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
};

// Never deleted: tasks given up at the quit end after the application.
struct Queues
{
    QMutex mutex;
    QHash<QString, Folder> folders;
    // The background tasks given to threads.
    QHash<quint64, bool> background;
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
    // A background thread set free may serve any folder's background work.
    const QStringList keys = background ? all.folders.keys() : QStringList{key};
    for (const QString &folder : keys)
        dispatch(all, folder);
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
// as its tasks end, none while a task of it is held. What the user asked for
// counts only the user's tasks under way: it starts beside the folder's
// background work. Caller holds all.mutex.
void dispatch(Queues &all, const QString &key)
{
    auto folder = all.folders.find(key);
    if (folder == all.folders.end())
        return;
    for (;;) {
        bool held = false;
        int userRunning = 0;
        for (quint64 id : folder->running) {
            held = held || PoolTasks::held(id);
            userRunning += all.background.contains(id) ? 0 : 1;
        }
        if (held)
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
        *id = PoolTasks::start(
            [&all, key, id, task = std::move(job.task)]() {
                task();
                finished(all, key, id);
            },
            background ? 0 : 2,
            // The library's own work yields to the output; closes do not,
            // as the end of the program waits for them.
            from == &folder->background ? PoolTasks::Share::Yielding : PoolTasks::Share::Full);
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
    std::deque<Job> &waiting = urgency == Urgency::User ? folder.user : release ? folder.releases : folder.background;
    waiting.push_back(Job{std::move(task), urgency});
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
