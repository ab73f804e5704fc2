/*
 * Tracks playback as an origin in global ms, where the position is now minus origin. Pause stores
 * that difference, and play moves the origin so playback resumes from it.
 */
#include "playbackclock.h"

void PlaybackClock::pause(qint64 now, bool paused)
{
    if (!paused)
        mPausedElapsed = now - mOrigin;
}

void PlaybackClock::play(qint64 now, bool paused)
{
    if (paused)
        mOrigin = now - mPausedElapsed;
}

bool PlaybackClock::restartIfDue(qint64 now)
{
    if (!mRestart && mOrigin <= now)
        return false;
    mOrigin = now;
    mPausedElapsed = 0;
    mRestart = false;
    return true;
}

qint64 PlaybackClock::frameOffset(qint64 now, bool paused) const
{
    if (paused)
        return now - mPausedElapsed;
    if (mRestart)
        return now;
    return mOrigin;
}
