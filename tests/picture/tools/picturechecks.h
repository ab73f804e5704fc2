#ifndef PICTURECHECKS_H
#define PICTURECHECKS_H

#include <QImage>
#include <QPointF>
#include <QPolygonF>

class GLFixture;
class GraphicsViewport;
class Tool;

// What tests of drawn shapes compare pixels with: a texture of four coloured
// quadrants, and distances to outlines computed by hand.

// Red, green above blue, white: the colours of the quadrants in reading order.
extern const QRgb Quadrants[4];
// A 64 by 64 picture of the four quadrants.
QImage quadrantImage();
// The quadrant colour at texture coordinates uv, quadrants meeting at (0.5, 0.5).
QRgb quadrantAt(const QPointF &uv);

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b);
// Distance to the nearest edge of a closed outline.
double distanceToOutline(const QPolygonF &outline, const QPointF &p);

// Draws the shape alone with its brush over black into the fixture's
// framebuffer, as on the viewport given, and reads it back; a null image when
// OpenGL reports an error.
QImage drawAlone(GLFixture &gl, Tool &shape, GraphicsViewport *viewport = nullptr);

#endif // PICTURECHECKS_H
