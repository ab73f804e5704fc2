#ifndef PAINTINGITEM_H
#define PAINTINGITEM_H

#include <QStandardItem>
#include <QUuid>

// A row of the painting model: the identities of the layer, mask layer or
// shape it stands for (null where it stands for none).
class PaintingItem : public QStandardItem
{
public:
    enum
    {
        Type = 124654
    };

    // A new item with the same identities and no text or other data.
    QStandardItem *clone() const override;
    int type() const override { return Type; }

    QUuid mLayerUuid;
    QUuid mMaskUuid;
    QUuid mToolUuid;
};

#endif // PAINTINGITEM_H
