/*
 * Runs posted tasks on two worker threads of their own, one for publishing and one for receiving,
 * each a function-local static Worker made at its first post. A post adds the task to the worker's
 * deque under its mutex and wakes its thread, which takes tasks in order and runs each with the
 * mutex released. When the statics are destroyed, each worker drains its queue, joins its thread
 * and then sets its gone flag, after which post runs every task at once on the caller's thread.
 */
#include "sharethreads.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class Worker
{
public:
    // gone is set once the thread is gone, at the end of the process (or
    // the plug-in): tasks posted later run at once.
    explicit Worker(std::atomic<bool> &gone)
        : mGone(gone)
        , mThread([this]() { run(); })
    {
    }

    // The thread ends only once the queue is empty, so tasks still queued run before join returns;
    // gone is set only after that.
    ~Worker()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mWake.notify_one();
        mThread.join();
        mGone = true;
    }

    void post(std::function<void()> task)
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mTasks.push_back(std::move(task));
        }
        mWake.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mWake.wait(lock, [this]() { return mStopping || !mTasks.empty(); });
            // An empty queue here means mStopping was set, so this return comes only after every
            // queued task has run.
            if (mTasks.empty())
                return;
            std::function<void()> task = std::move(mTasks.front());
            mTasks.pop_front();
            // The queue is free while the task runs: posting never waits for one.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::atomic<bool> &mGone;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    bool mStopping = false;
    std::thread mThread;
};

// Constant-initialized globals, valid before either worker exists and after both are destroyed.
std::atomic<bool> gPublishingGone{false};
std::atomic<bool> gReceivingGone{false};

Worker &publishing()
{
    static Worker worker(gPublishingGone);
    return worker;
}

Worker &receiving()
{
    static Worker worker(gReceivingGone);
    return worker;
}

// Once gone is set, the task runs at once on the calling thread, not queued.
void post(std::atomic<bool> &gone, Worker &(*worker)(), std::function<void()> task)
{
    if (gone) {
        task();
        return;
    }
    worker().post(std::move(task));
}

} // namespace

void ShareThreads::publish(std::function<void()> task)
{
    post(gPublishingGone, publishing, std::move(task));
}

void ShareThreads::receive(std::function<void()> task)
{
    post(gReceivingGone, receiving, std::move(task));
}
