#include "graphicsviewport.h"

GraphicsViewport::GraphicsViewport(QObject *parent)
    : QObject(parent)
{
}

void GraphicsViewport::setRect(int x, int y, int width, int height)
{
    mRect = QRect(x, y, width, height);
    emit resized();
}
