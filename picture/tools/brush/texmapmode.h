#ifndef TEXMAPMODE_H
#define TEXMAPMODE_H

#include <QMetaType>

// How a brush derives the texture coordinates of unit 1 (Brush::mapTexCoord);
// stored in records as its int value.
enum class TexMapMode : int
{
    Stretch = 0,
    Fit = 1,
    Fill = 2,
    Vertex = 3,
    Length = 4,
    Time = 5,
    Input = 6
};

Q_DECLARE_METATYPE(TexMapMode)

#endif // TEXMAPMODE_H
