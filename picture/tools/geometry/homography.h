#ifndef HOMOGRAPHY_H
#define HOMOGRAPHY_H

#include <QMatrix4x4>
#include <QVector4D>

#include <array>

// The plane homography that sends four points to four others:
// u = (h0·x + h1·y + h2) / (h6·x + h7·y + 1), v = (h3·x + h4·y + h5) / (h6·x + h7·y + 1).
// Shapes use it to bend a texture in perspective by four mapping points.
class Homography
{
public:
    // Solves for h0 … h7 from two quads stored x0, y0, x1, y1, x2, y2, x3, y3.
    // A degenerate quad gives a finite partial solution; nothing is reported.
    Homography(const float from[8], const float to[8]);

    const std::array<double, 8> &coefficients() const { return mCoefficients; }

    // Columns (h0, h1, 0, h2), (h3, h4, 0, h5), (0, 0, 0, 0), (h6, h7, 0, 1):
    // the row vector (x, y, 0, 1) times it gives (s, t, 0, q).
    QMatrix4x4 matrix() const;

    // Projective texture coordinates (s, t, 0, q) of a point, in single precision.
    QVector4D texCoord(float x, float y) const;

private:
    std::array<double, 8> mCoefficients;
};

#endif // HOMOGRAPHY_H
