/*
 * Builds a file's stamp from what QFileInfo reports, both times in milliseconds since the epoch,
 * and compares stamps on all four fields.
 */
#include "filestamp.h"

#include <QDateTime>
#include <QFileInfo>

FileStamp::FileStamp(qint64 size, qint64 modified, qint64 changed)
    : mExists(true)
    , mSize(size)
    , mModified(modified)
    , mChanged(changed)
{
}

FileStamp FileStamp::of(const QString &fileName)
{
    return of(QFileInfo(fileName));
}

FileStamp FileStamp::of(const QFileInfo &file)
{
    // A folder, a device or a missing name gives the default stamp, so any two of these compare
    // equal.
    if (!file.isFile())
        return FileStamp();
    return FileStamp(file.size(), file.lastModified().toMSecsSinceEpoch(),
                     file.metadataChangeTime().toMSecsSinceEpoch());
}

bool FileStamp::operator==(const FileStamp &other) const
{
    return mExists == other.mExists && mSize == other.mSize && mModified == other.mModified
        && mChanged == other.mChanged;
}
