#ifndef PIPEFILE_H
#define PIPEFILE_H

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO at the path, which nobody writes to: a reader that opens it
// without care waits for ever.
inline bool makePipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Opens the pipe for writing and closes it at once, which lets a reader that
// waits in its opening go on; true when one was waiting (nobody should).
inline bool releasePipeReaders(const QString &path)
{
    const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (writer < 0)
        return false;
    ::close(writer);
    return true;
}

#endif // PIPEFILE_H
