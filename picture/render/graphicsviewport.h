#ifndef GRAPHICSVIEWPORT_H
#define GRAPHICSVIEWPORT_H

#include <QObject>
#include <QRect>

// One view of the output window. Layers size their images by its rectangle
// and pass it on to the shapes they draw.
class GraphicsViewport : public QObject
{
    Q_OBJECT

public:
    explicit GraphicsViewport(QObject *parent = nullptr);

    // The viewport rectangle in window pixels, (0, 0, width, height).
    QRect rect() const { return mRect; }
    void setRect(int x, int y, int width, int height);

signals:
    void resized();

private:
    QRect mRect;
};

#endif // GRAPHICSVIEWPORT_H
