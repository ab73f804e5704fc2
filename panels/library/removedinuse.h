#ifndef REMOVEDINUSE_H
#define REMOVEDINUSE_H

#include "textures/texturestandin.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>
#include <QWeakPointer>

#include <algorithm>

// The stored entries that no tile of the library gives but that shapes still
// use: of tiles removed while a brush still held their texture, and of
// entries a picture names whose media could not be had (the shapes draw with
// a stand-in of the entry's uuid). A picture saved later must still store
// them, or its shapes lose those textures when it is opened again. An entry
// is forgotten once nothing holds its texture any more. Entry is a library
// record with a `uuid` member.
template<typename Entry>
class RemovedInUse
{
public:
    // Entries whose texture went since are forgotten whenever the list has
    // doubled, so that tiles added and removed over and over keep little once
    // released, and keeping many entries in a row costs each of them a
    // constant share of the walks, not a walk of its own.
    void keep(const QSharedPointer<Texture> &texture, const Entry &entry)
    {
        if (mKept.size() >= 2 * mKeptAfterForgetting)
            forgetReleased();
        mKept.append({texture, entry});
    }

    // An entry a picture names that no tile gives: kept with the stand-in of
    // its uuid, which is held here until the shapes read after it have taken
    // it (until the next save or releaseStandIns).
    void keepStandIn(const Entry &entry)
    {
        const QSharedPointer<Texture> standIn = TextureStandIn::of(entry.uuid);
        mWaiting << standIn;
        keep(standIn, entry);
    }
    // What no shape took is forgotten; for a new picture.
    void releaseStandIns() { mWaiting.clear(); }

    // The entries whose texture is still held and whose uuid is not in
    // `written` yet; their uuids join `written`.
    QList<Entry> entries(QSet<QUuid> &written)
    {
        releaseStandIns();
        forgetReleased();
        QList<Entry> held;
        for (const auto &kept : qAsConst(mKept)) {
            if (!written.contains(kept.second.uuid)) {
                written.insert(kept.second.uuid);
                held << kept.second;
            }
        }
        return held;
    }

private:
    void forgetReleased()
    {
        mKept.erase(std::remove_if(mKept.begin(), mKept.end(), [](const auto &kept) { return kept.first.isNull(); }),
                    mKept.end());
        mKeptAfterForgetting = qMax(MinimumSweep, mKept.size());
    }

    // A list this short is never walked: twice it is the first walk.
    static constexpr int MinimumSweep = 8;

    QList<QPair<QWeakPointer<Texture>, Entry>> mKept;
    int mKeptAfterForgetting = MinimumSweep;
    QList<QSharedPointer<Texture>> mWaiting;
};

#endif // REMOVEDINUSE_H
