/*
 * Runs the folder look as a user ask on the first candidate's queue; if it is late, a warning
 * names the candidates and then gets the home folder.
 */
#include "latestask.h"

#include <QDebug>
#include <QDir>

void LatestAsk::lookAtFolders(const QStringList &candidates, const std::function<void(const QString &)> &then)
{
    const auto late = [then, candidates]() {
        qWarning().noquote() << QStringLiteral("The folders %1 do not answer; the dialog opens in the home folder")
                                    .arg(candidates.join(QLatin1String(", ")));
        then(QDir::homePath());
    };
    // Being a LatestAsk ask, a newer ask on this holder keeps then and late from being called for
    // this one.
    ask<QString>(
        candidates.value(0), FileService::Urgency::User,
        [candidates]() { return FileService::firstFolder(candidates); }, then, FileService::FolderPatienceMs, late);
}
