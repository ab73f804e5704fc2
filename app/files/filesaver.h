#ifndef FILESAVER_H
#define FILESAVER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes a whole file or nothing, through a draft of the program's own
// (FileDraft), and keeps count of the saves that have not ended. A save under
// way gets the bound the quit gives a file being finished
// (PoolTasks::Finishing), so a slow disk does not lose it to the quit; one
// still under way past that bound, or asked for and never begun, is named by
// giveUp() for the quit to tell, and leaves its file as it was.
class FileSaver
{
public:
    // False, with the reason in error, when the file was not written whole;
    // the caller logs it. A file the user may not write is refused.
    static bool save(const QString &path, const QByteArray &bytes, QString *error);
    // A save of the file was asked for and is to come on a file thread: the
    // file counts as unwritten until that save ends.
    static void expect(const QString &path);
    // The files whose saves were asked for or begun and have not ended; from
    // now on no save replaces its file, so that those files hold what they
    // held before.
    static QStringList giveUp();
};

#endif // FILESAVER_H
