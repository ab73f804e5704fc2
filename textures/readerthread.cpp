#include "readerthread.h"

#include "app/pooltasks.h"

ReaderThread::~ReaderThread()
{
    stop();
}

void ReaderThread::start(std::function<bool()> step)
{
    if (isRunning())
        return;
    mStep = std::move(step);
    mStopping = false;
    mEnded = false;
    mThread = std::thread([this] {
        run();
        std::shared_ptr<void> holder;
        {
            QMutexLocker lock(&mMutex);
            mEnded = true;
            holder = std::move(mHolder);
        }
        // Left by its owner: the last to let go of what the step uses, this
        // thread's object included, after which nothing of them is touched.
        if (holder) {
            holder.reset();
            PoolTasks::end();
        }
    });
}

void ReaderThread::run()
{
    for (;;) {
        {
            QMutexLocker lock(&mMutex);
            while (!mDue && !mStopping)
                mWake.wait(&mMutex);
            if (mStopping)
                return;
            mDue = false;
        }
        while (!mStopping && mStep()) {
        }
    }
}

void ReaderThread::wake()
{
    QMutexLocker lock(&mMutex);
    mDue = true;
    mWake.wakeAll();
}

void ReaderThread::stop()
{
    if (!isRunning())
        return;
    {
        QMutexLocker lock(&mMutex);
        mStopping = true;
        mWake.wakeAll();
    }
    mThread.join();
    mDue = false;
}

void ReaderThread::leave(std::shared_ptr<void> holder)
{
    if (!isRunning())
        return;
    {
        QMutexLocker lock(&mMutex);
        mStopping = true;
        mWake.wakeAll();
        if (!mEnded) {
            mHolder = std::move(holder);
            PoolTasks::begin();
            mThread.detach();
            return;
        }
    }
    // The thread is done: nothing is waited for.
    mThread.join();
}
