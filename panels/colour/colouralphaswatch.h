#ifndef COLOURALPHASWATCH_H
#define COLOURALPHASWATCH_H

#include <QColor>
#include <QFrame>

class QRubberBand;

// The current colour drawn as a gradient from opaque (left) to transparent
// (right) over a checkerboard, with a marker at the colour's opacity.
// Pressing or dragging sets the opacity from the pointer's position; a
// double-click opens a colour dialog with an alpha channel.
class ColourAlphaSwatch : public QFrame
{
    Q_OBJECT

public:
    explicit ColourAlphaSwatch(QWidget *parent = nullptr);

    QColor colour() const { return mColour; }
    // Where the marker stands for the current opacity, in pixels from the left.
    int markerPosition() const;

signals:
    void colorSelected(const QColor &colour);
    void colorUpdated(const QColor &colour);

public slots:
    // Takes the red, green and blue of the colour and keeps its own opacity.
    void setColour(const QColor &colour);
    // Takes the colour with its opacity.
    void showColour(const QColor &colour);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The opacity at a pointer position: 1 at the left edge, 0 at the right.
    double opacityAt(int x) const;
    void setOpacityAt(int x);

    QColor mColour;
    QRubberBand *mMarker;
};

#endif // COLOURALPHASWATCH_H
