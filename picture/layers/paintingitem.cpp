/*
 * Gives the model's prototype a copy carrying only the three identities.
 */
#include "paintingitem.h"

QStandardItem *PaintingItem::clone() const
{
    PaintingItem *item = new PaintingItem;
    item->mLayerUuid = mLayerUuid;
    item->mMaskUuid = mMaskUuid;
    item->mToolUuid = mToolUuid;
    return item;
}
