#ifndef POOLTASK_H
#define POOLTASK_H

#include "pooltasks.h"

#include <QFuture>
#include <QFutureInterface>

#include <functional>

// Work for the tasks' thread pool whose result comes back through a QFuture
// (watch it with a QFutureWatcher on the GUI thread), so that slow steps
// (opening and decoding files, hashing them, converting videos) never hold
// the GUI thread. Work whose future was cancelled before it began, or that
// would begin as the application goes (PoolTasks), is skipped: its result
// is a default T. Work under way learns of either through
// PoolTasks::stopping().
template<typename T>
class PoolTask
{
public:
    // Work of a higher priority is taken from the queue first.
    static QFuture<T> start(std::function<T()> work, int priority = 0)
    {
        QFutureInterface<T> promise;
        promise.reportStarted();
        PoolTasks::start([promise, work]() mutable {
            const bool skipped = promise.isCanceled() || PoolTasks::closing();
            if (skipped) {
                promise.reportResult(T());
            } else {
                const std::function<bool()> cancelled = [&promise]() { return promise.isCanceled(); };
                const PoolTasks::Running running(cancelled);
                promise.reportResult(work());
            }
            promise.reportFinished();
        }, priority);
        return promise.future();
    }
};

#endif // POOLTASK_H
