#ifndef TICKGAPS_H
#define TICKGAPS_H

#include "buildcost.h"
#include "gl/glfixture.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

// The longest gap between the ends of two ticks of the drawing thread, and
// beside it a baseline measured at the same time: a thread of its own that
// ticks at the same pace, drawing a small texture and reading the picture
// back, in an OpenGL context of a share group of its own, so that it never
// waits for what another thread of the drawing thread's group holds in the
// driver. Other programs taking the processors, and the driver's own threads
// waiting for one, lengthen the gaps of both alike; a thread that holds the
// driver from the drawing thread lengthens only the drawing thread's.
class TickGaps
{
public:
    // The driver makes the code of a drawing in a context at its first draws
    // (llvmpipe compiles again at the fifth: 150 to 400 ms on a loaded
    // machine). Both sides draw this many times before the gaps count.
    static constexpr int WarmUpDraws = 8;

    explicit TickGaps(int intervalMs);
    ~TickGaps();
    TickGaps(const TickGaps &) = delete;
    TickGaps &operator=(const TickGaps &) = delete;

    // On the GUI thread: starts the baseline and returns once it has drawn
    // its first WarmUpDraws, leaving the context current before current;
    // false when it has no context.
    bool start();
    // The end of a tick of the drawing thread.
    void tick();
    // Ends the baseline; the figures stay.
    void stop();
    qint64 longestMs() const { return mLongest; }
    qint64 baselineLongestMs() const { return mBaselineLongest; }
    // Whether the baseline ticked at least a quarter as often as the drawing
    // thread: a baseline that drew next to nothing tells nothing of the machine.
    bool baselineJudges() const;
    // The drawing thread's longest gap is at most one and a half times the
    // baseline's, plus that many ticks of the build's own work: two threads
    // on a loaded machine wait for a processor unevenly, while a hold of the
    // driver takes seconds. False when the baseline can't judge.
    bool withinBaseline(int ticks) const
    {
        return baselineJudges()
            && mLongest <= mBaselineLongest * 3 / 2 + ticks * mInterval * BuildCost::TimeFactor;
    }
    // What the figures say, for a test's message.
    QString report() const;

private:
    void runBaseline();

    const int mInterval;
    GLFixture mBaseline;
    std::unique_ptr<QThread> mThread;
    QSemaphore mWarm;
    std::atomic<bool> mStopping{false};
    std::atomic<qint64> mBaselineLongest{0};
    std::atomic<int> mBaselineTicks{0};
    QElapsedTimer mLastTick;
    qint64 mLongest = 0;
    int mTicks = 0;
};

#endif // TICKGAPS_H
