#include "unreadablefiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString FileKey = QStringLiteral("file");
const QString SizeKey = QStringLiteral("size");
const QString ModifiedKey = QStringLiteral("modified");
const QString ReasonKey = QStringLiteral("reason");

} // namespace

UnreadableFiles::UnreadableFiles(const QString &group)
    : mGroup(group)
{
}

QString UnreadableFiles::groupOf(const QString &fileName) const
{
    const QByteArray hash = QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Md5).toHex();
    return mGroup + QLatin1Char('/') + QString::fromLatin1(hash);
}

QString UnreadableFiles::reason(const QString &fileName) const
{
    const QFileInfo file(fileName);
    QSettings settings;
    settings.beginGroup(groupOf(fileName));
    if (!file.isFile() || settings.value(FileKey).toString() != fileName
        || settings.value(SizeKey).toLongLong() != file.size()
        || settings.value(ModifiedKey).toLongLong() != file.lastModified().toMSecsSinceEpoch())
        return QString();
    return settings.value(ReasonKey).toString();
}

void UnreadableFiles::remember(const QString &fileName, const QString &reason) const
{
    const QFileInfo file(fileName);
    if (!file.isFile())
        return;
    QSettings settings;
    settings.beginGroup(groupOf(fileName));
    settings.setValue(FileKey, fileName);
    settings.setValue(SizeKey, file.size());
    settings.setValue(ModifiedKey, file.lastModified().toMSecsSinceEpoch());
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
