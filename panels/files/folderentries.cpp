#include "folderentries.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace {

using Kind = FolderEntries::Entry::Kind;

// The kind a folder's listing tells, without a look at the entry itself.
Kind listedKind(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return Kind::Folder;
    case DT_REG:
        return Kind::File;
    case DT_LNK:
    case DT_UNKNOWN:
        return Kind::Unknown;
    default:
        return Kind::Other;
    }
}

Kind lookedKind(const QFileInfo &info)
{
    if (info.isDir())
        return Kind::Folder;
    if (info.isFile())
        return Kind::File;
    return info.exists() ? Kind::Other : Kind::Unknown;
}

} // namespace

FolderEntries::Listing FolderEntries::list(const QString &folder)
{
    Listing listing;
    DIR *stream = opendir(QFile::encodeName(folder).constData());
    if (!stream) {
        listing.error = QString::fromLocal8Bit(std::strerror(errno));
        return listing;
    }
    while (const dirent *entry = readdir(stream)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        listing.entries.append(Entry{name, listedKind(entry->d_type), -1, QDateTime()});
    }
    closedir(stream);
    listing.read = true;
    return listing;
}

QVector<FolderEntries::Entry> FolderEntries::lookAt(const QString &folder, QVector<Entry> entries)
{
    const QDir dir(folder);
    for (Entry &entry : entries) {
        const QFileInfo info(dir.filePath(entry.name));
        entry.kind = lookedKind(info);
        if (entry.kind == Kind::File)
            entry.size = info.size();
        entry.modified = info.lastModified();
    }
    return entries;
}

QVector<FolderEntries::Look> FolderEntries::lookAtPaths(const QStringList &paths)
{
    QVector<Look> looks;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        Look look;
        look.path = path;
        look.kind = lookedKind(info);
        look.exists = info.exists();
        look.folderExists = QFileInfo(info.absolutePath()).isDir();
        looks.append(look);
    }
    return looks;
}

QString FolderEntries::queuePath(const QString &folder)
{
    // A name inside the folder: only its folder counts, and "." would be
    // cleaned away to the folder's parent.
    return QDir(folder).filePath(QStringLiteral("*"));
}
