#include "sharefile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace share {

ShareFile::~ShareFile()
{
    close();
}

bool ShareFile::open(const std::string &path, Mode mode)
{
    close();
    mWritable = mode != Mode::Read;
    // Without O_NONBLOCK the open of a named pipe waits for its other end.
    int flags = (mWritable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (mode == Mode::Create)
        flags |= O_CREAT;
    if (mode == Mode::Replace) {
        remove(path);
        flags |= O_CREAT | O_EXCL;
    }
    mHandle = ::open(path.c_str(), flags, kObjectPermissions);
    if (mHandle < 0) {
        // A folder, or a device that cannot be opened without waiting.
        struct stat status = {};
        if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
            mRefusal = Refusal::NotAFile;
        return false;
    }
    struct stat status = {};
    const bool known = ::fstat(mHandle, &status) == 0;
    if (known && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
        return true;
    close();
    mRefusal = known && !S_ISREG(status.st_mode) ? Refusal::NotAFile : Refusal::Foreign;
    return false;
}

void ShareFile::close()
{
    unmap();
    if (mHandle >= 0)
        ::close(mHandle);
    mHandle = -1;
    mRefusal = Refusal::None;
}

std::uint64_t ShareFile::size() const
{
    struct stat status = {};
    return mHandle >= 0 && ::fstat(mHandle, &status) == 0 ? std::uint64_t(status.st_size) : 0;
}

bool ShareFile::isLinked() const
{
    struct stat status = {};
    return mHandle >= 0 && ::fstat(mHandle, &status) == 0 && status.st_nlink > 0;
}

bool ShareFile::resize(std::uint64_t bytes)
{
    if (mHandle < 0 || ::ftruncate(mHandle, off_t(bytes)) != 0)
        return false;
    // The memory is taken now, by whoever makes the file: a full folder
    // fails here, not with a bus error at the first frame, and the first
    // frame written does not wait for the system to find pages.
    const int error = bytes > 0 ? ::posix_fallocate(mHandle, 0, off_t(bytes)) : 0;
    errno = error;
    return error == 0;
}

bool ShareFile::map(std::size_t bytes)
{
    unmap();
    const std::size_t length = bytes ? bytes : std::size_t(size());
    if (mHandle < 0 || length == 0)
        return false;
    void *address = ::mmap(nullptr, length, mWritable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, mHandle, 0);
    if (address == MAP_FAILED)
        return false;
    mAddress = address;
    mMappedBytes = length;
    return true;
}

void ShareFile::unmap()
{
    if (mAddress)
        ::munmap(mAddress, mMappedBytes);
    mAddress = nullptr;
    mMappedBytes = 0;
}

void ShareFile::remove(const std::string &path)
{
    ::unlink(path.c_str());
}

} // namespace share
