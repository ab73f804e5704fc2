/*
 * Gathers the candidate folders for a file dialog and hands them to a LatestAsk, which chooses
 * one; remember stores the last choice under the setting key.
 */
#include "loadfolder.h"

#include "app/app.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

LoadFolder::LoadFolder(QObject *context, const QString &key, const QList<QStandardPaths::StandardLocation> &userFolders)
    : mLook(context)
    , mKey(key)
    , mUserFolders(userFolders)
{
}

void LoadFolder::start(const std::function<void(const QString &)> &then)
{
    // Order sets precedence: the remembered setting, then the library folder, then each user
    // location.
    QStringList candidates{QSettings().value(mKey).toString(), mLibraryFolder};
    for (QStandardPaths::StandardLocation location : mUserFolders)
        candidates << QStandardPaths::writableLocation(location);
    mLook.lookAtFolders(candidates, then);
}

void LoadFolder::remember(const QStringList &files) const
{
    if (!files.isEmpty())
        QSettings().setValue(mKey, QFileInfo(files.last()).absolutePath());
}
