#include "sharedirectory.h"

#include "buserrorguard.h"
#include "sharefile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace share {

namespace {

// An entry as it was at one moment, its name within its field.
struct EntryCopy
{
    char name[kMaxNameBytes + 1];
    std::uint32_t width;
    std::uint32_t height;
    std::int64_t pid;
    std::uint64_t generation;
    std::uint64_t heartbeat;
};

// Makes the folder, and the folders above it that are missing, with mode
// 0700.
bool makeFolders(const std::string &folder)
{
    for (std::size_t end = folder.find('/', 1); end != std::string::npos; end = folder.find('/', end + 1))
        if (::mkdir(folder.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Whether the folder is the user's own and closed to others.
bool isOwnClosedFolder(const std::string &folder)
{
    struct stat status = {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & 077) == 0;
}

// Makes the folder with mode 0700 when it is missing; true when it is the
// user's own folder and closed to others, foreign when somebody else made it.
bool ownFolder(const std::string &folder, bool &foreign)
{
    struct stat status = {};
    if (!makeFolders(folder) || ::lstat(folder.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        foreign = true;
        return false;
    }
    return (status.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

// $XDG_RUNTIME_DIR when it is the user's own and closed to others, as the
// system makes it; else empty.
std::string runtimeFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status = {};
    if (runtime && *runtime && ::stat(runtime, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & 077) == 0)
        return runtime;
    return std::string();
}

// The first of the folders the layer makes that is the user's own. Empty,
// with the reason, when none can be had.
std::string madeFolder(ShareProblem &problem)
{
    bool foreign = false;
    for (const std::string &folder : ShareDirectory::madeFolders()) {
        if (ownFolder(folder, foreign))
            return folder;
    }
    problem = foreign ? ShareProblem::ForeignDirectory : ShareProblem::NoSharedMemory;
    return std::string();
}

// The folder this process chose, for the environment it chose it in.
struct Choice
{
    std::mutex mutex;
    std::string environment;
    std::string folder;
    bool runtime = false;
};

Choice &choice()
{
    static Choice chosen;
    return chosen;
}

// What the choice depends on: the runtime folder's name and the folders the layer makes.
std::string choiceEnvironment()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string environment = runtime ? runtime : "";
    for (const std::string &folder : ShareDirectory::madeFolders())
        environment += '\n' + folder;
    return environment;
}

// The user's sharing folder, chosen once: the runtime folder, else the
// first folder the layer makes that is the user's own. A folder chosen
// stays chosen, so the senders of the process stay where they went, even
// when a folder of another user that kept it from the first place is gone;
// it is made again when it was removed. Only when it has become another
// user's is the choice made again.
std::string privateFolder(ShareProblem &problem)
{
    Choice &chosen = choice();
    const std::string environment = choiceEnvironment();
    const std::lock_guard<std::mutex> lock(chosen.mutex);
    bool foreign = false;
    if (chosen.environment == environment && !chosen.folder.empty()
        && (chosen.runtime ? chosen.folder == runtimeFolder() : ownFolder(chosen.folder, foreign)))
        return chosen.folder;
    std::string folder = runtimeFolder();
    const bool runtime = !folder.empty();
    if (!runtime)
        folder = madeFolder(problem);
    if (!folder.empty()) {
        chosen.environment = environment;
        chosen.folder = folder;
        chosen.runtime = runtime;
    }
    return folder;
}

// The directory table as one call of this process opened it.
class OpenedTable
{
public:
    enum class Access
    {
        // The table as it is, read only, without the lock.
        Read,
        // The table as it is, for a sender's own entry, without the lock.
        Own,
        // The table as it is, under the lock.
        Tidy,
        // The table under the lock, made when missing and made anew when unfit.
        Change,
    };

    OpenedTable() = default;
    OpenedTable(const OpenedTable &) = delete;
    OpenedTable &operator=(const OpenedTable &) = delete;

    // The table of the folder; false, and why for the locked kinds and
    // whenever something else stands at its name, when it cannot be had now.
    bool open(const std::string &folder, Access access, ShareProblem &problem);
    const std::string &folder() const { return mFolder; }
    DirectoryTable &table() const { return *mTable; }
    // Runs work on the mapped table under a BusErrorGuard; false when the
    // table was cut short meanwhile.
    template<typename Work>
    bool guarded(Work &&work) const
    {
        return BusErrorGuard::run(mFile.address(), mFile.mappedBytes(), std::forward<Work>(work));
    }
    // The entries in use now, at most kDirectoryEntries; -1 when the table was cut short.
    int copyEntries(EntryCopy *copies) const;
    // Removes the table's name, so the next sender makes a new one; under the lock.
    void remove() const { ShareFile::remove(ShareDirectory::tablePath(mFolder)); }

private:
    std::string mFolder;
    ShareFile mFile;
    DirectoryTable *mTable = nullptr;
};

bool isWhole(const DirectoryTable &table)
{
    return std::memcmp(table.magic, kDirectoryMagic, sizeof kDirectoryMagic) == 0 && table.version == kDirectoryVersion
        && table.entryCount == std::uint32_t(kDirectoryEntries);
}

void initialise(DirectoryTable &table)
{
    std::memset(static_cast<void *>(&table), 0, sizeof table);
    std::memcpy(table.magic, kDirectoryMagic, sizeof kDirectoryMagic);
    table.version = kDirectoryVersion;
    table.entryCount = kDirectoryEntries;
    // Generations go on from those of a table removed before: nanoseconds
    // of the monotonic clock run faster than senders are made.
    using namespace std::chrono;
    table.nextGeneration =
        std::uint64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) | 1;
}

bool OpenedTable::open(const std::string &folder, Access access, ShareProblem &problem)
{
    if (folder.empty())
        return false;
    mFolder = folder;
    const std::string path = ShareDirectory::tablePath(folder);
    const bool locked = access == Access::Tidy || access == Access::Change;
    const ShareFile::Mode mode = access == Access::Change ? ShareFile::Mode::Create
        : access == Access::Read                          ? ShareFile::Mode::Read
                                                          : ShareFile::Mode::Write;
    // A table removed by the last sender while this process waited for it
    // is left for the one made anew: a second round at the most.
    for (int round = 0; round < 2; ++round) {
        if (!mFile.open(path, mode)) {
            if (mFile.isForeign())
                problem = ShareProblem::ForeignDirectory;
            else if (mFile.isNotAFile())
                problem = ShareProblem::NotAFile;
            else if (access == Access::Change)
                problem = ShareProblem::NoSharedMemory;
            return false;
        }
        if (locked && ::flock(mFile.handle(), LOCK_EX | LOCK_NB) != 0) {
            problem = ShareProblem::Busy;
            return false;
        }
        if (locked && !mFile.isLinked())
            continue;
        if (mFile.size() < sizeof(DirectoryTable)) {
            if (access != Access::Change || !mFile.resize(sizeof(DirectoryTable))) {
                if (access == Access::Change)
                    problem = ShareProblem::NoSharedMemory;
                return false;
            }
        }
        if (!mFile.map(sizeof(DirectoryTable))) {
            if (access == Access::Change)
                problem = ShareProblem::NoSharedMemory;
            return false;
        }
        mTable = static_cast<DirectoryTable *>(mFile.address());
        bool whole = false;
        if (!guarded([&]() {
                whole = isWhole(*mTable);
                if (!whole && access == Access::Change) {
                    initialise(*mTable);
                    whole = true;
                }
            }))
            return false;
        return whole;
    }
    problem = ShareProblem::Busy;
    return false;
}

int OpenedTable::copyEntries(EntryCopy *copies) const
{
    int count = 0;
    const DirectoryTable &table = *mTable;
    const bool whole = guarded([&]() {
        for (const DirectoryEntry &entry : table.entries) {
            // The generation around the entry: a change meanwhile leaves it out.
            const std::uint64_t generation = entry.generation.load(std::memory_order_acquire);
            if (generation == 0)
                continue;
            EntryCopy &copy = copies[count];
            std::memcpy(copy.name, entry.name, sizeof copy.name);
            copy.width = entry.width;
            copy.height = entry.height;
            copy.pid = entry.pid;
            copy.heartbeat = entry.heartbeat.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (entry.generation.load(std::memory_order_relaxed) != generation)
                continue;
            copy.generation = generation;
            ++count;
        }
    });
    return whole ? count : -1;
}

bool isOwnLiveProcess(std::int64_t pid)
{
    if (pid <= 0 || pid > INT_MAX || ::kill(pid_t(pid), 0) != 0)
        return false;
    // kill succeeds for any process when run by root: the owner tells.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%lld", static_cast<long long>(pid));
    struct stat status = {};
    return ::stat(path, &status) != 0 || status.st_uid == ::geteuid();
}

bool isLive(const EntryCopy &copy, std::uint64_t now)
{
    const bool named = std::memchr(copy.name, 0, sizeof copy.name) != nullptr && copy.name[0] != 0;
    const bool silent = now > copy.heartbeat && now - copy.heartbeat > kSilentMs;
    return named && !silent && isOwnLiveProcess(copy.pid);
}

SenderInfo infoOf(const EntryCopy &copy)
{
    SenderInfo info;
    info.name = copy.name;
    info.width = copy.width;
    info.height = copy.height;
    info.pid = copy.pid;
    info.generation = copy.generation;
    return info;
}

// Frees the entries of dead senders in a table held under the lock and removes
// their segments; true when no live sender is left.
bool dropDeadEntries(const OpenedTable &opened)
{
    EntryCopy copies[kDirectoryEntries];
    const int count = opened.copyEntries(copies);
    if (count < 0)
        return false;
    const std::uint64_t now = ShareDirectory::now();
    std::vector<std::uint64_t> dead;
    for (int i = 0; i < count; ++i)
        if (!isLive(copies[i], now))
            dead.push_back(copies[i].generation);
    DirectoryTable &table = opened.table();
    opened.guarded([&]() {
        for (DirectoryEntry &entry : table.entries)
            for (std::uint64_t generation : dead)
                entry.generation.compare_exchange_strong(generation, 0);
    });
    for (std::uint64_t generation : dead)
        ShareFile::remove(ShareDirectory::segmentPath(opened.folder(), generation));
    return dead.size() == std::size_t(count);
}

// When the lock of the folder's table is free: drops dead senders, and the
// table when none is left.
void tidy(const std::string &folder)
{
    OpenedTable opened;
    ShareProblem problem = ShareProblem::None;
    if (opened.open(folder, OpenedTable::Access::Tidy, problem) && dropDeadEntries(opened))
        opened.remove();
}

} // namespace

std::string ShareDirectory::name()
{
    const char *name = std::getenv("QUENWICK_SHARE_DIRECTORY");
    return name && *name ? std::string(name) : "quenwick-share";
}

std::string ShareDirectory::folder(ShareProblem *problem)
{
    ShareProblem why = ShareProblem::None;
    const std::string folder = privateFolder(why);
    if (problem && folder.empty())
        *problem = why;
    return folder;
}

std::vector<std::string> ShareDirectory::madeFolders()
{
    const std::string user = std::to_string(::geteuid());
    std::vector<std::string> folders{std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/quenwick-"
                                     + user};
    // Where nobody else can make anything, though on disk: the user's cache folder.
    const char *cache = std::getenv("XDG_CACHE_HOME");
    const char *home = std::getenv("HOME");
    if (cache && *cache == '/')
        folders.push_back(std::string(cache) + "/quenwick-share-" + user);
    else if (home && *home == '/')
        folders.push_back(std::string(home) + "/.cache/quenwick-share-" + user);
    return folders;
}

std::vector<std::string> ShareDirectory::folders()
{
    const std::string chosen = folder();
    std::vector<std::string> found;
    if (!chosen.empty())
        found.push_back(chosen);
    if (!runtimeFolder().empty())
        return found;
    for (const std::string &made : madeFolders())
        if (made != chosen && isOwnClosedFolder(made))
            found.push_back(made);
    return found;
}

std::string ShareDirectory::path(ShareProblem *problem)
{
    return tablePath(folder(problem));
}

std::string ShareDirectory::tablePath(const std::string &folder)
{
    return folder.empty() ? folder : folder + "/" + name();
}

std::string ShareDirectory::segmentPath(std::uint64_t generation)
{
    return segmentPath(folder(), generation);
}

std::string ShareDirectory::segmentPath(const std::string &folder, std::uint64_t generation)
{
    return folder.empty() ? folder : tablePath(folder) + "-" + std::to_string(generation);
}

std::uint64_t ShareDirectory::now()
{
    using namespace std::chrono;
    return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t ShareDirectory::addSender(const std::string &senderName, std::uint32_t width, std::uint32_t height,
                                        ShareProblem *problem)
{
    ShareProblem why = ShareProblem::None;
    const auto refuse = [&](ShareProblem reason) {
        if (problem)
            *problem = reason;
        return std::uint64_t(0);
    };
    if (senderName.empty() || senderName.size() > std::size_t(kMaxNameBytes)
        || senderName.find('\0') != std::string::npos)
        return refuse(ShareProblem::BadName);
    OpenedTable opened;
    if (!opened.open(folder(&why), OpenedTable::Access::Change, why))
        return refuse(why);
    dropDeadEntries(opened);
    DirectoryTable &table = opened.table();
    const std::int64_t pid = ::getpid();
    const std::uint64_t heartbeat = now();
    std::uint64_t generation = 0;
    const bool whole = opened.guarded([&]() {
        DirectoryEntry *free = nullptr;
        for (DirectoryEntry &entry : table.entries) {
            const bool used = entry.generation.load() != 0;
            if (used && std::strncmp(entry.name, senderName.c_str(), sizeof entry.name) == 0) {
                why = ShareProblem::NameTaken;
                return;
            }
            if (!used && !free)
                free = &entry;
        }
        if (!free) {
            why = ShareProblem::DirectoryFull;
            return;
        }
        std::memset(free->name, 0, sizeof free->name);
        std::memcpy(free->name, senderName.data(), senderName.size());
        free->width = width;
        free->height = height;
        free->pid = pid;
        free->heartbeat.store(heartbeat);
        generation = table.nextGeneration++;
        // Last: readers take the entry as whole once it has a generation.
        free->generation.store(generation, std::memory_order_release);
    });
    if (!whole)
        return refuse(ShareProblem::NoSharedMemory);
    if (generation == 0)
        return refuse(why);
    if (problem)
        *problem = ShareProblem::None;
    return generation;
}

void ShareDirectory::removeSender(std::uint64_t generation)
{
    if (generation == 0)
        return;
    {
        // The sender frees its own entry, lock or no lock: nobody else
        // writes an entry that has a generation.
        OpenedTable opened;
        ShareProblem problem = ShareProblem::None;
        if (opened.open(folder(), OpenedTable::Access::Own, problem)) {
            DirectoryTable &table = opened.table();
            opened.guarded([&]() {
                for (DirectoryEntry &entry : table.entries) {
                    std::uint64_t expected = generation;
                    entry.generation.compare_exchange_strong(expected, 0);
                }
            });
        }
    }
    ShareFile::remove(segmentPath(generation));
    tidy(folder());
}

void ShareDirectory::beat(std::uint64_t generation)
{
    OpenedTable opened;
    ShareProblem problem = ShareProblem::None;
    if (generation == 0 || !opened.open(folder(), OpenedTable::Access::Own, problem))
        return;
    DirectoryTable &table = opened.table();
    const std::uint64_t heartbeat = now();
    opened.guarded([&]() {
        for (DirectoryEntry &entry : table.entries)
            if (entry.generation.load() == generation)
                entry.heartbeat.store(heartbeat);
    });
}

std::vector<SenderInfo> ShareDirectory::senders(ShareProblem *problem, std::string *where)
{
    std::vector<SenderInfo> list;
    ShareProblem why = ShareProblem::None;
    const std::vector<std::string> found = folders();
    if (found.empty())
        folder(&why);
    for (const std::string &place : found) {
        ShareProblem tableProblem = ShareProblem::None;
        const std::size_t before = list.size();
        int count = 0;
        {
            OpenedTable opened;
            EntryCopy copies[kDirectoryEntries];
            if (!opened.open(place, OpenedTable::Access::Read, tableProblem)
                || (count = opened.copyEntries(copies)) < 0) {
                if (tableProblem != ShareProblem::None && why == ShareProblem::None) {
                    why = tableProblem;
                    if (where)
                        *where = tablePath(place);
                }
                continue;
            }
            const std::uint64_t now = ShareDirectory::now();
            for (int i = 0; i < count; ++i)
                if (isLive(copies[i], now)) {
                    list.push_back(infoOf(copies[i]));
                    list.back().folder = place;
                }
        }
        // Dead senders, or none left: tidied up while nobody holds the lock.
        if (list.size() - before != std::size_t(count) || list.size() == before)
            tidy(place);
    }
    if (problem)
        *problem = why;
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
    for (const std::string &place : folders()) {
        OpenedTable opened;
        ShareProblem problem = ShareProblem::None;
        EntryCopy copies[kDirectoryEntries];
        if (opened.open(place, OpenedTable::Access::Read, problem)) {
            const int count = opened.copyEntries(copies);
            for (int i = 0; i < count; ++i)
                ShareFile::remove(segmentPath(place, copies[i].generation));
        }
        ShareFile::remove(tablePath(place));
    }
}

} // namespace share
