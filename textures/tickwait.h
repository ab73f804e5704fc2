#ifndef TICKWAIT_H
#define TICKWAIT_H

#include <QDeadlineTimer>

// How long the time-based textures of one tick may wait for their readers to
// bring the pictures of its time: a few milliseconds for all of them
// together, so that a file that answers is shown in time and one that does
// not never holds the output longer. Ticks are told apart by their time; the
// textures are updated on the GUI thread alone.
class TickWait
{
public:
    // Half a tick at 50 ticks a second.
    static constexpr int BoundMs = 10;

    // When the waits of the tick at time end; with async, at once: the
    // tick never waits.
    static QDeadlineTimer deadline(qint64 time, bool async);
    // For tests on a loaded machine, where a reader that answers may take
    // longer than BoundMs; 0 or less restores BoundMs.
    static void setBoundMs(int ms);
};

#endif // TICKWAIT_H
