#ifndef FRAMESTATISTICS_H
#define FRAMESTATISTICS_H

#include <QString>

// The frame figures of the status line: ticks, triangles and texture bytes
// summed between reports. A report is due on the first tick more than
// 1000 ms after the previous one; report times stay on a 1000 ms grid from
// the first tick.
class FrameStatistics
{
public:
    // Called at the start of every tick; the first call starts the grid.
    void tickStarted(qint64 now);
    // The status line when a report is due at `now`, else an empty string;
    // a report empties the sums.
    QString report(qint64 now);
    // Adds one finished tick with its counters.
    void accumulate(qint64 triangles, qint64 textureBytes);

private:
    bool mStarted = false;
    qint64 mLastReportTime = 0;
    qint64 mFrames = 0;
    qint64 mTriangles = 0;
    qint64 mTextureBytes = 0;
};

#endif // FRAMESTATISTICS_H
