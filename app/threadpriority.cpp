#include "threadpriority.h"

#include <QDebug>

#include <atomic>
#include <cstring>
#include <thread>

#include <cerrno>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

void ThreadPriority::lowerThread(qint64 thread)
{
    // On Linux a thread id names that thread alone.
    const sched_param none{};
    if (sched_setscheduler(pid_t(thread), SCHED_IDLE, &none) == 0)
        return;
    const int refused = errno;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        qWarning().noquote() << QStringLiteral("The program's own work could not be given a lower priority: %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(refused)));
}

void ThreadPriority::lowerThisThread()
{
    lowerThread(qint64(syscall(SYS_gettid)));
}

bool ThreadPriority::lowered()
{
    // 0: the calling thread (its policy, not the process's).
    return sched_getscheduler(0) == SCHED_IDLE;
}

void ThreadPriority::runLowered(const std::function<void()> &work)
{
    if (lowered()) {
        work();
        return;
    }
    std::thread yielding([&work]() {
        lowerThisThread();
        work();
    });
    yielding.join();
}
