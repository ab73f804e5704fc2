#ifndef POOLTASK_H
#define POOLTASK_H

#include "pooltasks.h"

#include <QFuture>
#include <QFutureInterface>

#include <functional>

// Work for the tasks' thread pool whose result comes back through a QFuture,
// so that slow computing (converting videos) never holds the GUI thread; a
// user's files are touched through FileService instead. Work whose future was cancelled before it began, or that
// would begin as the application goes (PoolTasks), is skipped: its result
// is a default T. Work under way learns of either through
// PoolTasks::stopping().
template<typename T>
class PoolTask
{
public:
    static QFuture<T> start(std::function<T()> work)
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
        });
        return promise.future();
    }
};

#endif // POOLTASK_H
