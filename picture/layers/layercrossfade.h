#ifndef LAYERCROSSFADE_H
#define LAYERCROSSFADE_H

// The crossfade of a layer between its child layers: layer1 fades out while
// layer2 fades in, the mix saying how far the fade has gone. Positions count
// in the order of the live children; a speed of 0 or less means no fade.
class LayerCrossfade
{
public:
    double speed() const { return mSpeed; }
    void setSpeed(double speed) { mSpeed = speed; }
    int layer1() const { return mLayer1; }
    int layer2() const { return mLayer2; }
    void setLayers(int layer1, int layer2);
    double mix() const { return mMix; }
    // Keeps the mix and returns false for a value that is not finite.
    bool setMix(double mix);

    // Seconds one fade takes: (1 - speed) x 100, at least 0.00001.
    double period() const;
    // Moves the fade on by the given (signed) seconds among count >= 2
    // children. A mix beyond 1 advances layer1 by its whole steps at once.
    void advance(double seconds, int count);

    // The value brought into 0..count-1, negative values counted from the end.
    static int wrap(int value, int count);

private:
    double mSpeed = 0.0;
    int mLayer1 = 0;
    int mLayer2 = 0;
    double mMix = 0.0;
};

#endif // LAYERCROSSFADE_H
