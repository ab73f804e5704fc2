#ifndef GIFBYTES_H
#define GIFBYTES_H

#include <QByteArray>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QVector>

// GIF files for tests. gifBytes writes a well-formed file with giflib's
// encoder; literalGifBytes writes the bytes by hand, so that it can also make
// what the encoder refuses (no colour map, indices past the map, frames off
// the screen).
struct GifFrameLayout
{
    QRect rect;
    // One colour index a pixel, row by row.
    QByteArray indices;
    // Hundredths of a second; -1 writes no control block at all.
    int delay = 0;
    int transparent = -1;
    int disposal = 0;
    // The frame's own colour map; the global one when empty.
    QVector<QRgb> map;
    // Rows stored in the four interlaced passes (gifBytes only); indices stay
    // row by row from the top.
    bool interlaced = false;
};

struct GifLayout
{
    QSize screen;
    // A power of two colours, or none.
    QVector<QRgb> map;
    int background = 0;
    QVector<GifFrameLayout> frames;
};

QByteArray gifBytes(const GifLayout &layout);
QByteArray literalGifBytes(const GifLayout &layout);
// Frames filling the whole screen with one index each, with the given delays.
GifLayout solidFramesGif(const QSize &screen, const QVector<QRgb> &colours, const QVector<int> &delays);

#endif // GIFBYTES_H
