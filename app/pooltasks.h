#ifndef POOLTASKS_H
#define POOLTASKS_H

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

// The tasks that PoolTask and FileService started, and the threads left to
// end on their own (a video's reader), that have not ended. Before the
// application goes it closes them: a task not yet begun then does no work,
// work under way that can stop (opening a media file) stops, and the rest is
// waited for, a bounded time, so that nothing on the pool uses an
// application that is being destroyed while no file can hold up the end.
//
// A task held by a file that does not answer (a network share that stopped
// answering holds a look at its files for good) must not hold up the work
// queued behind it: a task whose thread has used almost no processor time
// for HeldMs counts as held, waiting on the system, and the pool gets a
// thread more for each such task until it ends, up to heldLimit(). Work that
// is busy computing is never held, however long it runs. The tasks a user
// waits for (startNewestFirst()) go first, the newest first, those likely to
// be held set aside: while the pool still comes to know which of many asks
// are held, the user's latest ask, and one beside them, waits only for the
// next thread that comes free.
class PoolTasks
{
public:
    // How long a task waits without computing before it counts as held.
    static constexpr int HeldMs = 500;
    // Held tasks past which background work that looks at files starts no
    // more (FileService): closes and the user's asks still get threads.
    static constexpr int MostHeld = 1024;
    // The most threads the pool adds for held tasks, whatever the system gives.
    static constexpr int HeldCap = 4096;
    // How long close() waits for tasks that are finishing a file (Finishing).
    static constexpr int FinishingMs = 10000;

    // What a task's thread takes of the processors: all it can, or what the
    // output and the other tasks leave (the program's own work in the
    // background: looks, hashes, thumbnails), on threads of a pool of their
    // own that the watch lowers to the lowest scheduling priority
    // (ThreadPriority) once their task has computed for a few milliseconds.
    enum class Share
    {
        Full,
        Yielding
    };

    // The threads the tasks of the full share run on: a pool of their own,
    // never destroyed, so that the end of the process does not wait for a
    // task that was given up. The yielding ones' pool grows as this one does.
    static QThreadPool *pool();
    // Queues the task on its share's pool, counted from now until it has
    // run; one of a higher priority is taken from the queue first. Returns
    // the task's number, for held().
    static quint64 start(std::function<void()> task, int priority = 0, Share share = Share::Full);
    // As start(), for work a user waits for: taken before the tasks start()
    // queued, the newest first, but after those not set aside while aside
    // (when given) holds.
    static quint64 startNewestFirst(std::function<void()> task,
                                    std::shared_ptr<const std::atomic<bool>> aside = nullptr);
    // Whether the task numbered so is under way and held (see above).
    static bool held(quint64 task);
    // changed runs on the pool's watch whenever a task comes to count as
    // held or stops counting so; set once, before the first task.
    static void whenHeldChanges(std::function<void()> changed);
    // A thread left to end on its own was started; it ends with end().
    static void begin();
    static void end();
    // From now on tasks do no work and work under way stops at its next
    // step, as the application begins to quit; nothing is waited for.
    static void beginClosing();
    // True once beginClosing() or close() was called: tasks begun from now
    // on do no work.
    static bool closing();
    // Whether the work on this thread should stop: the application is
    // closing, or the task under way on this thread was cancelled. Work that
    // waits on files asks it between steps.
    static bool stopping();
    // Waits until every task has ended, at most boundMs (forever when
    // negative), and past it while a task is finishing a file, up to
    // FinishingMs; from now on tasks do no work. False, with a warning, when
    // tasks were still running at the bound: they are left to the end of the
    // process.
    static bool close(int boundMs = -1);
    // The end of the process, once the application is gone: waits, at most
    // boundMs, for the tasks still under way (the closes of the files the
    // application let go as it went); from then on a task started is kept,
    // never run nor destroyed, so that no task runs while the process ends.
    // False, with a warning, when tasks were still running at the bound:
    // the process must then end without destroying anything (std::_Exit).
    static bool shut(int boundMs);
    // The number of tasks started and not ended.
    static int pending();
    // The threads the pool has added for tasks held now.
    static int heldThreads();
    // The most threads the pool adds for held tasks: what the system gives the
    // user's processes and this one's memory, each thread's stack counted,
    // halved for the rest of this program and the user's others, and at most
    // HeldCap. Past it, work waits and the log says so once.
    static int heldLimit();
    // Whether as many tasks are under way as heldLimit(): were they all held,
    // the pool could add no thread more.
    static bool heldLimitReached();

    // Marks the task that runs on this thread while it lives, for stopping():
    // cancelled tells whether it is no longer wanted.
    class Running
    {
    public:
        explicit Running(const std::function<bool()> &cancelled);
        ~Running();
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

    private:
        const std::function<bool()> *mOuter;
    };

    // A task that has stopped its work and now writes what it made (the
    // pictures a stopped conversion finished, and the file's commit): from
    // begin() while it lives, close() gives it a bound of its own, so that a
    // quit does not cut off a file that is nearly done.
    class Finishing
    {
    public:
        Finishing() = default;
        ~Finishing();
        Finishing(const Finishing &) = delete;
        Finishing &operator=(const Finishing &) = delete;

        void begin();

    private:
        bool mBegun = false;
    };
};

#endif // POOLTASKS_H
