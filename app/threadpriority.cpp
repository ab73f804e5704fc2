#include "threadpriority.h"

#include <QDebug>

#include <atomic>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <sched.h>

void ThreadPriority::lowerThisThread()
{
    const sched_param none{};
    const int refused = pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
    if (refused == 0)
        return;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        qWarning().noquote() << QStringLiteral("The program's own work could not be given a lower priority: %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(refused)));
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
