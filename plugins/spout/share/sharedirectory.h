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
    // The sharing folder whose directory lists it.
    std::string folder;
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
    // Something other than a regular file (a named pipe, a device, a
    // folder) stands at the name of the directory or of a segment.
    NotAFile,
    // A sender's frame is larger than the receiver takes.
    TooLarge,
};

// The user's list of senders (see sharelayout.h). Every call opens the table
// as it is now, so a directory made again by another process is found; a
// table too small or of another version is treated as empty, and only a new
// sender replaces it. No call waits for the directory's lock. A process
// chooses its sharing folder once, where its senders go; it lists the
// senders of every folder the user's processes may have chosen.
class ShareDirectory
{
public:
    // The directory's name: QUENWICK_SHARE_DIRECTORY, else "quenwick-share".
    static std::string name();
    // The process's sharing folder (see sharelayout.h), chosen at the first
    // call and kept while it stays the user's own; made, with the folders
    // above it, when it is missing. Empty, with the reason, when none can
    // be had.
    static std::string folder(ShareProblem *problem = nullptr);
    // The folders whose senders are listed: that folder, and without a
    // runtime folder every other folder of madeFolders that is the user's
    // own, where processes that chose otherwise put theirs.
    static std::vector<std::string> folders();
    // The folders the layer makes, in the order it tries them, when
    // $XDG_RUNTIME_DIR is not the user's own: one in shared memory, then,
    // when another user made that first, one in the user's cache folder.
    static std::vector<std::string> madeFolders();
    // The directory's file in the process's folder, and the segment of the
    // sender with that generation; empty without a folder.
    static std::string path(ShareProblem *problem = nullptr);
    static std::string segmentPath(std::uint64_t generation);
    // The same in the given folder.
    static std::string tablePath(const std::string &folder);
    static std::string segmentPath(const std::string &folder, std::uint64_t generation);
    // Milliseconds of the monotonic clock, the heartbeat's unit.
    static std::uint64_t now();

    // Adds a sender to the process's folder; 0 and the reason when it
    // cannot be added now.
    static std::uint64_t addSender(const std::string &name, std::uint32_t width, std::uint32_t height,
                                   ShareProblem *problem = nullptr);
    // Frees the sender's entry and removes its segment; the last sender to
    // leave removes the directory.
    static void removeSender(std::uint64_t generation);
    // Records a sign of life of the sender.
    static void beat(std::uint64_t generation);
    // The live senders of every folder, in table order. Dead ones are left
    // out, and dropped when the lock is free. A directory that cannot be
    // read is passed over; problem, and where the path, tell why.
    static std::vector<SenderInfo> senders(ShareProblem *problem = nullptr, std::string *where = nullptr);
    static bool findSender(const std::string &name, SenderInfo &info);
    // Removes the tables of every folder and the segments they name.
    static void removeAll();
};

} // namespace share

#endif // SHAREDIRECTORY_H
