#include "pooltasks.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <atomic>

namespace {

QMutex mutex;
QWaitCondition ended;
int running = 0;
std::atomic<bool> closed{false};

} // namespace

void PoolTasks::begin()
{
    const QMutexLocker lock(&mutex);
    ++running;
}

void PoolTasks::end()
{
    const QMutexLocker lock(&mutex);
    if (--running == 0)
        ended.wakeAll();
}

bool PoolTasks::closing()
{
    return closed;
}

void PoolTasks::close()
{
    closed = true;
    QMutexLocker lock(&mutex);
    while (running > 0)
        ended.wait(&mutex);
}

int PoolTasks::pending()
{
    const QMutexLocker lock(&mutex);
    return running;
}
