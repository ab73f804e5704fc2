#ifndef SHAREFILE_H
#define SHAREFILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace share {

// The permissions of every file the layer makes: the user's alone.
constexpr int kObjectPermissions = 0600;

// One file of the user's sharing folder (see sharelayout.h), open and mapped
// into memory. Only a regular file of the user's own is opened; links are
// not followed, and nothing waits at the open: a named pipe or a device at
// the name is refused, not waited for.
class ShareFile
{
public:
    enum class Mode
    {
        // An existing file, to read.
        Read,
        // An existing file, to read and write.
        Write,
        // Opened, or made empty when missing.
        Create,
        // Made anew: a file of that name before is removed first.
        Replace,
    };

    ShareFile() = default;
    ~ShareFile();
    ShareFile(const ShareFile &) = delete;
    ShareFile &operator=(const ShareFile &) = delete;

    // False when the file cannot be opened that way, or is not the user's
    // own regular file (isForeign or isNotAFile then tells).
    bool open(const std::string &path, Mode mode);
    void close();
    bool isOpen() const { return mHandle >= 0; }
    // The last open found a file of another user, or something that is no
    // regular file (a named pipe, a device, a folder).
    bool isForeign() const { return mRefusal == Refusal::Foreign; }
    bool isNotAFile() const { return mRefusal == Refusal::NotAFile; }
    int handle() const { return mHandle; }
    // The file's size now, and whether it still has a name; 0 and false when it cannot be told.
    std::uint64_t size() const;
    bool isLinked() const;
    // Sets the size and takes the memory for it; false (errno says why)
    // when the folder has no room.
    bool resize(std::uint64_t bytes);

    // Maps the first bytes of the file (its whole size with 0), in place of
    // the mapping before; false when nothing could be mapped.
    bool map(std::size_t bytes = 0);
    void *address() const { return mAddress; }
    std::size_t mappedBytes() const { return mMappedBytes; }

    static void remove(const std::string &path);

private:
    enum class Refusal
    {
        None,
        Foreign,
        NotAFile,
    };

    void unmap();

    int mHandle = -1;
    bool mWritable = false;
    Refusal mRefusal = Refusal::None;
    void *mAddress = nullptr;
    std::size_t mMappedBytes = 0;
};

} // namespace share

#endif // SHAREFILE_H
