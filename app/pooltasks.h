#ifndef POOLTASKS_H
#define POOLTASKS_H

// The tasks that PoolTask started and that have not ended. Before the
// application goes it closes them: a task not yet begun then does no work,
// and a task under way is waited for, so that nothing on the pool uses an
// application that is being destroyed.
class PoolTasks
{
public:
    // A task was started; it ends with end().
    static void begin();
    static void end();
    // True once close() was called: tasks begun from now on do no work.
    static bool closing();
    // Waits until every task has ended; from now on tasks do no work.
    static void close();
    // The number of tasks started and not ended.
    static int pending();
};

#endif // POOLTASKS_H
