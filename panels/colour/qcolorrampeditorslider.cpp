/*
 * Draws a 9 by 16 handle: an 8-pixel square from y 7 down, capped by a triangle whose apex at (4,
 * 0) marks the stop, which is the point QColorRampEditor aligns with the ramp position.
 */
#include "qcolorrampeditorslider.h"

#include <QPainter>
#include <QPolygon>

QColorRampEditorSlider::QColorRampEditorSlider(QWidget *parent, const QColor &colour)
    : QWidget(parent)
    , mColor(colour)
{
    setFixedSize(9, 16);
}

void QColorRampEditorSlider::setColor(const QColor &colour)
{
    mColor = colour;
    update();
}

void QColorRampEditorSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(mColor);
    painter.drawRect(0, 7, 8, 8);
    painter.drawPolygon(QPolygon({QPoint(0, 7), QPoint(4, 0), QPoint(8, 7)}));
}
