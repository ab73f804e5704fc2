#ifndef BUSYLOAD_H
#define BUSYLOAD_H

#include <QThread>

#include <csignal>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

// The cores this process may run on (taskset's mask), not the machine's.
inline int coresOfMask()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof(mask), &mask) != 0)
        return QThread::idealThreadCount();
    return CPU_COUNT(&mask);
}

// As many busy processes as cores of the mask while it lives, or none; they
// inherit the mask, so that they share this process's cores.
class BusyLoad
{
public:
    explicit BusyLoad(bool on)
    {
        for (int i = 0; on && i < coresOfMask(); ++i) {
            // A shell of its own, so that the busy process shares no memory
            // with this one.
            const pid_t child = fork();
            if (child == 0) {
                execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char *>(nullptr));
                _exit(1);
            }
            if (child > 0)
                mChildren.push_back(child);
        }
    }
    ~BusyLoad()
    {
        for (pid_t child : mChildren) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;

private:
    std::vector<pid_t> mChildren;
};

#endif // BUSYLOAD_H
