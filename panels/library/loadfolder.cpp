#include "loadfolder.h"

#include "app/app.h"
#include "app/pooltask.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSettings>
#include <QTimer>

namespace {

// How long a Load waits for the look at its folders: on a loaded machine a
// look at folders that answer may take a second or more.
const int PatienceMs = 5000;

} // namespace

LoadFolder::LoadFolder(const QString &key, const QList<QStandardPaths::StandardLocation> &userFolders)
    : mKey(key)
    , mUserFolders(userFolders)
{
}

void LoadFolder::start(QObject *context, const std::function<void(const QString &)> &then) const
{
    if (App::instance()->quitting())
        return;
    QStringList candidates{QSettings().value(mKey).toString(), mLibraryFolder};
    for (QStandardPaths::StandardLocation location : mUserFolders)
        candidates << QStandardPaths::writableLocation(location);
    auto *looking = new QFutureWatcher<QString>(context);
    auto *patience = new QTimer(looking);
    patience->setSingleShot(true);
    QObject::connect(looking, &QFutureWatcherBase::finished, context, [looking, then]() {
        looking->deleteLater();
        const QString folder = looking->result();
        if (!App::instance()->quitting())
            then(folder.isEmpty() ? QDir::homePath() : folder);
    });
    QObject::connect(patience, &QTimer::timeout, context, [looking, then, candidates]() {
        // The look ends on its own, unheard.
        looking->disconnect();
        qWarning().noquote() << QStringLiteral("The folders %1 do not answer; the dialog opens in the home folder")
                                    .arg(candidates.join(QLatin1String(", ")));
        then(QDir::homePath());
    });
    const auto look = [candidates]() {
        for (const QString &candidate : candidates) {
            if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
                return QFileInfo(candidate).absoluteFilePath();
        }
        return QDir::homePath();
    };
    // Ahead of openings and thumbnails waiting: the user waits for the dialog.
    looking->setFuture(PoolTask<QString>::start(look, 1));
    patience->start(PatienceMs);
}

void LoadFolder::remember(const QStringList &files) const
{
    if (!files.isEmpty())
        QSettings().setValue(mKey, QFileInfo(files.last()).absolutePath());
}
