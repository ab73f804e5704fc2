/*
 * Records in the application's settings why a file could not be read, together with its size and
 * its modified and changed times. A recorded reason counts only while the file still exists under
 * the same name with the same stamp, so a file that changes is tried again. Each file has its own
 * group under mGroup, named after the MD5 of its path, so the path itself is never used as a
 * settings key.
 */
#include "unreadablefiles.h"

#include "app/files/filestamp.h"

#include <QCryptographicHash>
#include <QSettings>

namespace {

const QString FileKey = QStringLiteral("file");
const QString SizeKey = QStringLiteral("size");
const QString ModifiedKey = QStringLiteral("modified");
const QString ChangedKey = QStringLiteral("changed");
const QString ReasonKey = QStringLiteral("reason");

} // namespace

UnreadableFiles::UnreadableFiles(const QString &group)
    : mGroup(group)
{
}

QString UnreadableFiles::groupOf(const QString &fileName) const
{
    // A group G gives "G/" followed by 32 hex digits; the path is stored under FileKey and
    // compared in reason.
    const QByteArray hash = QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Md5).toHex();
    return mGroup + QLatin1Char('/') + QString::fromLatin1(hash);
}

QString UnreadableFiles::reason(const QString &fileName) const
{
    const FileStamp stamp = FileStamp::of(fileName);
    QSettings settings;
    settings.beginGroup(groupOf(fileName));
    const FileStamp kept(settings.value(SizeKey).toLongLong(), settings.value(ModifiedKey).toLongLong(),
                         settings.value(ChangedKey).toLongLong());
    // A missing entry reads as empty and zero and so never matches. An entry saved under another
    // name in the same group is also refused.
    if (!stamp.exists() || settings.value(FileKey).toString() != fileName || stamp != kept)
        return QString();
    return settings.value(ReasonKey).toString();
}

void UnreadableFiles::remember(const QString &fileName, const QString &reason) const
{
    const FileStamp stamp = FileStamp::of(fileName);
    // Nothing is recorded for a file that is not there.
    if (!stamp.exists())
        return;
    QSettings settings;
    settings.beginGroup(groupOf(fileName));
    settings.setValue(FileKey, fileName);
    settings.setValue(SizeKey, stamp.size());
    settings.setValue(ModifiedKey, stamp.modified());
    settings.setValue(ChangedKey, stamp.changed());
    settings.setValue(ReasonKey, reason);
}

void UnreadableFiles::forget(const QString &fileName) const
{
    QSettings settings;
    const QString group = groupOf(fileName);
    // Most files were never unreadable: the settings stay untouched.
    if (settings.childGroups().contains(mGroup) && settings.contains(group + QLatin1Char('/') + FileKey))
        settings.remove(group);
}
