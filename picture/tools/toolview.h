#ifndef TOOLVIEW_H
#define TOOLVIEW_H

#include <QPointF>
#include <QTransform>

// The editing view that shapes paint their outlines and handles into. The work
// area's viewport implements it, so shapes never include the work area.
class ToolView
{
public:
    virtual ~ToolView() {}

    // Picture coordinates to the view's widget pixels.
    virtual QTransform pictureToWidget() const = 0;
    // Texture-mapping space to the view's widget pixels.
    virtual QTransform mappingToWidget() const = 0;
    // The pointer in picture coordinates.
    virtual QPointF cursorPosition() const = 0;
};

#endif // TOOLVIEW_H
