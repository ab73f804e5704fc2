#ifndef CURVESAMPLE_H
#define CURVESAMPLE_H

// One point of a flattened cubic curve: its position, the curve parameter t
// (0..1) at which it lies and the curve's derivative there.
struct CurveSample
{
    double x = 0;
    double y = 0;
    double t = 0;
    double dx = 0;
    double dy = 0;
};

#endif // CURVESAMPLE_H
