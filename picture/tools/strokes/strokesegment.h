#ifndef STROKESEGMENT_H
#define STROKESEGMENT_H

#include "picture/tools/inputpoint.h"

#include <QLineF>
#include <QList>

// The points generated for one span of a stroke between two control points.
struct StrokeSegment
{
    QList<InputPoint> points;
    // Length of the span in pixels, along its points.
    double length = 0;
    // The last measured piece of the span, in pixels.
    QLineF line;
};

#endif // STROKESEGMENT_H
