/*
 * Times a program's quit against a bare process signalled at the same moment. quit starts the bare
 * process and the clock, waitForEnd records the three moments since the quit, and within compares
 * them. Each moment stays -1 until it is seen, so quit must come before waitForEnd.
 */
#include "process/quitclock.h"

#include "process/programrunner.h"

#include <csignal>

bool QuitClock::quit(ProgramRunner &runner, const std::function<bool()> &quit)
{
    // The clock starts only once the bare process is up, so the bare process's start-up is not
    // counted.
    if (!mBare.startLike(runner.processId()))
        return false;
    mQuit.start();
    // The bare process is signalled before the program, both close to the clock's zero.
    const bool bareSignalled = mBare.terminate();
    return (quit ? quit() : runner.sendSignal(SIGTERM)) && bareSignalled;
}

bool QuitClock::waitForEnd(ProgramRunner &runner, int timeoutMs)
{
    if (runner.waitForLog(QStringLiteral("stopped ("), timeoutMs))
        mStopLine = mQuit.elapsed();
    if (runner.waitForExit(timeoutMs))
        mEnded = mQuit.elapsed();
    mBareEnded = mBare.waitForEndMs(timeoutMs);
    return mStopLine >= 0 && mEnded >= 0 && mBareEnded >= 0;
}

bool QuitClock::within(qint64 momentMs, qint64 ownShareMs) const
{
    // A moment never reached (-1) is never within, nor is any moment when the bare end is unknown.
    return momentMs >= 0 && mBareEnded >= 0 && momentMs < mBareEnded + ownShareMs;
}

QString QuitClock::report() const
{
    return QStringLiteral("stop line %1 ms, process ended %2 ms after the quit; %3")
        .arg(mStopLine)
        .arg(mEnded)
        .arg(mBare.report());
}
