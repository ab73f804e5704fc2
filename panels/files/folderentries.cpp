/*
 * Reads a folder's names with opendir and readdir, keeping only the kind the listing itself
 * reports. It then sorts them with a locale collator in numeric, case-insensitive mode and writes
 * each entry's place into its order field. Other functions fill in more detail: one looks at
 * entries of a single listed kind with QFileInfo to learn their kind, size and time, and another
 * looks at arbitrary paths for the dialog's checks. A folder is made with mkdir, and the system's
 * error text comes back when that fails.
 */
#include "folderentries.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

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
    // A link's target, or an entry the file system does not type, is known only after a look at
    // the entry itself.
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
    // A path that does not exist, such as a link pointing nowhere, stays Unknown; an existing one
    // that is neither folder nor file is Other.
    return info.exists() ? Kind::Other : Kind::Unknown;
}

// Sorted by name, numbers in names compared by their value; each name's key
// made once.
void orderByName(QVector<FolderEntries::Entry> &entries)
{
    // The "C" locale's collator compares code points only.
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(entries.size()));
    for (const FolderEntries::Entry &entry : qAsConst(entries))
        keys.push_back(collator.sortKey(entry.name));
    std::vector<int> ranked(size_t(entries.size()));
    std::iota(ranked.begin(), ranked.end(), 0);
    std::sort(ranked.begin(), ranked.end(), [&keys, &entries](int a, int b) {
        const int compared = keys[size_t(a)].compare(keys[size_t(b)]);
        // Names the collator calls equal, such as "a.txt" and "A.txt" when case is ignored, are
        // ordered by code points, so the order is total and the same on every listing.
        return compared != 0 ? compared < 0 : entries[a].name < entries[b].name;
    });
    QVector<FolderEntries::Entry> sorted;
    sorted.reserve(entries.size());
    for (const int i : ranked) {
        sorted << entries[i];
        // order is the entry's index in the sorted listing; FolderEntryModel::update finds the
        // entry again by it.
        sorted.last().order = sorted.size() - 1;
    }
    entries.swap(sorted);
}

} // namespace

FolderEntries::Listing FolderEntries::list(const QString &folder)
{
    Listing listing;
    DIR *stream = opendir(QFile::encodeName(folder).constData());
    if (!stream) {
        // errno is read right after opendir fails; the listing keeps read false and no entries.
        listing.error = QString::fromLocal8Bit(std::strerror(errno));
        return listing;
    }
    while (const dirent *entry = readdir(stream)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        listing.entries.append(Entry{name, listedKind(entry->d_type), -1, QDateTime(), 0});
    }
    closedir(stream);
    orderByName(listing.entries);
    listing.read = true;
    return listing;
}

QString FolderEntries::makeFolder(const QString &folder)
{
    // The mode is reduced by the process umask; an empty string means the folder was made.
    if (mkdir(QFile::encodeName(folder).constData(), 0777) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

QVector<FolderEntries::Entry> FolderEntries::lookAt(const QString &folder, const QVector<Entry> &entries,
                                                    Entry::Kind listed)
{
    const QDir dir(folder);
    QVector<Entry> looked;
    for (const Entry &listedEntry : entries) {
        // Entries of other listed kinds are skipped, so the result holds only those looked at,
        // each keeping its order.
        if (listedEntry.kind != listed)
            continue;
        Entry entry = listedEntry;
        const QFileInfo info(dir.filePath(entry.name));
        entry.kind = lookedKind(info);
        // Only files get a size; folders and other kinds keep -1.
        if (entry.kind == Kind::File)
            entry.size = info.size();
        entry.modified = info.lastModified();
        looked << entry;
    }
    return looked;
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
        // The containing folder is checked apart from the path, so a save into a folder that is
        // missing can be told from a file that is merely missing.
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
