#ifndef SHAREDIRECTORY_H
#define SHAREDIRECTORY_H

#include "sharefile.h"
#include "sharelayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace share {

// What the directory tells about one sender.
struct SenderInfo
{
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int64_t pid = 0;
    std::uint64_t generation = 0;
};

// Why a sender could not be entered in the directory.
enum class ShareProblem
{
    None,
    // Empty, longer than kMaxNameBytes or holding a 0 byte.
    BadName,
    // A width or height of 0 or above kMaxSide.
    BadSize,
    // A live sender of this user has the name.
    NameTaken,
    // Another process holds the directory's lock; worth trying again.
    Busy,
    DirectoryFull,
    // The sharing folder, or a file in it, belongs to another user.
    ForeignDirectory,
    // Shared memory cannot be had (see errno).
    NoSharedMemory,
};

// The user's list of senders (see sharelayout.h). Every call opens the table
// as it is now, so a directory made again by another process is found; a
// table too small or of another version is treated as empty, and only a new
// sender replaces it. No call waits for the directory's lock.
class ShareDirectory
{
public:
    // The directory's name: QUENWICK_SHARE_DIRECTORY, else "quenwick-share".
    static std::string name();
    // The user's sharing folder (see sharelayout.h), made when it is
    // missing; empty, with the reason, when none can be had.
    static std::string folder(ShareProblem *problem = nullptr);
    // The folders the layer makes, in the order it tries them, when
    // $XDG_RUNTIME_DIR is not the user's own: one in shared memory, then,
    // when another user made that first, one in the user's cache folder.
    static std::vector<std::string> madeFolders();
    // The directory's file in that folder, and the segment of the sender
    // with that generation; empty without a folder.
    static std::string path(ShareProblem *problem = nullptr);
    static std::string segmentPath(std::uint64_t generation);
    // Milliseconds of the monotonic clock, the heartbeat's unit.
    static std::uint64_t now();

    // Adds a sender; 0 and the reason when it cannot be added now.
    static std::uint64_t addSender(const std::string &name, std::uint32_t width, std::uint32_t height,
                                   ShareProblem *problem = nullptr);
    // Frees the sender's entry and removes its segment; the last sender to
    // leave removes the directory.
    static void removeSender(std::uint64_t generation);
    // Records a sign of life of the sender.
    static void beat(std::uint64_t generation);
    // The live senders, in table order. Dead ones are left out, and dropped
    // when the lock is free.
    static std::vector<SenderInfo> senders();
    static bool findSender(const std::string &name, SenderInfo &info);
    // Removes the table and every segment it names.
    static void removeAll();
};

} // namespace share

#endif // SHAREDIRECTORY_H
