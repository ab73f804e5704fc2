#include "layercrossfade.h"

#include <cmath>

void LayerCrossfade::setLayers(int layer1, int layer2)
{
    mLayer1 = layer1;
    mLayer2 = layer2;
}

bool LayerCrossfade::setMix(double mix)
{
    if (!std::isfinite(mix))
        return false;
    mMix = mix;
    return true;
}

double LayerCrossfade::period() const
{
    const double period = (1.0 - mSpeed) * 100.0;
    return period >= 0.00001 ? period : 0.00001;
}

void LayerCrossfade::advance(double seconds, int count)
{
    if (count < 2)
        return;
    const double length = period();
    mLayer1 = wrap(mLayer1, count);
    mLayer2 = wrap(mLayer2, count);
    // fmod keeps the sign, so a clock running backwards lowers the mix.
    mMix += std::fmod(seconds, length) / length;
    if (mLayer1 == mLayer2)
        mLayer2 = (mLayer1 + 1) % count;
    // A mix of exactly 1 stays: the fade has reached layer2 but not gone past.
    if (mMix > 1.0) {
        const double steps = std::floor(mMix);
        mMix -= steps;
        mLayer1 = (mLayer1 + int(std::fmod(steps, double(count)))) % count;
        mLayer2 = (mLayer1 + 1) % count;
    }
}

int LayerCrossfade::wrap(int value, int count)
{
    const int rest = value % count;
    return rest < 0 ? rest + count : rest;
}
