/*
 * Sums ticks, triangles and texture bytes through accumulate; report turns the sums into one
 * status line and empties them once the interval has passed.
 */
#include "framestatistics.h"

namespace {

const qint64 ReportInterval = 1000;

} // namespace

void FrameStatistics::tickStarted(qint64 now)
{
    if (mStarted)
        return;
    mStarted = true;
    mLastReportTime = now;
}

QString FrameStatistics::report(qint64 now)
{
    if (now - mLastReportTime <= ReportInterval)
        return QString();
    const QString line = QStringLiteral("FPS: %1 - TPS: %2 - TBS: %3").arg(mFrames).arg(mTriangles).arg(mTextureBytes);
    mFrames = 0;
    mTriangles = 0;
    mTextureBytes = 0;
    // Catch-up: at now = 3500 with the last report at 1000, the report time moves to 3000, not
    // 2000.
    while (now - mLastReportTime >= ReportInterval)
        mLastReportTime += ReportInterval;
    return line;
}

void FrameStatistics::accumulate(qint64 triangles, qint64 textureBytes)
{
    ++mFrames;
    mTriangles += triangles;
    mTextureBytes += textureBytes;
}
