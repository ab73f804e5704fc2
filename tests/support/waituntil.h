#ifndef WAITUNTIL_H
#define WAITUNTIL_H

#include <QElapsedTimer>
#include <QtTest>

#include <functional>

// Looks again, handling events between looks, until the condition holds;
// false once the time is up. For what another process shows or sends.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

#endif // WAITUNTIL_H
