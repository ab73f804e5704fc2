/*
 * Builds the references that shape-drawing tests compare against. They are a 64 by 64 texture of
 * four coloured 32-pixel quadrants, the quadrant colour expected at a texture coordinate,
 * point-to-outline distances, and a render of one shape alone read back from a GL fixture.
 */
#include "picturechecks.h"

#include "gl/glfixture.h"
#include "picture/tools/tool.h"

#include <QLineF>
#include <QPainter>

const QRgb Quadrants[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};

QImage quadrantImage()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect((i % 2) * 32, (i / 2) * 32, 32, 32), QColor(Quadrants[i]));
    return image;
}

QRgb quadrantAt(const QPointF &uv)
{
    // A coordinate of exactly 0.5 falls on the lower side; for example (0.5, 0.7) gives index 2,
    // blue.
    return Quadrants[(uv.y() > 0.5 ? 2 : 0) + (uv.x() > 0.5 ? 1 : 0)];
}

double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // The projection parameter is clamped to the segment, and a zero-length segment measures to a.
    // For example, p = (2, 0) on a = (0, 0), b = (1, 0) gives t = 1 and distance 1.
    const double t = length2 > 0 ? qBound(0.0, QPointF::dotProduct(p - a, ab) / length2, 1.0) : 0.0;
    return QLineF(p, a + t * ab).length();
}

double distanceToOutline(const QPolygonF &outline, const QPointF &p)
{
    double best = 1e9;
    // The modulo closes the outline with an edge from the last point back to the first; an empty
    // outline returns 1e9.
    for (int i = 0; i < outline.size(); ++i)
        best = qMin(best, distanceToSegment(p, outline.at(i), outline.at((i + 1) % outline.size())));
    return best;
}

QImage drawAlone(GLFixture &gl, Tool &shape, GraphicsViewport *viewport)
{
    gl.beginDrawing();
    QOpenGLFunctions_2_1 *f = gl.functions();
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    shape.bindBrush();
    shape.draw(viewport);
    shape.releaseBrush();
    // The error flag is read once after drawing, before the pixels are read back.
    const bool drawn = f->glGetError() == GL_NO_ERROR;
    const QImage image = gl.readPixels();
    gl.framebuffer()->release();
    return drawn ? image : QImage();
}
