#include "texturestandin.h"

#include <QHash>

namespace {

// The stand-ins somebody holds, by uuid.
QHash<QUuid, QWeakPointer<Texture>> &living()
{
    static QHash<QUuid, QWeakPointer<Texture>> standIns;
    return standIns;
}

} // namespace

QSharedPointer<Texture> TextureStandIn::of(const QUuid &uuid)
{
    QSharedPointer<Texture> standIn = living().value(uuid).toStrongRef();
    if (!standIn) {
        standIn.reset(new TextureStandIn(uuid));
        living().insert(uuid, standIn);
    }
    return standIn;
}

bool TextureStandIn::isHeld(const QUuid &uuid)
{
    return !uuid.isNull() && !living().value(uuid).isNull();
}

TextureStandIn::TextureStandIn(const QUuid &uuid)
    : mUuid(uuid)
{
    setObjectName(uuid.toString());
}

TextureStandIn::~TextureStandIn()
{
    // A newer stand-in of the same uuid keeps its entry.
    auto entry = living().find(mUuid);
    if (entry != living().end() && entry->isNull())
        living().erase(entry);
}
