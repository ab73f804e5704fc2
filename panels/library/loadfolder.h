#ifndef LOADFOLDER_H
#define LOADFOLDER_H

#include "app/files/latestask.h"

#include <QList>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// Where a file dialog opens (a library's Load..., Save Image...): the folder
// of the files the user chose last time, else the library's own folder beside
// the program, else the user's folders for such files, else the home folder.
// Always a folder that exists, so a Load dialog opens in it with its name
// field empty.
class LoadFolder
{
public:
    // context: the object the folder is given to, on its thread; key: the
    // setting that remembers the last folder; userFolders: the standard
    // locations to fall back on, in order.
    LoadFolder(QObject *context, const QString &key, const QList<QStandardPaths::StandardLocation> &userFolders);

    // The library's folder beside the program, known once the library is
    // read; it may be missing.
    void setLibraryFolder(const QString &folder) { mLibraryFolder = folder; }

    // Gives the folder to `then`, once, after the file service looked at the
    // folders: a remembered folder on a drive that stopped answering holds up
    // nothing, and when the look has not answered in time the home folder is
    // given. A start while one is under way replaces it. Nothing once the
    // program quits, nor after the context went.
    void start(const std::function<void(const QString &)> &then);
    // Remembers the folder of the last file chosen; nothing when none was.
    void remember(const QStringList &files) const;

private:
    LatestAsk mLook;
    QString mKey;
    QString mLibraryFolder;
    QList<QStandardPaths::StandardLocation> mUserFolders;
};

#endif // LOADFOLDER_H
