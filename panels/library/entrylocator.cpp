#include "entrylocator.h"

#include "app/app.h"

#include <QFileInfo>

namespace {

EntryLocator::Found moved(const QString &fileName, const QUuid &md5, const QList<EntryLocator::Candidate> &candidates)
{
    for (const EntryLocator::Candidate &candidate : candidates) {
        if (!md5.isNull() && candidate.md5 == md5 && QFileInfo::exists(candidate.fileName))
            return {true, candidate.fileName, md5, false};
    }
    const QString name = QFileInfo(fileName).fileName();
    for (const EntryLocator::Candidate &candidate : candidates) {
        if (QFileInfo(candidate.fileName).fileName() == name && QFileInfo::exists(candidate.fileName))
            return {true, candidate.fileName, candidate.md5, false};
    }
    if (!name.isEmpty() && QFileInfo::exists(name))
        return {true, name, md5, false};
    return {false, fileName, md5, false};
}

} // namespace

EntryLocator::Found EntryLocator::locate(const QString &fileName, const QUuid &md5, bool elsewhere,
                                         const QList<Candidate> &candidates)
{
    Found found = QFileInfo::exists(fileName) ? Found{true, fileName, md5, false}
        : elsewhere                           ? moved(fileName, md5, candidates)
                                              : Found{false, fileName, md5, false};
    if (found.found && found.md5.isNull()) {
        found.md5 = App::fileHash(found.fileName);
        found.hashed = true;
    }
    return found;
}
