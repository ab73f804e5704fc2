#ifndef REMOVEDINUSE_H
#define REMOVEDINUSE_H

#include <QList>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>
#include <QWeakPointer>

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
    void keep(const QSharedPointer<Texture> &texture, const Entry &entry) { mKept.append({texture, entry}); }

    // The entries whose texture is still held and whose uuid is not in
    // `written` yet; their uuids join `written`.
    QList<Entry> entries(QSet<QUuid> &written)
    {
        QList<Entry> held;
        for (auto kept = mKept.begin(); kept != mKept.end();) {
            if (kept->first.isNull()) {
                kept = mKept.erase(kept);
                continue;
            }
            if (!written.contains(kept->second.uuid)) {
                written.insert(kept->second.uuid);
                held << kept->second;
            }
            ++kept;
        }
        return held;
    }

private:
    QList<QPair<QWeakPointer<Texture>, Entry>> mKept;
};

#endif // REMOVEDINUSE_H
