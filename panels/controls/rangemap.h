#ifndef RANGEMAP_H
#define RANGEMAP_H

#include <QtGlobal>

#include <cmath>

// The point that x takes in [toMin, toMax] when [fromMin, fromMax] is laid
// linearly onto it. A source range without width (or a value that is not a
// number) maps to toMin, so no caller divides by zero.
inline double mapBetweenRanges(double x, double fromMin, double fromMax, double toMin, double toMax)
{
    const double mapped = toMin + (toMax - toMin) * (x - fromMin) / (fromMax - fromMin);
    return std::isfinite(mapped) ? mapped : toMin;
}

// A slider position from a value: truncated toward zero and kept within the
// slider's range, so the conversion to int is always defined.
inline int sliderPosition(double value, int minimum, int maximum)
{
    if (!std::isfinite(value))
        return minimum;
    return int(std::trunc(qBound(double(minimum), value, double(maximum))));
}

#endif // RANGEMAP_H
