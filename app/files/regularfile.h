#ifndef REGULARFILE_H
#define REGULARFILE_H

#include <QString>

class QFile;

// Opens a file for reading only when it is a regular file, and never
// blocks doing so: a pipe (a FIFO named like a video), a device or a socket
// would hold the reading thread until some other program writes to it. The
// file is opened without waiting and examined before anything is read.
class RegularFile
{
public:
    // A descriptor open for reading (blocking reads, closed on exec), or -1
    // with the reason in the user's words and the system's error number (0
    // for a file that is no regular file).
    static int openDescriptor(const QString &fileName, QString *reason = nullptr, int *error = nullptr);
    // Opens file (named by its fileName) read-only; false, with the reason,
    // as openDescriptor.
    static bool open(QFile &file, QString *reason = nullptr);
    // Whether the file can be opened so; the reason and error number as
    // openDescriptor when not.
    static bool check(const QString &fileName, QString *reason = nullptr, int *error = nullptr);
    // The reason given for a file that is no regular file.
    static QString notPlainFile();
};

#endif // REGULARFILE_H
