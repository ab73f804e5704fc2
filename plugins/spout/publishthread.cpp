#include "publishthread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Set once the thread is gone, at the end of the process (or the plug-in):
// tasks posted later run at once.
std::atomic<bool> gGone{false};

class Worker
{
public:
    Worker()
        : mThread([this]() { run(); })
    {
    }

    ~Worker()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mWake.notify_one();
        mThread.join();
        gGone = true;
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

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    bool mStopping = false;
    std::thread mThread;
};

} // namespace

void PublishThread::post(std::function<void()> task)
{
    if (gGone) {
        task();
        return;
    }
    static Worker worker;
    worker.post(std::move(task));
}
