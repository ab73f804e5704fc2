/*
 * Replaces the global operator new and delete so that every heap request in the test program
 * passes through allocate and release. These keep two shared atomics: the largest size ever asked
 * for and the usable bytes now held. A request is recorded before the size limit is applied, so a
 * refused request still shows in largestRequest.
 */
#include "allocationprobe.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t refusedAbove = size_t(1) << 30;
std::atomic<size_t> largest{0};
std::atomic<size_t> live{0};

void *allocate(size_t size)
{
    size_t seen = largest.load();
    // On failure compare_exchange_weak reloads seen, so the loop ends once another thread has
    // stored a size at least this large or the swap succeeds.
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    // A zero-byte request still gets a distinct block, as new requires.
    void *memory = size <= refusedAbove ? std::malloc(size ? size : 1) : nullptr;
    if (!memory)
        throw std::bad_alloc();
    live += malloc_usable_size(memory);
    return memory;
}

void release(void *memory) noexcept
{
    if (!memory)
        return;
    live -= malloc_usable_size(memory);
    std::free(memory);
}

} // namespace

void AllocationProbe::reset()
{
    // Only the largest request is cleared; live keeps counting.
    largest = 0;
}

size_t AllocationProbe::largestRequest()
{
    return largest;
}

size_t AllocationProbe::liveBytes()
{
    return live;
}

void *operator new(size_t size)
{
    return allocate(size);
}

void *operator new[](size_t size)
{
    return allocate(size);
}

void operator delete(void *memory) noexcept
{
    release(memory);
}

void operator delete[](void *memory) noexcept
{
    release(memory);
}

void operator delete(void *memory, size_t) noexcept
{
    release(memory);
}

void operator delete[](void *memory, size_t) noexcept
{
    release(memory);
}
