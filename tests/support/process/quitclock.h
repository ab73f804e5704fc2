#ifndef QUITCLOCK_H
#define QUITCLOCK_H

#include "process/bareprocess.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

class ProgramRunner;

// Quits a running program beside a bare process of its size, signalled at the
// same moment, and times the program's stop line and end from the quit. The
// bare process's end is what the system, as loaded as it is then, takes to
// deliver a signal and end a process of that size; the program's own share of
// its end is what comes after it.
class QuitClock
{
public:
    // What the program's own end may add to the bare process's: the quit
    // waits 1 s at most for files still being read, and the rest is quick.
    static constexpr qint64 OwnShareMs = 3000;

    // Starts the bare process like the program, signals it and quits the
    // program: SIGTERM, or quit when given (closing its window); false when
    // any of these failed.
    bool quit(ProgramRunner &runner, const std::function<bool()> &quit = nullptr);
    // Milliseconds since the quit.
    qint64 elapsed() const { return mQuit.elapsed(); }
    // Waits for the program's stop line, its end and the bare process's end;
    // false when one did not come.
    bool waitForEnd(ProgramRunner &runner, int timeoutMs = 60000);

    qint64 stopLineMs() const { return mStopLine; }
    qint64 endedMs() const { return mEnded; }
    qint64 bareEndedMs() const { return mBareEnded; }
    // Whether a moment since the quit lies within ownShareMs of the bare
    // process's end.
    bool within(qint64 momentMs, qint64 ownShareMs = OwnShareMs) const;
    // Both the stop line and the end within the program's own share.
    bool endedInTime() const { return within(mStopLine) && within(mEnded); }
    // The times, for a test's message.
    QString report() const;

private:
    BareProcess mBare;
    QElapsedTimer mQuit;
    qint64 mStopLine = -1;
    qint64 mEnded = -1;
    qint64 mBareEnded = -1;
};

#endif // QUITCLOCK_H
