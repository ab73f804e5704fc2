/*
 * Gives every call for one tick's time the same deadline, started at that tick's first call.
 */
#include "tickwait.h"

namespace {

int boundMs = TickWait::BoundMs;

} // namespace

QDeadlineTimer TickWait::deadline(qint64 time, bool async)
{
    static qint64 tickTime = -1;
    static QDeadlineTimer tickDeadline;
    if (async)
        return QDeadlineTimer(0);
    if (time != tickTime) {
        tickTime = time;
        // Reads boundMs anew at each new tick.
        tickDeadline = QDeadlineTimer(boundMs);
    }
    return tickDeadline;
}

void TickWait::setBoundMs(int ms)
{
    boundMs = ms > 0 ? ms : BoundMs;
}
