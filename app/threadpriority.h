#ifndef THREADPRIORITY_H
#define THREADPRIORITY_H

#include <functional>

// The program's own work (conversions, the library's hashes, thumbnails and
// looks) yields to the output and to what the user waits for: its threads run
// at the lowest priority of the ordinary policy (nice 19), a share of the
// processors some 70 times smaller than a thread of the program's. Unlike
// the system's idle policy it is never starved by other programs' busy
// threads, so a conversion still notices a stop, and the quit is not held.
// A thread lowered stays so (the system lets a user's thread lower its
// priority but not raise it again), and the threads it starts are lowered
// too.
class ThreadPriority
{
public:
    static constexpr int LowestNice = 19;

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
