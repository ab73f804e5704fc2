#ifndef BAREPROCESS_H
#define BAREPROCESS_H

#include <QString>

#include <atomic>
#include <thread>

#include <sys/types.h>

// A process of the threads and memory a running program holds now, doing
// nothing (bareprocess.c): signalled beside the program, it ends in what the
// system, as loaded as it is at that moment, takes to end a process of that
// size. A program's end is judged against it.
class BareProcess
{
public:
    // Starts one as large as the process of that id is now; false when the
    // process can't be read or the bare one did not come up.
    bool startLike(qint64 processId);
    ~BareProcess();

    // Sends it SIGTERM; its end is timed from here.
    bool terminate();
    // Waits for its end; the milliseconds from terminate() to its end, or
    // -1 when it did not end in time.
    qint64 waitForEndMs(int timeoutMs = 60000);

    // Its size and, once waited for, its end, for a test's message.
    QString report() const;

private:
    pid_t mPid = 0;
    int mThreads = 0;
    qint64 mKilobytes = 0;
    // Moments on the monotonic clock, in milliseconds.
    qint64 mSignalledAt = -1;
    std::atomic<qint64> mEndedAt{-1};
    std::thread mReaper;
};

#endif // BAREPROCESS_H
