#ifndef MEDIABUDGET_H
#define MEDIABUDGET_H

#include "interfaces/interfacetexture.h"

#include <QSize>
#include <QString>

// What one media file may claim: a picture no larger than a texture can
// show, and a fixed amount of memory for its decoded frames, the same for
// every texture on every machine. A few hundred bytes of a file can claim
// gigabytes (a GIF of thousands of large frames, a video whose header names
// a huge picture); such a file is refused with the reason before anything is
// allocated for it.
class MediaBudget
{
public:
    // The memory one file may claim: 1 GiB.
    static constexpr qint64 MaximumBytes = MediaMemoryBudget;

    // The budget in force: MaximumBytes, unless a test set another.
    static qint64 maximumBytes();
    // For tests that show a file's whole cost at a small size; 0 or less
    // restores MaximumBytes.
    static void setMaximumBytes(qint64 bytes);

    // Empty when both sides of size are between 1 and maximumSide; otherwise
    // the reason, naming what has that size: "<what> is 20000 x 1, not
    // between 1 and 16384, the largest texture side".
    static QString sizeRefusal(const QString &what, const QSize &size, int maximumSide);
    // Empty when bytes fit in maximumBytes; otherwise the reason: "<what>
    // would take 2.00 GiB of memory, more than the 1.00 GiB one file may
    // take", with as many decimals as make the two sizes differ (up to
    // four, then in bytes).
    static QString memoryRefusal(const QString &what, qint64 bytes, qint64 maximumBytes);
    static QString memoryRefusal(const QString &what, qint64 bytes)
    {
        return memoryRefusal(what, bytes, maximumBytes());
    }
};

#endif // MEDIABUDGET_H
