#include "entrylocator.h"

#include "app/app.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// The folder of the picture being read; empty while none is.
QString &currentPictureFolder()
{
    static QString folder;
    return folder;
}

// The name as it is read in the folder; as it is when the folder is empty.
QString inFolder(const QString &folder, const QString &fileName)
{
    return folder.isEmpty() ? fileName : QDir(folder).absoluteFilePath(fileName);
}

} // namespace

void EntryLocator::Candidates::add(const QString &fileName, const QUuid &md5)
{
    if (!md5.isNull())
        mByMd5[md5] << Candidate{fileName, md5};
    const QString name = QFileInfo(fileName).fileName();
    if (!name.isEmpty())
        mByName[name] << Candidate{fileName, md5};
}

QList<EntryLocator::Candidate> EntryLocator::Candidates::of(const QString &fileName, const QUuid &md5) const
{
    const QString name = QFileInfo(fileName).fileName();
    return (md5.isNull() ? QList<Candidate>() : mByMd5.value(md5))
        + (name.isEmpty() ? QList<Candidate>() : mByName.value(name));
}

EntryLocator::PictureFolder::PictureFolder(const QString &picturePath)
    : mPrevious(currentPictureFolder())
{
    currentPictureFolder() = QFileInfo(picturePath).absolutePath();
}

EntryLocator::PictureFolder::~PictureFolder()
{
    currentPictureFolder() = mPrevious;
}

QList<EntryLocator::Probe> EntryLocator::probes(const QString &fileName, const QUuid &md5, bool elsewhere,
                                                const Candidates &candidates, const QString &folder)
{
    QList<Probe> probes{{inFolder(folder, fileName), md5}};
    if (!elsewhere)
        return probes;
    // A file found through a candidate has the candidate's hash; a tile of
    // both the hash and the name is looked at once.
    QSet<QString> looked{probes.first().fileName};
    for (const Candidate &candidate : candidates.of(fileName, md5)) {
        if (!looked.contains(candidate.fileName)) {
            looked.insert(candidate.fileName);
            probes << Probe{candidate.fileName, candidate.md5};
        }
    }
    const QString name = QFileInfo(fileName).fileName();
    if (!name.isEmpty() && !looked.contains(inFolder(folder, name)))
        probes << Probe{inFolder(folder, name), md5};
    return probes;
}

EntryLocator::Found EntryLocator::probe(const Probe &probe)
{
    if (!QFileInfo::exists(probe.fileName))
        return {false, probe.fileName, probe.md5, false};
    Found found{true, probe.fileName, probe.md5, false};
    if (found.md5.isNull()) {
        found.md5 = App::fileHash(found.fileName);
        found.hashed = true;
    }
    return found;
}

QString EntryLocator::pictureFolder()
{
    return currentPictureFolder();
}

QString EntryLocator::firstPlace(const QString &fileName)
{
    return inFolder(currentPictureFolder(), fileName);
}
