#pragma once

#include "dvxvidstreamlib2.h"
#include "mappingguard.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <cstdint>
#include <string>

// The named mapping a shared-memory writer and reader share: a 56-byte
// control header and two frame slots, in host byte order. Everything read
// from it is checked before use, since the other side may be any process; the
// lock word is a spin lock taken with a deadline, so a process that died
// holding it cannot hang this one. Its size is checked before every access,
// and a bus error from a file cut short meanwhile leaves zeros, not a crash.
class MemoryMapping
{
public:
    static constexpr uint32_t headerSize = 56;
    static constexpr uint32_t slotCount = 2;
    static constexpr uint32_t slotOverhead = 16; // flags, length and counter before, 4 bytes after
    static constexpr int64_t unsetTime = 0x7FFFFFFFFFFFFFFE;
    // A writer silent this long while a reader asks has gone.
    static constexpr int64_t staleAfter = 2000000;

    // What the header fixes when the mapping is made.
    struct Layout
    {
        Format format;
        uint32_t capacity;
        uint16_t compressed;
    };

    enum class Opened
    {
        Attached,
        Missing,
        Corrupt
    };
    // What a lock-taking operation did.
    enum class Access
    {
        Done,
        Nothing,
        Timeout,
        Violation,
        Truncated
    };
    // Why a mapping that gave Timeout, Violation or Truncated is left.
    static const char *problemOf(Access access);

    MemoryMapping() = default;
    ~MemoryMapping();
    MemoryMapping(const MemoryMapping &) = delete;
    MemoryMapping &operator=(const MemoryMapping &) = delete;

    static std::string nameFor(uint16_t port);
    static uint64_t mappingSize(uint32_t capacity);
    // Now in Boost.Date_Time's representation (microseconds since the start
    // of the Julian day count), in whole seconds of UTC.
    static int64_t now();
    static void remove(const std::string &name);

    // Opens an existing mapping and checks its header: magic, header size,
    // version, slot count, a capacity that is its Format's frame size, and a
    // region that holds both slots.
    Opened open(const std::string &name);
    // Makes a new mapping of that name; false when one exists or it fails.
    bool create(const std::string &name, const Layout &layout);
    // Unmaps; the creator also removes the name.
    void close();

    bool isOpen() const { return mBase != nullptr; }
    // Open, and neither cut short nor hit by a bus error.
    bool isWhole() const;
    const Layout &layout() const { return mLayout; }
    // No writer wrote for staleAfter while a reader asked (the size is not
    // checked again: ask isWhole() first).
    bool isStale() const;
    // No writer wrote for staleAfter, or never.
    bool isAbandoned() const;
    // Whether the slot at the read index has a frame, read without the lock;
    // false when the mapping is not whole.
    bool hasFrame() const;

    // Writer: copies a frame into the slot the reader does not hold and
    // publishes it when the reader holds none.
    Access writeFrame(const void *data, uint32_t length, uint32_t frameCounter);
    // Writer that attached: its time says it is alive.
    Access touchWriterTime();
    // Reader: marks the slot at the read index as held and gives its payload.
    Access takeFrame(const uint8_t **payload, uint32_t *length, uint32_t *frameCounter);
    // Reader: gives the held slot back and moves on to the other one.
    Access releaseFrame();

private:
    bool lock();
    void unlock();
    // The header still says what it said on attach, and the region is whole.
    bool isIntact() const;
    // Before an access: takes the lock of a whole mapping; Done when it is
    // taken, else why not.
    Access lockWhole();
    // After an access: Truncated when a bus error hit it meanwhile.
    Access unlessDamaged(Access result) const;
    uint8_t *slot(uint32_t index) const;
    // Under the lock: the other slot's frame is older than the one in slot
    // newest, so it is never handed out after it (unless the reader holds it).
    void dropOlderFrame(uint32_t newest);

    boost::interprocess::shared_memory_object mObject;
    boost::interprocess::mapped_region mRegion;
    MappingGuard mGuard;
    uint8_t *mBase = nullptr;
    std::string mName;
    Layout mLayout{};
    bool mCreated = false;
};
