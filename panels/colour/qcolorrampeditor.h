#ifndef QCOLORRAMPEDITOR_H
#define QCOLORRAMPEDITOR_H

#include <QGradientStops>
#include <QList>
#include <QPair>
#include <QWidget>

class QColorDialog;
class QColorRampEditorSlider;

// Edits a gradient's colour stops: the gradient as a horizontal ramp with one
// handle per stop below it. A click on the ramp adds a white stop, an inner
// handle is dragged along the ramp or off it to delete its stop, and a
// double-click on a handle picks its colour. The end stops stay at 0 and 1.
// Every change ends in rampChanged().
class QColorRampEditor : public QWidget
{
    Q_OBJECT

public:
    explicit QColorRampEditor(QWidget *parent = nullptr);
    ~QColorRampEditor() override;

    // The stops in position order.
    QGradientStops ramp();
    // Replaces the stops, stretched to run from 0 to 1; fewer than two stops
    // change nothing. Stops that all share one position spread evenly.
    void setRamp(const QGradientStops &stops);
    // Two stops, at 0 and 1, in the palette's Base colour.
    void resetRamp();

public slots:
    void setSliderColor(int index, const QColor &colour);

signals:
    void rampChanged();
    // Just before the colour dialog opens for the handle at index.
    void updateSliderColorRequest(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    using Stop = QPair<qreal, QColorRampEditorSlider *>;

    // The ramp: the contents rectangle above the 16-pixel handle strip.
    QRect rampRect() const;
    // Puts a handle under its position on the ramp r.
    static void placeSlider(QColorRampEditorSlider *slider, qreal position, const QRect &r, int y);
    void addSlider(qreal position, const QColor &colour);
    void sortSliders();
    // Position on the ramp of a widget x coordinate (outside 0..1 off it).
    qreal positionAt(int x) const;

    QList<Stop> mSliders;
    int mActiveSlider = -1;
    QColorDialog *mColorDialog = nullptr;
};

#endif // QCOLORRAMPEDITOR_H
