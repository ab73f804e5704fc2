#ifndef SHARELAYOUT_H
#define SHARELAYOUT_H

// Texture sharing between processes of one machine: the shared-memory layouts.
//
// Every object lives as a file in the user's sharing folder, where nobody
// else can make anything: $XDG_RUNTIME_DIR, which the system makes for the
// user alone (mode 0700), or when that is not set (or open to others) the
// folder "quenwick-<user id>" in /dev/shm (in /tmp without /dev/shm), which
// the layer makes with mode 0700 and uses only while it is the user's own;
// when another user made that one first, "quenwick-share-<user id>" in the
// user's cache folder ($XDG_CACHE_HOME, else ~/.cache), made the same way
// with the folders above it. A process keeps the folder it chose first;
// without a runtime folder, readers look in both folders the layer makes.
// Files are made with the user's permissions (0600), mapped with mmap, and
// used only when they are the user's own regular files, opened without
// waiting (a named pipe at a name is refused).
//
// Directory: the file named "quenwick-share" (or the value of the
// environment variable QUENWICK_SHARE_DIRECTORY) in that folder. It holds a
// DirectoryTable: a fixed number of entries, each a sender name, its frame
// size, the id of the owning process, a generation and a heartbeat. Entries
// are claimed under an advisory lock (flock) on the directory file itself,
// which the system releases when its holder dies; nobody waits for that
// lock: whoever finds it held tries again later. The generation is written
// last when an entry is claimed and read around the entry by readers, who
// need no lock; a sender frees its own entry by exchanging its generation
// for 0. Entries whose process is gone or belongs to another user, or whose
// heartbeat is older than kSilentMs, are not listed and are freed by the
// next process that holds the lock; the last sender to leave removes the
// directory file.
//
// Sender segment: one file per sender, named "<directory>-<generation>",
// holding a SegmentHeader followed by the frame: height rows of stride
// bytes, RGBA, top row first. The writer never waits for readers: it makes
// the frame counter odd, writes the rows, and makes it even again; a reader
// that sees the counter change while it copies drops the copy. Readers check
// every header field against the size they mapped before reading anything
// behind it, and read through a guard, so a segment cut short by its sender
// meanwhile is refused rather than fatal; a header that describes more than
// was mapped has the reader map the segment again when it has grown to hold it.
//
// All numbers are in the byte order of the machine.

#include <atomic>
#include <cstdint>

namespace share {

// Longest sender name in bytes; names are stored with a terminating 0.
constexpr int kMaxNameBytes = 255;
constexpr int kDirectoryEntries = 64;
// A sender whose heartbeat is older than this is taken as gone.
constexpr std::uint64_t kSilentMs = 10000;
// Largest width or height a reader accepts.
constexpr std::uint32_t kMaxSide = 16384;
// Pixel formats: 0 is RGBA, 8 bits a channel.
constexpr std::uint32_t kFormatRgba = 0;

struct DirectoryEntry
{
    char name[kMaxNameBytes + 1];
    std::uint32_t width;
    std::uint32_t height;
    std::int64_t pid;
    // Unique in the directory's life; 0 marks a free entry.
    std::atomic<std::uint64_t> generation;
    // Milliseconds of the system's monotonic clock at the sender's last frame.
    std::atomic<std::uint64_t> heartbeat;
};

constexpr char kDirectoryMagic[8] = {'Q', 'N', 'K', 'S', 'H', 'D', 'I', 'R'};
constexpr std::uint32_t kDirectoryVersion = 1;

struct DirectoryTable
{
    char magic[8];
    std::uint32_t version;
    std::uint32_t entryCount;
    std::uint64_t nextGeneration;
    DirectoryEntry entries[kDirectoryEntries];
};

constexpr char kSegmentMagic[8] = {'Q', 'N', 'K', 'F', 'R', 'A', 'M', 'E'};
constexpr std::uint32_t kSegmentVersion = 1;

struct SegmentHeader
{
    char magic[8];
    std::uint32_t version;
    // Offset of the first row from the start of the segment.
    std::uint32_t headerBytes;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t format;
    // Bytes from the start of one row to the next, at least width * 4.
    std::uint32_t stride;
    // Even while a frame is whole; the count of frames written is frame / 2.
    std::atomic<std::uint64_t> frame;
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "frame counters live in shared memory");
static_assert(sizeof(std::atomic<std::uint64_t>) == sizeof(std::uint64_t), "the layouts hold plain 64-bit numbers");

} // namespace share

#endif // SHARELAYOUT_H
