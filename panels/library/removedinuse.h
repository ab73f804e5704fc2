#ifndef REMOVEDINUSE_H
#define REMOVEDINUSE_H

#include <QList>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>
#include <QWeakPointer>

#include <algorithm>

class Texture;

// The stored entries of library tiles that were removed while a brush still
// held their texture. A picture saved later must still store them, or its
// shapes lose those textures when it is opened again. An entry is forgotten
// once nothing holds its texture any more. Entry is a library record with a
// `uuid` member.
template<typename Entry>
class RemovedInUse
{
public:
    // Entries whose texture went since are forgotten first, so that tiles
    // added and removed over and over keep nothing once released.
    void keep(const QSharedPointer<Texture> &texture, const Entry &entry)
    {
        forgetReleased();
        mKept.append({texture, entry});
    }

    // The entries whose texture is still held and whose uuid is not in
    // `written` yet; their uuids join `written`.
    QList<Entry> entries(QSet<QUuid> &written)
    {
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
    }

    QList<QPair<QWeakPointer<Texture>, Entry>> mKept;
};

#endif // REMOVEDINUSE_H
