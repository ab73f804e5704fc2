#include "entrylocator.h"

#include "app/app.h"

#include <QDir>
#include <QFileInfo>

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

EntryLocator::Found moved(const QString &fileName, const QUuid &md5, const QList<EntryLocator::Candidate> &candidates,
                          const QString &folder)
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
    if (!name.isEmpty() && QFileInfo::exists(inFolder(folder, name)))
        return {true, inFolder(folder, name), md5, false};
    return {false, fileName, md5, false};
}

} // namespace

EntryLocator::PictureFolder::PictureFolder(const QString &picturePath)
    : mPrevious(currentPictureFolder())
{
    currentPictureFolder() = QFileInfo(picturePath).absolutePath();
}

EntryLocator::PictureFolder::~PictureFolder()
{
    currentPictureFolder() = mPrevious;
}

EntryLocator::Found EntryLocator::locate(const QString &fileName, const QUuid &md5, bool elsewhere,
                                         const QList<Candidate> &candidates, const QString &folder)
{
    const QString named = inFolder(folder, fileName);
    Found found = QFileInfo::exists(named) ? Found{true, named, md5, false}
        : elsewhere                        ? moved(fileName, md5, candidates, folder)
                                           : Found{false, fileName, md5, false};
    if (found.found && found.md5.isNull()) {
        found.md5 = App::fileHash(found.fileName);
        found.hashed = true;
    }
    return found;
}

QString EntryLocator::pictureFolder()
{
    return currentPictureFolder();
}
