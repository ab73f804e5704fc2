#include "regularfile.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Without O_NONBLOCK, opening a FIFO would wait for a writer.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Opens for reading the file that place stands for. Without /proc, the
// name is opened again: the caller then sees whether it is the same file.
int openPlace(int place, const QByteArray &path)
{
    const QByteArray handle = "/proc/self/fd/" + QByteArray::number(place);
    const int descriptor = ::open(handle.constData(), ReadFlags);
    return descriptor < 0 && errno == ENOENT ? ::open(path.constData(), ReadFlags) : descriptor;
}

// The regular file at path, open for reading without waiting; -1 with the
// error number in failure, 0 there when the name leads to no regular file.
int openRegular(const QByteArray &path, int &failure)
{
    // The name's place alone reads nothing and wakes no device's driver,
    // yet tells what the name leads to.
    const int place = ::open(path.constData(), O_PATH | O_CLOEXEC);
    struct stat named;
    failure = place >= 0 && ::fstat(place, &named) == 0 ? 0 : errno;
    int descriptor = -1;
    if (failure == 0 && S_ISREG(named.st_mode)) {
        descriptor = openPlace(place, path);
        struct stat opened;
        failure = descriptor >= 0 && ::fstat(descriptor, &opened) == 0 ? 0 : errno;
        // Only the very file looked at is read, whatever the name leads to by now.
        const bool same =
            failure == 0 && S_ISREG(opened.st_mode) && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        if (!same && descriptor >= 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    if (place >= 0)
        ::close(place);
    return descriptor;
}

} // namespace

int RegularFile::openDescriptor(const QString &fileName, QString *reason, int *error)
{
    int failure = 0;
    const int descriptor = openRegular(QFile::encodeName(fileName), failure);
    // Reads of a regular file never wait for another program: blocking
    // reads from here on, as every reader expects.
    const int flags = descriptor >= 0 ? ::fcntl(descriptor, F_GETFL) : -1;
    if (flags >= 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0)
        return descriptor;
    if (descriptor >= 0) {
        failure = errno;
        ::close(descriptor);
    }
    if (reason)
        *reason = refusal(failure);
    if (error)
        *error = failure;
    return -1;
}

bool RegularFile::open(QFile &file, QString *reason, QIODevice::OpenMode mode)
{
    const int descriptor = openDescriptor(file.fileName(), reason);
    if (descriptor < 0)
        return false;
    if (file.open(descriptor, mode, QFileDevice::AutoCloseHandle))
        return true;
    ::close(descriptor);
    if (reason)
        *reason = file.errorString();
    return false;
}

QString RegularFile::refusal(int error)
{
    switch (error) {
    case 0:
        return QCoreApplication::translate("RegularFile",
                                           "it is not a plain file (a folder, a pipe or a device) and is not read");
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
