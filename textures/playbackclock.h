#ifndef PLAYBACKCLOCK_H
#define PLAYBACKCLOCK_H

#include <QtGlobal>

#include <atomic>

// The clock of the time-based textures, in global ms: the global time at
// which playback position 0 was shown, the elapsed time kept while paused,
// and a pending restart. The paused flag itself belongs to the texture.
// The GUI thread changes it; the audio output's thread may read the elapsed
// time at any moment.
class PlaybackClock
{
public:
    // Keeps the elapsed time, unless the clock is already paused.
    void pause(qint64 now, bool paused);
    // Carries on from the elapsed time kept at the pause, when paused.
    void play(qint64 now, bool paused);
    // The next update starts again at position 0.
    void rewind() { mRestart = true; }
    // At the start of an update: when a restart is pending or the global time
    // went back before the origin, position 0 moves to now. True when it did.
    bool restartIfDue(qint64 now);

    // The playback time at now, while playing.
    qint64 elapsed(qint64 now) const { return now - mOrigin; }
    // The global time at which position 0 was, or would have been, shown.
    qint64 frameOffset(qint64 now, bool paused) const;

private:
    std::atomic<qint64> mOrigin{0};
    qint64 mPausedElapsed = 0;
    bool mRestart = true;
};

#endif // PLAYBACKCLOCK_H
