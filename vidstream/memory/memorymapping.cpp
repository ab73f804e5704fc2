/*
 * Lays out and drives a named shared-memory region through which writer and reader processes pass
 * video frames: a 56-byte header at offset 0 and two equal slots after it. Every header and slot
 * field is reached through memcpy at fixed byte offsets, so no alignment is assumed. The writer
 * fills the slot the reader does not hold and moves the read index to it. The reader marks the
 * slot at the read index as held, gets a pointer into it, and on release moves the index to the
 * other slot. Each lock-taking access uses the spin lock at lockAt with a 100 ms deadline,
 * rechecks size and header, and reports Truncated afterwards if the guard saw a bus error.
 */
#include "memorymapping.h"

#include "frames/framelimits.h"
#include "frames/streamformat.h"
#include "streamlog.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/interprocess/sync/spin/mutex.hpp>

#include <cstring>
#include <new>

namespace {

namespace bip = boost::interprocess;
using SpinLock = bip::ipcdetail::spin_mutex;
// The header reserves the four bytes from lockAt to formatAt for the lock, and the lock is
// constructed in place there, so its size must match.
static_assert(sizeof(SpinLock) == 4, "the lock word is 4 bytes");

// Header fields.
constexpr size_t magicAt = 0;
// Offsets into the header: magic 4 bytes, header size and version 2 each, lock 4, format as four
// 2-byte fields from 12 to 20, capacity 4, compressed and slot count 2 each, the indexes 4 each,
// and the two times 8 each, ending at headerSize 56.
constexpr size_t headerSizeAt = 4;
constexpr size_t versionAt = 6;
constexpr size_t lockAt = 8;
constexpr size_t formatAt = 12;
constexpr size_t capacityAt = 20;
constexpr size_t compressedAt = 24;
constexpr size_t slotCountAt = 26;
constexpr size_t writeIndexAt = 28;
constexpr size_t readIndexAt = 32;
// Both times hold now() values or unsetTime; isStale compares them with each other, while
// isAbandoned compares the writer's time with the clock.
constexpr size_t readerTimeAt = 40;
constexpr size_t writerTimeAt = 48;
// Slot fields.
constexpr size_t readyAt = 0;
// Offsets within one slot: ready and locked are single bytes, length and counter are 32-bit, and
// up to capacity payload bytes follow at 12; slotOverhead 16 covers those 12 bytes plus 4 after
// the payload.
constexpr size_t lockedAt = 1;
constexpr size_t lengthAt = 4;
constexpr size_t counterAt = 8;
constexpr size_t payloadAt = 12;

// The 32-bit value whose big-endian bytes are "DVX1".
constexpr uint32_t magicValue = 0x44565831;
// open reports a header of any other version as Corrupt, and isIntact fails on it.
constexpr uint16_t currentVersion = 1;
// Longer than any writer holds the lock for one frame's copy.
constexpr long lockDeadlineMs = 100;

// Reads a field at any byte offset; memcpy avoids misaligned access and changes no byte order, so
// both sides must share the host order.
template<typename Value>
Value get(const uint8_t *at)
{
    Value value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template<typename Value>
void put(uint8_t *at, Value value)
{
    std::memcpy(at, &value, sizeof value);
}

Format getFormat(const uint8_t *at)
{
    // The four 16-bit fields are read as width, height, format and orientation, in the order
    // create writes them.
    return Format{get<uint16_t>(at), get<uint16_t>(at + 2), get<uint16_t>(at + 4), get<uint16_t>(at + 6)};
}

// Later minus earlier reaches span, both set; safe for any 64-bit values.
bool reaches(int64_t later, int64_t earlier, int64_t span)
{
    // The difference is taken unsigned only after checking later > earlier, so it cannot wrap:
    // later 5000000, earlier 3000000 and span 2000000 give 2000000 >= 2000000, which is true;
    // later equal to or before earlier gives false.
    return later > earlier && uint64_t(later) - uint64_t(earlier) >= uint64_t(span);
}

} // namespace

MemoryMapping::~MemoryMapping()
{
    close();
}

std::string MemoryMapping::nameFor(uint16_t port)
{
    return "DVX_VID_MEM_DATA_" + std::to_string(port);
}

uint64_t MemoryMapping::mappingSize(uint32_t capacity)
{
    // The header plus two slots of capacity plus 16 bytes each: capacity 1000 gives 56 + 2 * 1016
    // = 2088.
    return headerSize + uint64_t(slotCount) * (uint64_t(capacity) + slotOverhead);
}

int64_t MemoryMapping::now()
{
    // second_clock has whole-second resolution, so results step by 1000000 and staleAfter spans
    // two such steps; the day number times 86400000000 microseconds per day is added to the
    // microseconds into the day.
    const boost::posix_time::ptime time = boost::posix_time::second_clock::universal_time();
    return int64_t(time.date().day_number()) * 86400000000LL + time.time_of_day().total_microseconds();
}

void MemoryMapping::remove(const std::string &name)
{
    bip::shared_memory_object::remove(name.c_str());
}

MemoryMapping::Opened MemoryMapping::open(const std::string &name)
{
    // Any earlier mapping is dropped first, so a failed open leaves this object closed.
    close();
    bip::shared_memory_object object;
    bip::mapped_region region;
    try {
        bip::shared_memory_object(bip::open_only, name.c_str(), bip::read_write).swap(object);
        bip::mapped_region(object, bip::read_write).swap(region);
    } catch (const bip::interprocess_exception &error) {
        // A missing name is the expected not_found case and is not logged; other errors are
        // logged, but both give Missing.
        if (error.get_error_code() != bip::not_found_error)
            logWarning(boost::format("shared memory: cannot open %1%: %2%") % name % error.what());
        return Opened::Missing;
    }
    // Watched before the first read: another process may cut the file short at any time.
    mGuard.watch(region.get_address(), region.get_size());
    const uint8_t *base = static_cast<const uint8_t *>(region.get_address());
    Layout layout{};
    // The layout is read only when the region covers the header, and it is kept only if every
    // check below passes.
    bool fits = region.get_size() >= headerSize;
    if (fits) {
        layout = {getFormat(base + formatAt), get<uint32_t>(base + capacityAt), get<uint16_t>(base + compressedAt)};
        fits = get<uint32_t>(base + magicAt) == magicValue && get<uint16_t>(base + headerSizeAt) == headerSize
            && get<uint16_t>(base + versionAt) == currentVersion && get<uint16_t>(base + slotCountAt) == slotCount
            && isFrameFormat(layout.format) && layout.capacity == frameByteSize(layout.format)
            && layout.capacity <= maxTransportFrameSize && region.get_size() >= mappingSize(layout.capacity);
    }
    // A failed check and a bus error that the guard saw during the reads both give Corrupt; the
    // guard is released, and the local region and object unmap as they go out of scope.
    if (!fits || mGuard.isDamaged()) {
        mGuard.release();
        return Opened::Corrupt;
    }

    // The handles are taken over only now, so mBase is set only for a mapping that passed;
    // mCreated false means close keeps the name.
    mObject.swap(object);
    mRegion.swap(region);
    mBase = static_cast<uint8_t *>(mRegion.get_address());
    mName = name;
    mLayout = layout;
    mCreated = false;
    return Opened::Attached;
}

bool MemoryMapping::create(const std::string &name, const Layout &layout)
{
    close();
    bip::shared_memory_object object;
    bip::mapped_region region;
    try {
        bip::shared_memory_object(bip::create_only, name.c_str(), bip::read_write).swap(object);
    } catch (const bip::interprocess_exception &error) {
        // create_only fails with already_exists_error when the name is taken; that returns false
        // without a warning, so the caller can open the mapping instead.
        if (error.get_error_code() != bip::already_exists_error)
            logWarning(boost::format("shared memory: cannot create %1%: %2%") % name % error.what());
        return false;
    }
    try {
        // The object is sized to mappingSize before it is mapped; if sizing or mapping fails, the
        // name is removed so no unsized object stays under it.
        object.truncate(bip::offset_t(mappingSize(layout.capacity)));
        bip::mapped_region(object, bip::read_write).swap(region);
    } catch (const bip::interprocess_exception &error) {
        logWarning(boost::format("shared memory: cannot size %1%: %2%") % name % error.what());
        remove(name);
        return false;
    }
    mGuard.watch(region.get_address(), region.get_size());

    uint8_t *base = static_cast<uint8_t *>(region.get_address());
    // Placement new builds the spin lock in the shared bytes at lockAt; every process then reaches
    // those same bytes through reinterpret_cast in lock().
    new (base + lockAt) SpinLock;
    put<int64_t>(base + readerTimeAt, unsetTime);
    put<int64_t>(base + writerTimeAt, unsetTime);
    put<uint32_t>(base + writeIndexAt, 0);
    put<uint32_t>(base + readIndexAt, 0);
    put<uint32_t>(base + magicAt, magicValue);
    put<uint16_t>(base + headerSizeAt, headerSize);
    put<uint16_t>(base + versionAt, currentVersion);
    put<uint16_t>(base + slotCountAt, slotCount);
    put<uint32_t>(base + capacityAt, layout.capacity);
    put<uint16_t>(base + compressedAt, layout.compressed);
    // Setting the writer time to now means isAbandoned sees a live writer from the start.
    put<int64_t>(base + writerTimeAt, now());
    for (uint32_t i = 0; i < slotCount; ++i) {
        // Slot i starts at 56 + i * (capacity + 16), as slot() computes it; each slot starts
        // neither ready nor held, with its length set to capacity.
        uint8_t *slotAt = base + headerSize + i * (uint64_t(layout.capacity) + slotOverhead);
        slotAt[readyAt] = 0;
        slotAt[lockedAt] = 0;
        put<uint32_t>(slotAt + counterAt, 0);
        put<uint32_t>(slotAt + lengthAt, layout.capacity);
    }
    // The Format last: until it is there, openers find no fitting capacity.
    put<uint16_t>(base + formatAt, layout.format.width);
    put<uint16_t>(base + formatAt + 2, layout.format.height);
    put<uint16_t>(base + formatAt + 4, layout.format.format);
    put<uint16_t>(base + formatAt + 6, layout.format.orientation);

    mObject.swap(object);
    mRegion.swap(region);
    mBase = base;
    mName = name;
    mLayout = layout;
    mCreated = true;
    return true;
}

void MemoryMapping::close()
{
    // mBase is cleared first so isOpen turns false, and the guard stops watching before the region
    // is unmapped by the swap with a default-constructed one.
    mBase = nullptr;
    mGuard.release();
    bip::mapped_region().swap(mRegion);
    bip::shared_memory_object().swap(mObject);
    // Only the process that made the mapping removes its name; attached writers and readers leave
    // it in place.
    if (mCreated)
        remove(mName);
    mCreated = false;
}

const char *MemoryMapping::problemOf(Access access)
{
    // Done and Nothing are not problems and give an empty string.
    switch (access) {
    case Access::Timeout:
        return "its lock stays taken";
    case Access::Violation:
        return "its header breaks the layout";
    case Access::Truncated:
        return "another process cut it short";
    case Access::Done:
    case Access::Nothing:
        break;
    }
    return "";
}

bool MemoryMapping::isWhole() const
{
    bip::offset_t size = 0;
    // get_size reports the shared object's current length, so a cut made by another process after
    // mapping shows here even though the mapped region keeps its size.
    return isOpen() && !mGuard.isDamaged() && mObject.get_size(size) && uint64_t(size) >= mappingSize(mLayout.capacity);
}

MemoryMapping::Access MemoryMapping::lockWhole()
{
    // Nothing when no mapping is open, Truncated when it is short, and Timeout when the lock was
    // not taken within 100 ms, unless a bus error seen meanwhile turns that into Truncated.
    if (!isOpen())
        return Access::Nothing;
    if (!isWhole())
        return Access::Truncated;
    return lock() ? Access::Done : unlessDamaged(Access::Timeout);
}

MemoryMapping::Access MemoryMapping::unlessDamaged(Access result) const
{
    return mGuard.isDamaged() ? Access::Truncated : result;
}

bool MemoryMapping::isStale() const
{
    // Reads without the lock. Each takeFrame sets the reader time and each write or touch sets the
    // writer time, so this is true when a reader has asked at least 2000000 microseconds after the
    // writer's last write.
    return isOpen() && get<int64_t>(mBase + readerTimeAt) != unsetTime
        && get<int64_t>(mBase + writerTimeAt) != unsetTime
        && reaches(get<int64_t>(mBase + readerTimeAt), get<int64_t>(mBase + writerTimeAt), staleAfter);
}

bool MemoryMapping::isAbandoned() const
{
    // Reads mBase without checking isOpen, so it needs an open mapping; it compares the writer
    // time with the clock, not with the reader time.
    const int64_t writerTime = get<int64_t>(mBase + writerTimeAt);
    return writerTime == unsetTime || reaches(now(), writerTime, staleAfter);
}

bool MemoryMapping::hasFrame() const
{
    if (!isWhole())
        return false;
    const uint32_t readIndex = get<uint32_t>(mBase + readIndexAt);
    // The read index comes from shared memory and may hold anything, so it is bounded before
    // slot() uses it; the acquire load pairs with the release store that sets ready in writeFrame.
    return readIndex < slotCount && __atomic_load_n(slot(readIndex) + readyAt, __ATOMIC_ACQUIRE) != 0;
}

uint8_t *MemoryMapping::slot(uint32_t index) const
{
    // Callers pass only indexes already checked against slotCount, or the other index of such a
    // pair.
    return mBase + headerSize + index * (uint64_t(mLayout.capacity) + slotOverhead);
}

void MemoryMapping::dropOlderFrame(uint32_t newest)
{
    // With two slots, 1 - newest is the other one: 0 gives 1 and 1 gives 0. A slot the reader
    // holds keeps its ready flag, since its payload is still in use.
    uint8_t *other = slot(1 - newest);
    if (!other[lockedAt])
        __atomic_store_n(other + readyAt, uint8_t(0), __ATOMIC_RELEASE);
}

bool MemoryMapping::lock()
{
    // The deadline uses microsec_clock rather than the whole seconds of now(); timed_lock spins
    // until the lock is free or the deadline passes.
    const boost::posix_time::ptime deadline =
        boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(lockDeadlineMs);
    return reinterpret_cast<SpinLock *>(mBase + lockAt)->timed_lock(deadline);
}

void MemoryMapping::unlock()
{
    // Called only after lockWhole returned Done, so this process holds the lock.
    reinterpret_cast<SpinLock *>(mBase + lockAt)->unlock();
}

bool MemoryMapping::isIntact() const
{
    // Checked under the lock before every write and take, since another process may rewrite the
    // header after attach; releaseFrame checks only the read index.
    return isWhole() && get<uint32_t>(mBase + magicAt) == magicValue
        && get<uint16_t>(mBase + headerSizeAt) == headerSize && get<uint16_t>(mBase + versionAt) == currentVersion
        && get<uint16_t>(mBase + slotCountAt) == slotCount && get<uint32_t>(mBase + capacityAt) == mLayout.capacity
        && getFormat(mBase + formatAt) == mLayout.format && get<uint16_t>(mBase + compressedAt) == mLayout.compressed;
}

MemoryMapping::Access MemoryMapping::writeFrame(const void *data, uint32_t length, uint32_t frameCounter)
{
    // An oversized frame gives Nothing without taking the lock, and the encoder then drops just
    // that frame.
    if (length > mLayout.capacity)
        return Access::Nothing;
    if (const Access locked = lockWhole(); locked != Access::Done)
        return locked;
    // Stays Violation when the header fails, when an index is out of range, or when the target
    // slot is held.
    Access result = Access::Violation;
    uint32_t writeIndex = get<uint32_t>(mBase + writeIndexAt);
    const uint32_t readIndex = get<uint32_t>(mBase + readIndexAt);
    if (isIntact() && writeIndex < slotCount && readIndex < slotCount) {
        // Never into the slot the reader holds.
        if (slot(writeIndex)[lockedAt])
            writeIndex = 1 - writeIndex;
        // Example: the reader holds slot 0 and the write index is 0. The write goes to slot 1, and
        // because slot 0 at the read index is held, the read index stays 0 until releaseFrame
        // moves it to 1, where the new frame waits.
        uint8_t *target = slot(writeIndex);
        if (!target[lockedAt]) {
            std::memcpy(target + payloadAt, data, length);
            put<uint32_t>(target + lengthAt, length);
            put<uint32_t>(target + counterAt, frameCounter);
            // Ready is stored with release order after the payload, length and counter, so
            // hasFrame's acquire load sees a complete slot.
            __atomic_store_n(target + readyAt, uint8_t(1), __ATOMIC_RELEASE);
            // The read index moves to the new frame only when the reader holds nothing; then the
            // write index points at the other slot and that slot's older frame is dropped, so the
            // reader gets the newest one.
            if (!slot(readIndex)[lockedAt]) {
                put<uint32_t>(mBase + readIndexAt, writeIndex);
                put<uint32_t>(mBase + writeIndexAt, 1 - writeIndex);
                dropOlderFrame(writeIndex);
            }
            // Refreshed on every successful write, keeping isStale and isAbandoned false while
            // frames flow.
            put<int64_t>(mBase + writerTimeAt, now());
            result = Access::Done;
        }
    }
    // Unlocked on every path once the lock was taken; a bus error during the access turns the
    // result into Truncated.
    unlock();
    return unlessDamaged(result);
}

MemoryMapping::Access MemoryMapping::touchWriterTime()
{
    if (const Access locked = lockWhole(); locked != Access::Done)
        return locked;
    // Marks this writer as alive in the same field writeFrame sets, so a writer that attached but
    // has not yet written is not taken as abandoned.
    put<int64_t>(mBase + writerTimeAt, now());
    unlock();
    return unlessDamaged(Access::Done);
}

MemoryMapping::Access MemoryMapping::takeFrame(const uint8_t **payload, uint32_t *length, uint32_t *frameCounter)
{
    if (const Access locked = lockWhole(); locked != Access::Done)
        return locked;
    // The reader time is set before any check, so even a take that finds nothing counts as a
    // reader asking, for isStale.
    put<int64_t>(mBase + readerTimeAt, now());
    Access result = Access::Violation;
    const uint32_t readIndex = get<uint32_t>(mBase + readIndexAt);
    if (isIntact() && readIndex < slotCount) {
        uint8_t *held = slot(readIndex);
        const uint32_t heldLength = get<uint32_t>(held + lengthAt);
        // A slot that is not ready gives Nothing, which the decoder treats as no frame yet rather
        // than as a problem.
        if (!held[readyAt]) {
            result = Access::Nothing;
        } else if (heldLength <= mLayout.capacity) {
            // Setting locked keeps writeFrame and dropOlderFrame away from this slot until
            // releaseFrame clears it; the caller gets a pointer into shared memory, not a copy.
            held[lockedAt] = 1;
            // A writer that left both slots ready published this one last.
            dropOlderFrame(readIndex);
            *payload = held + payloadAt;
            *length = heldLength;
            *frameCounter = get<uint32_t>(held + counterAt);
            result = Access::Done;
        }
    }
    unlock();
    return unlessDamaged(result);
}

MemoryMapping::Access MemoryMapping::releaseFrame()
{
    if (const Access locked = lockWhole(); locked != Access::Done)
        return locked;
    Access result = Access::Violation;
    const uint32_t readIndex = get<uint32_t>(mBase + readIndexAt);
    if (readIndex < slotCount) {
        uint8_t *held = slot(readIndex);
        // Clears the slot whether or not it was held, and moves the read index to the other slot,
        // 0 to 1 or 1 to 0, where a frame written while this slot was held waits.
        held[readyAt] = 0;
        held[lockedAt] = 0;
        put<uint32_t>(mBase + readIndexAt, (readIndex + 1) % slotCount);
        result = Access::Done;
    }
    unlock();
    return unlessDamaged(result);
}
