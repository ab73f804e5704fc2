/*
 * Implements MappingGuard with a table of 64 slots shared by every guard and a SIGBUS handler
 * installed once. watch claims a free slot by compare-and-swap and then publishes its start and
 * length. release zeroes the length first, so the handler stops matching the slot before it is
 * freed. On a fault the handler scans the slots, remaps a hit region with anonymous zero pages and
 * flags it, or passes the signal to the earlier handler.
 */
#include "mappingguard.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

// Places the signal handler reads without locks: a region is live while its
// length is not 0.
struct Place
{
    std::atomic<uintptr_t> start{0};
    std::atomic<size_t> length{0};
    std::atomic<bool> damaged{false};
    std::atomic<bool> taken{false};
};

constexpr int placeCount = 64;
Place places[placeCount];
struct sigaction previous;
std::once_flag installed;

void passOn(int signal, siginfo_t *info, void *context)
{
    // Calls the earlier handler in the form it was registered with.
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    } else {
        // The fault comes back at once and ends the process as it would have.
        ::signal(signal, SIG_DFL);
    }
}

void onBusError(int signal, siginfo_t *info, void *context)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Place &place : places) {
        const size_t length = place.length.load();
        const uintptr_t start = place.start.load();
        // A zero length marks a free slot; the unsigned difference puts the byte at start + length
        // outside.
        if (length == 0 || address < start || address - start >= length)
            continue;
        // Zero pages in place of the file's: what was cut off reads as zeros.
        if (::mmap(reinterpret_cast<void *>(start), length, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
            == MAP_FAILED)
            break;
        place.damaged = true;
        return;
    }
    passOn(signal, info, context);
}

void install()
{
    struct sigaction action
    {
    };
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous);
}

} // namespace

MappingGuard::~MappingGuard()
{
    release();
}

bool MappingGuard::watch(void *start, size_t length)
{
    release();
    std::call_once(installed, install);
    for (int i = 0; i < placeCount; ++i) {
        bool expected = false;
        // compare_exchange_strong lets only one thread claim a slot, even when several guards
        // watch at once.
        if (!places[i].taken.compare_exchange_strong(expected, true))
            continue;
        places[i].damaged = false;
        places[i].start = reinterpret_cast<uintptr_t>(start);
        // Length is stored last, since a nonzero length is what makes the handler read the slot,
        // so start must already be in place.
        places[i].length = length;
        mPlace = i;
        return true;
    }
    return false;
}

void MappingGuard::release()
{
    if (mPlace < 0)
        return;
    // Length goes to 0 before the slot is freed, so the handler never remaps a region that is
    // being replaced.
    places[mPlace].length = 0;
    places[mPlace].start = 0;
    places[mPlace].taken = false;
    mPlace = -1;
}

bool MappingGuard::isDamaged() const
{
    return mPlace >= 0 && places[mPlace].damaged;
}
