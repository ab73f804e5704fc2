#ifndef STROKETRACK_H
#define STROKETRACK_H

#include "picture/tools/inputpoint.h"

#include <QList>

// An output list of stroke points with the state of its even spacing.
struct StrokeTrack
{
    // Pixels travelled since the last emitted point, short of the spacing.
    double carry = 0;
    // The point from which the distance is being measured.
    InputPoint lastSource;
    // The last point placed by the spacing.
    InputPoint lastEmitted;
    // The length of stroke the points cover (pixels; normalised units
    // without interpolation).
    double length = 0;
    QList<InputPoint> points;
};

#endif // STROKETRACK_H
