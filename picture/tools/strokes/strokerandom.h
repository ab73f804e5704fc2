#ifndef STROKERANDOM_H
#define STROKERANDOM_H

#include <QtGlobal>

// The stroke shapes' random numbers, seeded by a stroke point's random value:
// the generator s <- s * 214013 + 2531011 (32 bits), each number being bits
// 16 to 30 of s scaled to [-1, 1], taken before the step. The same point
// always scatters its dab or cross-section the same way.
class StrokeRandom
{
public:
    explicit StrokeRandom(qint32 seed)
        : mState(quint32(seed))
    {
    }

    double next()
    {
        const double number = double((mState >> 16) & 0x7FFFu) / 32767.0 * 2.0 - 1.0;
        mState = mState * 214013u + 2531011u;
        return number;
    }

private:
    quint32 mState;
};

#endif // STROKERANDOM_H
