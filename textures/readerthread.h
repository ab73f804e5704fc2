#ifndef READERTHREAD_H
#define READERTHREAD_H

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// A thread of a texture's own for the work that touches its file, so that
// the tick never waits on the file: the tick hands it work and wakes it, and
// takes what it made when it is ready. A file on a network mount that
// stopped answering can hold the thread in a read for ever, so its owner
// leaves it rather than waiting for it as it goes.
class ReaderThread
{
public:
    ReaderThread() = default;
    // Waits for a thread that was neither stopped nor left.
    ~ReaderThread();
    ReaderThread(const ReaderThread &) = delete;
    ReaderThread &operator=(const ReaderThread &) = delete;

    // Starts the thread: it runs the step each time it is woken, and again at
    // once while the step returns true, until it is asked to end.
    void start(std::function<bool()> step);
    bool isRunning() const { return mThread.joinable(); }
    // Has the thread run its step once more.
    void wake();
    // Whether the thread was asked to end: a long step asks between its parts.
    bool stopping() const { return mStopping.load(); }
    // Ends the thread, waiting for the step under way.
    void stop();
    // Asks the thread to end without waiting for it, as its owner goes: a
    // thread held in a read the system holds ends when the read does, or with
    // the process. Until it ends it keeps the holder, which holds what the
    // step uses (this thread too), and counts among the work the
    // application's end waits for a bounded time (PoolTasks). The holder
    // must not be used any more.
    void leave(std::shared_ptr<void> holder);

private:
    void run();

    std::function<bool()> mStep;
    QMutex mMutex;
    QWaitCondition mWake;
    // Under the mutex: the step is due, the thread is done, and what leave()
    // handed it to keep until then.
    bool mDue = false;
    bool mEnded = false;
    std::shared_ptr<void> mHolder;
    std::atomic<bool> mStopping{false};
    std::thread mThread;
};

#endif // READERTHREAD_H
