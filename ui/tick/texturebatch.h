#ifndef TEXTUREBATCH_H
#define TEXTUREBATCH_H

#include <QVector>

// Chooses which textures of the updating list advance on a tick: all of them,
// or with a batch value n > 0 up to n + 1 distinct ones in rotation,
// continuing where the previous tick stopped.
class TextureBatch
{
public:
    // Indexes into a list of `count` textures, in update order.
    QVector<int> next(int count, int batch);

private:
    // The index updated last; a list that shrank below it starts over at 0.
    int mCursor = 0;
};

#endif // TEXTUREBATCH_H
