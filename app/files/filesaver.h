#ifndef FILESAVER_H
#define FILESAVER_H

#include <QByteArray>
#include <QDir>
#include <QString>

// Writes a whole file or nothing. The bytes go into a draft beside the
// target, on the same file system, so the draft replaces the target in one
// rename; every write, the flush to the disk and the rename are checked, and
// a save that did not reach the disk whole leaves the old file as it was and
// says why in the system's own words.
class FileSaver
{
public:
    // False, with the reason in error, when the file was not written whole;
    // the caller logs it.
    static bool save(const QString &path, const QByteArray &bytes, QString *error);
    // Removes the drafts that saves cut short left in the folder beside the
    // files whose names end in the suffix (".qnk"): "show.qnk.A1b2C3".
    static void removeDrafts(const QDir &folder, const QString &suffix);
    // Removes the drafts of that one file that a write cut short left beside
    // it, also when the file itself was never written.
    static void removeDraftsOf(const QString &path);

private:
    // Removes the files of the folder whose names match the draft's pattern,
    // where the name it captures is that of its target; with `besideTarget`
    // only where that target is there.
    static void removeMatching(const QDir &folder, const QString &targetPattern, bool besideTarget);
};

#endif // FILESAVER_H
