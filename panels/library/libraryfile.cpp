/*
 * Resolves the library's path in the data folder and guards its single write. open and damaged log
 * the trouble and set mKept, after which save refuses, so a file this run could not read whole is
 * never replaced.
 */
#include "libraryfile.h"

#include "app/app.h"
#include "app/files/filesaver.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

LibraryFile::LibraryFile(const QString &fileName, const QString &subject)
    : mPath(App::instance()->dataDir().filePath(fileName))
    , mSubject(subject)
{
}

bool LibraryFile::exists() const
{
    return QFileInfo::exists(mPath);
}

bool LibraryFile::open(QFile &file)
{
    file.setFileName(mPath);
    if (file.open(QIODevice::ReadOnly))
        return true;
    qWarning().noquote() << QStringLiteral("The %1 library %2 can't be read (%3); it is kept as it is and not saved")
                                .arg(mSubject, mPath, file.errorString());
    // Any failure to open, an absent file included, blocks the later save.
    mKept = true;
    return false;
}

void LibraryFile::damaged(int entries)
{
    qWarning().noquote() << QStringLiteral("The %1 library %2 is damaged after %3 entries; it is kept as it is and "
                                           "not saved")
                                .arg(mSubject, mPath)
                                .arg(entries);
    mKept = true;
}

bool LibraryFile::save(const QByteArray &bytes)
{
    // Checked before FileSaver runs, so a kept file is never touched on disk.
    if (mKept) {
        qWarning().noquote()
            << QStringLiteral("The %1 library %2 was not saved: it could not be read at start").arg(mSubject, mPath);
        return false;
    }
    QString error;
    if (!FileSaver::save(mPath, bytes, &error)) {
        qWarning().noquote() << QStringLiteral("The %1 library %2 could not be saved: %3").arg(mSubject, mPath, error);
        return false;
    }
    return true;
}
