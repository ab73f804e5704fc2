#include "regularfile.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString openFailure(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QCoreApplication::translate("RegularFile", "the file was not found");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("RegularFile", "the file may not be read (permission denied)");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace

int RegularFile::openDescriptor(const QString &fileName, QString *reason, int *error)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int descriptor = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status;
    const bool opened = descriptor >= 0 && ::fstat(descriptor, &status) == 0;
    const bool regular = opened && S_ISREG(status.st_mode);
    // Reads of a regular file never wait for another program: blocking
    // reads from here on, as every reader expects.
    const int flags = regular ? ::fcntl(descriptor, F_GETFL) : -1;
    if (flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0)
        return descriptor;
    const int failure = opened && !regular ? 0 : errno;
    if (descriptor >= 0)
        ::close(descriptor);
    if (reason)
        *reason = failure == 0 ? notPlainFile() : openFailure(failure);
    if (error)
        *error = failure;
    return -1;
}

bool RegularFile::open(QFile &file, QString *reason)
{
    const int descriptor = openDescriptor(file.fileName(), reason);
    if (descriptor < 0)
        return false;
    if (file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(descriptor);
    if (reason)
        *reason = file.errorString();
    return false;
}

bool RegularFile::check(const QString &fileName, QString *reason, int *error)
{
    const int descriptor = openDescriptor(fileName, reason, error);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

QString RegularFile::notPlainFile()
{
    return QCoreApplication::translate("RegularFile",
                                       "it is not a plain file (a folder, a pipe or a device) and is not read");
}
