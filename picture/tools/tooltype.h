#ifndef TOOLTYPE_H
#define TOOLTYPE_H

#include <QMetaType>

// The shape tool chosen in the main window; the values are stored in its
// settings.
enum class ToolType
{
    Brush = 0,
    Roller = 1,
    Quad = 2,
    Polygon = 3,
    Pixels = 4,
    Lines = 5,
    Path = 6,
    Loop = 7,
    Rays = 8,
    Bezier = 9,
    Mesh = 10,
    FSQ = 11,
    // Pointer input selects and moves existing shapes.
    Edit = 12
};

Q_DECLARE_METATYPE(ToolType)

#endif // TOOLTYPE_H
