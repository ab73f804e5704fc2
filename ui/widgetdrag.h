#ifndef WIDGETDRAG_H
#define WIDGETDRAG_H

#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

// A display of nine drag targets in a three by three grid, for a plug-in to
// place where a picture may be dragged to: every seventh of the width and of
// the height, the second, fourth and sixth rows and columns are targets.
// It remembers where the last press was; the program places none itself.
class WidgetDrag : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetDrag(QWidget *parent = nullptr);

    // The nine targets, row by row.
    const QList<QRect> &targets() const { return mTargets; }
    QPoint pressPosition() const { return mPressPosition; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<QRect> mTargets;
    QPoint mPressPosition;
};

#endif // WIDGETDRAG_H
