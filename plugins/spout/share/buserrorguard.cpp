#include "buserrorguard.h"

#include <csetjmp>
#include <cstdint>
#include <mutex>
#include <signal.h>

namespace share {

namespace {

// The bytes this thread watches and where to go back to.
struct Watch
{
    sigjmp_buf back;
    std::uintptr_t start;
    std::size_t length;
};

// Touched before any guarded access of the thread, so the handler finds it
// allocated (thread-local storage of a loaded module is made at first use).
thread_local Watch *tWatch = nullptr;
struct sigaction gPrevious;
std::once_flag gInstalled;
bool gOurs = false;

void onBusError(int, siginfo_t *info, void *)
{
    Watch *watch = tWatch;
    if (watch && reinterpret_cast<std::uintptr_t>(info->si_addr) - watch->start < watch->length)
        siglongjmp(watch->back, 1);
    // Not ours: the handler before takes over, and the fault comes again for it.
    ::sigaction(SIGBUS, &gPrevious, nullptr);
}

void install()
{
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    gOurs = ::sigaction(SIGBUS, &action, &gPrevious) == 0;
}

// A plug-in holding this code may be unloaded: the handler before comes back then.
struct Uninstall
{
    ~Uninstall()
    {
        if (gOurs)
            ::sigaction(SIGBUS, &gPrevious, nullptr);
    }
} gUninstall;

} // namespace

bool BusErrorGuard::runFunction(const void *start, std::size_t length, void (*work)(void *), void *context)
{
    std::call_once(gInstalled, install);
    Watch watch;
    watch.start = reinterpret_cast<std::uintptr_t>(start);
    watch.length = length;
    Watch *const outer = tWatch;
    tWatch = &watch;
    // The signal mask is saved too: the handler leaves with SIGBUS blocked.
    if (sigsetjmp(watch.back, 1) != 0) {
        tWatch = outer;
        return false;
    }
    work(context);
    tWatch = outer;
    return true;
}

} // namespace share
