#ifndef GIFANIMATION_H
#define GIFANIMATION_H

#include "textures/mediabudget.h"

#include <QImage>
#include <QString>
#include <QVector>

class QIODevice;

// The frames of a GIF file, each composed once onto a canvas of the file's
// logical screen (QImage::Format_ARGB32, transparent where nothing was drawn
// yet), with their delays and the choice of the frame to show at a time.
class GifAnimation
{
public:
    // Decodes the whole file, frame by frame; false with the reason in why
    // when it can't be read, is damaged, holds no frame, its screen or a
    // frame has a side of 0 or above maximumSide, or its composed frames
    // and its tile's picture would take more than maximumBytes. Each limit is checked before
    // anything is allocated or decoded for what it bounds. The animation is
    // then left empty.
    bool load(const QString &fileName, int maximumSide, QString &why,
              qint64 maximumBytes = MediaBudget::maximumBytes());
    bool load(QIODevice &device, int maximumSide, QString &why, qint64 maximumBytes = MediaBudget::maximumBytes());

    QSize screenSize() const { return mScreenSize; }
    const QVector<QImage> &frames() const { return mFrames; }
    // Hundredths of a second per frame; 0 for a frame without a delay.
    const QVector<int> &delays() const { return mDelays; }

    // The frame shown after elapsedMs of looping playback: each frame for
    // its delay, so a frame with delay 0 is skipped; when every delay is 0,
    // each frame for a tenth of a second.
    int frameAt(qint64 elapsedMs) const;

private:
    QSize mScreenSize;
    QVector<QImage> mFrames;
    QVector<int> mDelays;
};

#endif // GIFANIMATION_H
