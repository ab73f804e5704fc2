#ifndef FILESAVER_H
#define FILESAVER_H

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <QString>

// Writes a whole file or nothing. The bytes go into a draft beside the
// target, on the same file system, so the draft replaces the target in one
// rename; every write, the flush to the disk and the rename are checked, and
// a save that did not reach the disk whole leaves the old file as it was and
// says why in the system's own words. A draft is a hidden file named after
// its target with the program's mark (".show.qnk.quenwick-A1b2C3"), a name no
// user gives a file, so that what a save cut short left can be told from the
// user's own copies ("show.qnk.Backup").
class FileSaver
{
public:
    // False, with the reason in error, when the file was not written whole;
    // the caller logs it.
    static bool save(const QString &path, const QByteArray &bytes, QString *error);
    // Removes the drafts that saves cut short left in the folder beside the
    // files whose names end in the suffix (".qnk").
    static void removeDrafts(const QDir &folder, const QString &suffix);
    // Removes the drafts of that one file that a write through QSaveFile cut
    // short left beside it ("cut.dxt.A1b2C3"), also when the file itself was
    // never written: for a file the caller recorded as being written.
    static void removeDraftsOf(const QString &path);

private:
    // Removes the files of the folder whose names match the draft's pattern,
    // where the name its first group captures is that of its target; with
    // `besideTarget` only where that target is there.
    static void removeMatching(const QDir &folder, const QRegularExpression &draft, bool besideTarget);
};

#endif // FILESAVER_H
