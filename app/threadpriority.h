#ifndef THREADPRIORITY_H
#define THREADPRIORITY_H

#include <functional>

// The program's own work (conversions, the library's hashes, thumbnails and
// looks) yields to the output and to what the user waits for: its threads run
// at the lowest scheduling priority, the system's idle policy (SCHED_IDLE),
// and take what the others leave. A thread of the others that wakes takes
// the processor from them at once, and goes to a processor that runs only
// such threads as to an idle one. A thread lowered stays so (the system lets
// a user's thread lower its priority but not raise it again), and the
// threads it starts are lowered too.
class ThreadPriority
{
public:
    // Lowers the thread (an id of this process's threads, as gettid gives)
    // or the calling thread for good; says once in the log when the system
    // refuses.
    static void lowerThread(qint64 thread);
    static void lowerThisThread();
    // Whether the calling thread runs below the program's priority.
    static bool lowered();
    // Runs work at the lowest priority and returns once it ended: on this
    // thread when it is lowered already, else on a thread of its own.
    static void runLowered(const std::function<void()> &work);
};

#endif // THREADPRIORITY_H
