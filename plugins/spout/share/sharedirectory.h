#ifndef SHAREDIRECTORY_H
#define SHAREDIRECTORY_H

#include "sharelayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace boost::interprocess {
class mapped_region;
}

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

// The machine-wide list of senders (see sharelayout.h). Every call opens the
// table as it is now, so a directory made again by another process is found;
// a table too small or of another version is treated as empty, and only a
// new sender replaces it.
class ShareDirectory
{
public:
    // The directory name: QUENWICK_SHARE_DIRECTORY, else "quenwick-share".
    static std::string name();
    // The name of the segment of the sender with that generation.
    static std::string segmentName(std::uint64_t generation);
    // Milliseconds of the monotonic clock, the heartbeat's unit.
    static std::uint64_t now();

    // Adds a sender; 0 when the name is empty, too long or already taken by a
    // live sender, or the directory is full or cannot be made.
    static std::uint64_t addSender(const std::string &name, std::uint32_t width, std::uint32_t height);
    static void removeSender(std::uint64_t generation);
    // Records a sign of life of the sender; never waits for the lock.
    static void beat(std::uint64_t generation);
    // The live senders, in table order; dead ones are dropped on the way.
    static std::vector<SenderInfo> senders();
    static bool findSender(const std::string &name, SenderInfo &info);
    // Removes the table, its lock file and every segment it names.
    static void removeAll();
};

} // namespace share

#endif // SHAREDIRECTORY_H
