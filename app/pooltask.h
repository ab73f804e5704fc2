#ifndef POOLTASK_H
#define POOLTASK_H

#include <QFuture>
#include <QFutureInterface>
#include <QThreadPool>

#include <functional>

// Work for the global thread pool whose result comes back through a QFuture
// (watch it with a QFutureWatcher on the GUI thread), so that slow steps
// (opening and decoding files, hashing them, converting videos) never hold
// the GUI thread.
template<typename T>
class PoolTask
{
public:
    static QFuture<T> start(std::function<T()> work)
    {
        QFutureInterface<T> promise;
        promise.reportStarted();
        QThreadPool::globalInstance()->start([promise, work]() mutable {
            promise.reportResult(work());
            promise.reportFinished();
        });
        return promise.future();
    }
};

#endif // POOLTASK_H
