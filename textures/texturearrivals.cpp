/*
 * Counts the pending openings for each uuid in a singleton. announce() emits arrived only for an
 * expected uuid and uses up one expectation, so a repeated uuid needs one announce or withdraw for
 * each expect.
 */
#include "texturearrivals.h"

#include "texture.h"

TextureArrivals *TextureArrivals::instance()
{
    static TextureArrivals arrivals;
    return &arrivals;
}

void TextureArrivals::expect(const QUuid &uuid)
{
    ++mExpected[uuid];
}

bool TextureArrivals::isExpected(const QUuid &uuid) const
{
    return mExpected.value(uuid) > 0;
}

void TextureArrivals::announce(const QUuid &uuid, const QSharedPointer<Texture> &texture)
{
    if (mExpected.contains(uuid)) {
        withdraw(uuid);
        emit arrived(uuid, texture);
    }
}

void TextureArrivals::withdraw(const QUuid &uuid)
{
    const auto entry = mExpected.find(uuid);
    // Example: two expect() calls leave 2; the first withdraw leaves 1, and the second erases the
    // entry.
    if (entry != mExpected.end() && --entry.value() <= 0)
        mExpected.erase(entry);
}
