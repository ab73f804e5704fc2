#ifndef WAITUNTIL_H
#define WAITUNTIL_H

#include <QtTest>

#include <functional>

// Looks again, handling events between looks, until the condition holds;
// false once the time is up. For what another process shows or sends.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 30000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

#endif // WAITUNTIL_H
