#ifndef PICTURESHAPES_H
#define PICTURESHAPES_H

#include "picture/tools/brush/brush.h"
#include "picture/tools/shapes/toolpolygon.h"

#include <QColor>
#include <QRectF>
#include <QSharedPointer>
#include <QSize>

// Shapes of known colours for the pictures that tests save and compose.

inline Brush colourBrush(const QColor &colour)
{
    Brush brush;
    brush.setColor1(colour);
    return brush;
}

// A finished polygon over the rectangle, in picture coordinates (0 to 1),
// drawn for a picture of that size; needs a current OpenGL context.
inline QSharedPointer<Tool> colourPolygon(const QRectF &rect, const QColor &colour, const QSize &pictureSize)
{
    auto shape = QSharedPointer<ToolPolygon>::create(colourBrush(colour));
    for (const QPointF &corner : {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()})
        shape->addPoint(corner);
    shape->redraw(pictureSize);
    shape->finishEditing();
    return shape;
}

#endif // PICTURESHAPES_H
