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

    // Set when the edited shape's outline or handles changed, so that the work
    // area repaints on the next tick, which clears it.
    bool toolDecorationChanged() const { return mToolDecorationChanged; }

public slots:
    void setToolDecorationChanged(bool changed) { mToolDecorationChanged = changed; }
    void setToolDecorationChanged() { mToolDecorationChanged = true; }

signals:
    void resized();

private:
    QRect mRect;
    bool mToolDecorationChanged = false;
};

#endif // GRAPHICSVIEWPORT_H
