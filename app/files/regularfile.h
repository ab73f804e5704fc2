#ifndef REGULARFILE_H
#define REGULARFILE_H

#include <QIODevice>
#include <QString>

class QFile;

// Opens a file for reading only when it is a regular file, and never
// blocks doing so: a pipe (a FIFO named like a video), a device or a socket
// would hold the reading thread until some other program writes to it. What
// the name leads to (through symbolic links) is looked at without opening
// it, so a device is never opened at all; then that very file is opened,
// without waiting, and checked again before anything is read.
class RegularFile
{
public:
    // A descriptor open for reading (blocking reads, closed on exec), or -1
    // with the reason in the user's words and the system's error number (0
    // for a file that is no regular file).
    static int openDescriptor(const QString &fileName, QString *reason = nullptr, int *error = nullptr);
    // Opens file (named by its fileName) in mode, which reads; false, with
    // the reason, as openDescriptor.
    static bool open(QFile &file, QString *reason = nullptr, QIODevice::OpenMode mode = QIODevice::ReadOnly);
    // The reason given for a file refused with error, a system error number
    // or 0 for a file that is no regular file, in the user's words.
    static QString refusal(int error);
};

#endif // REGULARFILE_H
