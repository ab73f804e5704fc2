/*
 * Measures the longest gap between the caller's ticks beside a baseline thread that draws a
 * textured quad every interval in its own context. start sets up the baseline and waits for its
 * warm-up; tick is called once per frame; stop ends the thread. report states both sets of
 * figures, and baselineJudges says whether the baseline drew often enough to compare.
 */
#include "tickgaps.h"

#include <QCoreApplication>
#include <QOpenGLFunctions_2_1>

#include <vector>

TickGaps::TickGaps(int intervalMs)
    : mInterval(intervalMs)
{
}

TickGaps::~TickGaps()
{
    stop();
}

bool TickGaps::start()
{
    // A context of no share group but its own, made here and moved to the
    // baseline's thread, which hands it back when it ends; the context
    // current before is current again.
    QOpenGLContext *current = QOpenGLContext::currentContext();
    QSurface *surface = current ? current->surface() : nullptr;
    if (!mBaseline.initialise(QSize(4, 4)))
        return false;
    mBaseline.doneCurrent();
    if (current && !current->makeCurrent(surface))
        return false;
    // The context moves to the thread before the thread starts, because a context can be made
    // current only in its own thread.
    mThread.reset(QThread::create([this]() { runBaseline(); }));
    mBaseline.context()->moveToThread(mThread.get());
    mThread->start();
    // This waits for the warm-up draws, or for the baseline failing to make its context current.
    mWarm.acquire();
    // The first tick after start only sets the clock and records no gap.
    mLastTick.invalidate();
    return true;
}

void TickGaps::tick()
{
    if (mLastTick.isValid())
        mLongest = qMax(mLongest, mLastTick.elapsed());
    mLastTick.start();
    ++mTicks;
}

void TickGaps::stop()
{
    if (!mThread)
        return;
    // The loop sees the flag after its current draw and sleep; a second stop does nothing, as
    // mThread is then empty.
    mStopping = true;
    mThread->wait();
    mThread.reset();
}

bool TickGaps::baselineJudges() const
{
    // This needs at least 2 baseline draws and a quarter of the caller's ticks: 40 ticks need 10.
    return mBaselineTicks >= 2 && mBaselineTicks >= mTicks / 4;
}

QString TickGaps::report() const
{
    const QString figures = QStringLiteral("ticks of %1 ms: longest gap %2 ms in %3 ticks, the baseline's beside it "
                                           "%4 ms in %5 ticks")
                                .arg(mInterval)
                                .arg(mLongest)
                                .arg(mTicks)
                                .arg(mBaselineLongest.load())
                                .arg(mBaselineTicks.load());
    if (baselineJudges())
        return figures;
    return figures + QStringLiteral(": the baseline drew too little beside the drawing thread to judge it by");
}

void TickGaps::runBaseline()
{
    if (mBaseline.makeCurrent()) {
        QOpenGLFunctions_2_1 *f = mBaseline.functions();
        const std::vector<uchar> pixels(64 * 64 * 4, 200);
        GLuint texture = 0;
        f->glGenTextures(1, &texture);
        f->glBindTexture(GL_TEXTURE_2D, texture);
        // Without mipmaps, the default minifying filter would leave the texture incomplete, so
        // linear is set.
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const auto draw = [&]() {
            f->glBindTexture(GL_TEXTURE_2D, texture);
            mBaseline.drawBoundTexture();
            f->glBindTexture(GL_TEXTURE_2D, 0);
            // Reading back waits for the GPU, so each draw's measured time includes its work.
            mBaseline.readPixels();
        };
        for (int i = 0; i < WarmUpDraws; ++i)
            draw();
        mWarm.release();
        QElapsedTimer clock;
        clock.start();
        qint64 lastEnd = -1;
        while (!mStopping) {
            const qint64 started = clock.elapsed();
            draw();
            const qint64 ended = clock.elapsed();
            if (lastEnd >= 0)
                mBaselineLongest = qMax(mBaselineLongest.load(), ended - lastEnd);
            lastEnd = ended;
            ++mBaselineTicks;
            // This sleeps for the rest of the interval, counted from the draw's start: at 16 ms, a
            // 5 ms draw sleeps 11 ms, and a 20 ms draw sleeps 0.
            QThread::msleep(quint64(qMax<qint64>(0, started + mInterval - clock.elapsed())));
        }
        f->glDeleteTextures(1, &texture);
        mBaseline.doneCurrent();
    } else {
        // This is released on failure too, so start does not wait for ever; the baseline counts
        // stay at 0.
        mWarm.release();
    }
    // The context goes back to the main thread, where the fixture makes it current when it is
    // destroyed.
    mBaseline.context()->moveToThread(QCoreApplication::instance()->thread());
}
