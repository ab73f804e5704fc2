#include "threadpriority.h"

#include <QDebug>

#include <atomic>
#include <cstring>
#include <thread>

#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The program's own priority, read as the library loads, on the main thread.
const int ProgramNice = getpriority(PRIO_PROCESS, 0);

} // namespace

void ThreadPriority::lowerThread(qint64 thread)
{
    // On Linux a thread id names that thread alone.
    if (setpriority(PRIO_PROCESS, id_t(thread), LowestNice) == 0)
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
    // 0: the calling thread (its nice value, not the process's).
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 && nice > ProgramNice;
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
