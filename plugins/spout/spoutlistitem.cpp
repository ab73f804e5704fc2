/*
 * Makes each sender's list item a texture source: the item opens its own receiver for the name and
 * stays registered with the host from construction to destruction.
 */
#include "spoutlistitem.h"

#include "texturespout.h"

#include "interfaces/interfaceapp.h"

#include <QCoreApplication>
#include <QCryptographicHash>

SpoutListItem::SpoutListItem(const QString &name, QListWidget *list)
    : QListWidgetItem(name, list, ItemType)
    , mUuid(uuidOf(name))
{
    auto *texture = new TextureSpout;
    texture->connectToSender(name);
    mTexture = QSharedPointer<Texture>(texture);
    // The texture carries the item's name-derived uuid as its object name, so both have the same
    // identity.
    mTexture->setObjectName(mUuid.toString());
    mWeakTexture = mTexture;
    // With no host application instance the item is still made, just not registered.
    if (auto *app = qobject_cast<InterfaceApp *>(QCoreApplication::instance()))
        app->registerTexture(this);
}

SpoutListItem::~SpoutListItem()
{
    if (auto *app = qobject_cast<InterfaceApp *>(QCoreApplication::instance()))
        app->unregisterTexture(this);
}

QUuid SpoutListItem::uuidOf(const QString &name)
{
    return QUuid::fromRfc4122(QCryptographicHash::hash(name.toLatin1(), QCryptographicHash::Md5));
}
