#include "threadpriority.h"

#include <QDebug>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// setpriority on a thread id sets that thread's nice value alone.
id_t thisThread()
{
    return id_t(syscall(SYS_gettid));
}

} // namespace

void ThreadPriority::lowerThisThread()
{
    if (setpriority(PRIO_PROCESS, thisThread(), Yielding) == 0)
        return;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        qWarning().noquote() << QStringLiteral("The program's own work could not be given a lower priority: %1")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

bool ThreadPriority::lowered()
{
    return getpriority(PRIO_PROCESS, thisThread()) > 0;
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
