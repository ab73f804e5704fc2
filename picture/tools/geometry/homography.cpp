#include "homography.h"

#include <Eigen/Dense>

Homography::Homography(const float from[8], const float to[8])
{
    // Two rows per point pair; products are formed from the single-precision
    // coordinates and solved in double precision.
    Eigen::MatrixXd a(8, 8);
    Eigen::VectorXd b(8);
    for (int i = 0; i < 4; ++i) {
        const float x = from[2 * i];
        const float y = from[2 * i + 1];
        const float u = to[2 * i];
        const float v = to[2 * i + 1];
        a.row(2 * i) << x, y, 1, 0, 0, 0, -double(x * u), -double(y * u);
        a.row(2 * i + 1) << 0, 0, 0, x, y, 1, -double(x * v), -double(y * v);
        b(2 * i) = u;
        b(2 * i + 1) = v;
    }
    // Full-pivot LU sets the free unknowns of a singular system to 0, so a
    // degenerate quad still yields finite coefficients.
    const Eigen::VectorXd h = a.fullPivLu().solve(b);
    for (int i = 0; i < 8; ++i)
        mCoefficients[i] = h(i);
}

QMatrix4x4 Homography::matrix() const
{
    const std::array<double, 8> &h = mCoefficients;
    // QMatrix4x4 takes its values row by row.
    return QMatrix4x4(float(h[0]), float(h[3]), 0, float(h[6]), float(h[1]), float(h[4]), 0, float(h[7]), 0, 0, 0, 0,
                      float(h[2]), float(h[5]), 0, 1);
}

QVector4D Homography::texCoord(float x, float y) const
{
    const std::array<double, 8> &h = mCoefficients;
    const float s = float(h[0]) * x + float(h[1]) * y + float(h[2]);
    const float t = float(h[3]) * x + float(h[4]) * y + float(h[5]);
    const float q = float(h[6]) * x + float(h[7]) * y + 1.0f;
    return QVector4D(s, t, 0, q);
}
