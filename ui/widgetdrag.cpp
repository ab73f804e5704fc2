/*
 * Lays nine target rectangles on a seven-by-seven grid of the widget's size, rebuilt on each
 * resize, and paints them in blue inside their common bounding box.
 */
#include "widgetdrag.h"

#include <QMouseEvent>
#include <QPainter>

WidgetDrag::WidgetDrag(QWidget *parent)
    : QWidget(parent)
{
}

void WidgetDrag::resizeEvent(QResizeEvent *event)
{
    // Integer division: a width of 100 gives cells of 14 pixels, so the targets span x = 14 to 84
    // and the leftover pixels sit at the right.
    const int w = width() / 7;
    const int h = height() / 7;
    mTargets.clear();
    for (int row : {2, 4, 6}) {
        for (int column : {2, 4, 6})
            mTargets.append(QRect(QPoint((column - 1) * w, (row - 1) * h), QPoint(column * w, row * h)));
    }
    QWidget::resizeEvent(event);
}

void WidgetDrag::paintEvent(QPaintEvent *)
{
    if (mTargets.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(Qt::blue);
    painter.setBackground(Qt::blue);
    painter.drawRect(QRect(mTargets.first().topLeft(), mTargets.last().bottomRight()));
    for (const QRect &target : qAsConst(mTargets))
        painter.drawRect(target);
}

void WidgetDrag::mousePressEvent(QMouseEvent *event)
{
    mPressPosition = event->pos();
    event->accept();
}
