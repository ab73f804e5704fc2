#include "sharedirectory.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace bip = boost::interprocess;

namespace share {

namespace {

// Holds the directory's lock: an flock on a file beside the table, which the
// system gives up when the holder dies, and a mutex for the threads of this
// process.
class DirectoryLock
{
public:
    DirectoryLock()
        : mGuard(processMutex())
    {
        const std::string path = "/dev/shm/" + ShareDirectory::name() + ".lock";
        mFile = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (mFile >= 0 && ::flock(mFile, LOCK_EX) != 0) {
            ::close(mFile);
            mFile = -1;
        }
    }
    ~DirectoryLock()
    {
        if (mFile >= 0)
            ::close(mFile);
    }
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;

    bool isHeld() const { return mFile >= 0; }

private:
    static std::mutex &processMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::lock_guard<std::mutex> mGuard;
    int mFile = -1;
};

// The table mapped, or null when there is none fit to read.
struct MappedTable
{
    bip::shared_memory_object memory;
    bip::mapped_region region;
    DirectoryTable *table = nullptr;
};

bool isWhole(const DirectoryTable *table)
{
    return std::memcmp(table->magic, kDirectoryMagic, sizeof kDirectoryMagic) == 0
        && table->version == kDirectoryVersion && table->entryCount == std::uint32_t(kDirectoryEntries);
}

bool openTable(MappedTable &mapped)
{
    try {
        mapped.memory = bip::shared_memory_object(bip::open_only, ShareDirectory::name().c_str(), bip::read_write);
        bip::offset_t size = 0;
        if (!mapped.memory.get_size(size) || size < bip::offset_t(sizeof(DirectoryTable)))
            return false;
        mapped.region = bip::mapped_region(mapped.memory, bip::read_write, 0, sizeof(DirectoryTable));
        auto *table = static_cast<DirectoryTable *>(mapped.region.get_address());
        if (!isWhole(table))
            return false;
        mapped.table = table;
        return true;
    } catch (const bip::interprocess_exception &) {
        return false;
    }
}

// Makes a fresh, empty table in place of whatever was there.
bool createTable(MappedTable &mapped)
{
    try {
        bip::shared_memory_object::remove(ShareDirectory::name().c_str());
        mapped.memory = bip::shared_memory_object(bip::create_only, ShareDirectory::name().c_str(), bip::read_write);
        mapped.memory.truncate(sizeof(DirectoryTable));
        mapped.region = bip::mapped_region(mapped.memory, bip::read_write);
        auto *table = new (mapped.region.get_address()) DirectoryTable;
        std::memcpy(table->magic, kDirectoryMagic, sizeof kDirectoryMagic);
        table->version = kDirectoryVersion;
        table->entryCount = kDirectoryEntries;
        table->nextGeneration = 1;
        for (DirectoryEntry &entry : table->entries) {
            std::memset(entry.name, 0, sizeof entry.name);
            entry.width = entry.height = 0;
            entry.pid = 0;
            entry.generation = 0;
            entry.heartbeat.store(0);
        }
        mapped.table = table;
        return true;
    } catch (const bip::interprocess_exception &) {
        return false;
    }
}

bool hasName(const DirectoryEntry &entry)
{
    return std::memchr(entry.name, 0, sizeof entry.name) != nullptr && entry.name[0] != 0;
}

bool processAlive(std::int64_t pid)
{
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

void freeEntry(DirectoryEntry &entry)
{
    bip::shared_memory_object::remove(ShareDirectory::segmentName(entry.generation).c_str());
    std::memset(entry.name, 0, sizeof entry.name);
    entry.generation = 0;
}

// Frees the entries of dead or silent senders and of damaged names; the lock is held.
void dropDeadEntries(DirectoryTable &table)
{
    const std::uint64_t now = ShareDirectory::now();
    for (DirectoryEntry &entry : table.entries) {
        if (entry.generation == 0)
            continue;
        const std::uint64_t heartbeat = entry.heartbeat.load();
        const bool silent = now > heartbeat && now - heartbeat > kSilentMs;
        if (!hasName(entry) || !processAlive(entry.pid) || silent)
            freeEntry(entry);
    }
}

SenderInfo infoOf(const DirectoryEntry &entry)
{
    SenderInfo info;
    info.name = entry.name;
    info.width = entry.width;
    info.height = entry.height;
    info.pid = entry.pid;
    info.generation = entry.generation;
    return info;
}

} // namespace

std::string ShareDirectory::name()
{
    const char *name = std::getenv("QUENWICK_SHARE_DIRECTORY");
    return name && *name ? std::string(name) : std::string("quenwick-share");
}

std::string ShareDirectory::segmentName(std::uint64_t generation)
{
    return name() + "-" + std::to_string(generation);
}

std::uint64_t ShareDirectory::now()
{
    using namespace std::chrono;
    return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t ShareDirectory::addSender(const std::string &senderName, std::uint32_t width, std::uint32_t height)
{
    if (senderName.empty() || senderName.size() > std::size_t(kMaxNameBytes)
        || senderName.find('\0') != std::string::npos)
        return 0;
    DirectoryLock lock;
    MappedTable mapped;
    if (!lock.isHeld() || (!openTable(mapped) && !createTable(mapped)))
        return 0;
    DirectoryTable &table = *mapped.table;
    dropDeadEntries(table);
    DirectoryEntry *free = nullptr;
    for (DirectoryEntry &entry : table.entries) {
        if (entry.generation != 0 && senderName == entry.name)
            return 0;
        if (entry.generation == 0 && !free)
            free = &entry;
    }
    if (!free)
        return 0;
    std::memset(free->name, 0, sizeof free->name);
    std::memcpy(free->name, senderName.data(), senderName.size());
    free->width = width;
    free->height = height;
    free->pid = ::getpid();
    free->heartbeat.store(now());
    free->generation = table.nextGeneration++;
    return free->generation;
}

void ShareDirectory::removeSender(std::uint64_t generation)
{
    DirectoryLock lock;
    MappedTable mapped;
    if (generation == 0 || !lock.isHeld() || !openTable(mapped))
        return;
    for (DirectoryEntry &entry : mapped.table->entries)
        if (entry.generation == generation)
            freeEntry(entry);
}

void ShareDirectory::beat(std::uint64_t generation)
{
    MappedTable mapped;
    if (generation == 0 || !openTable(mapped))
        return;
    for (DirectoryEntry &entry : mapped.table->entries)
        if (entry.generation == generation)
            entry.heartbeat.store(now());
}

std::vector<SenderInfo> ShareDirectory::senders()
{
    std::vector<SenderInfo> list;
    DirectoryLock lock;
    MappedTable mapped;
    if (!lock.isHeld() || !openTable(mapped))
        return list;
    dropDeadEntries(*mapped.table);
    for (const DirectoryEntry &entry : mapped.table->entries)
        if (entry.generation != 0)
            list.push_back(infoOf(entry));
    return list;
}

bool ShareDirectory::findSender(const std::string &senderName, SenderInfo &info)
{
    for (const SenderInfo &sender : senders())
        if (sender.name == senderName) {
            info = sender;
            return true;
        }
    return false;
}

void ShareDirectory::removeAll()
{
    {
        DirectoryLock lock;
        MappedTable mapped;
        if (openTable(mapped))
            for (DirectoryEntry &entry : mapped.table->entries)
                if (entry.generation != 0)
                    freeEntry(entry);
        bip::shared_memory_object::remove(name().c_str());
    }
    ::unlink(("/dev/shm/" + name() + ".lock").c_str());
}

} // namespace share
