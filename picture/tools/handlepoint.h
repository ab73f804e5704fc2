#ifndef HANDLEPOINT_H
#define HANDLEPOINT_H

#include <QPointF>

// One editing handle of a shape: its position in shape space, drawn as a
// diamond or as a square.
class HandlePoint
{
public:
    HandlePoint(const QPointF &position, bool diamond)
        : mPosition(position)
        , mDiamond(diamond)
    {
    }

    QPointF mPosition;
    bool mDiamond;
};

#endif // HANDLEPOINT_H
