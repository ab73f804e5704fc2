#ifndef SPOUTLISTITEM_H
#define SPOUTLISTITEM_H

#include "interfaces/interfacetexture.h"

#include <QListWidgetItem>
#include <QSharedPointer>
#include <QUuid>
#include <QWeakPointer>

class Texture;

// A sender of another program in the Spout list: a texture source whose
// texture receives that sender. Its uuid comes from the name alone, so
// pictures and presets find the same sender in every run.
class SpoutListItem : public QListWidgetItem, public InterfaceTexture
{
public:
    static constexpr int ItemType = 4405;

    explicit SpoutListItem(const QString &name, QListWidget *list = nullptr);
    ~SpoutListItem() override;

    // The uuid of a sender name: the MD5 digest of its Latin-1 bytes.
    static QUuid uuidOf(const QString &name);

    QSharedPointer<Texture> texture() override { return mTexture; }
    bool hasTexture() const override { return !mWeakTexture.isNull(); }
    QUuid uuid() const override { return mUuid; }

private:
    QUuid mUuid;
    QSharedPointer<Texture> mTexture;
    QWeakPointer<Texture> mWeakTexture;
};

#endif // SPOUTLISTITEM_H
