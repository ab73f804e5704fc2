#include "loadfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

LoadFolder::LoadFolder(const QString &key, const QList<QStandardPaths::StandardLocation> &userFolders)
    : mKey(key)
    , mUserFolders(userFolders)
{
}

QString LoadFolder::start() const
{
    QStringList candidates{QSettings().value(mKey).toString(), mLibraryFolder};
    for (QStandardPaths::StandardLocation location : mUserFolders)
        candidates << QStandardPaths::writableLocation(location);
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return QDir::homePath();
}

void LoadFolder::remember(const QStringList &files) const
{
    if (!files.isEmpty())
        QSettings().setValue(mKey, QFileInfo(files.last()).absolutePath());
}
