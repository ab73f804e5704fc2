/*
 * Helpers for the transport end-to-end tests: per-process ports, seeded frame contents, polling
 * with a 30-second limit, and child processes that run one side of a transfer. A child is started
 * with startChild and polls stopRequested in its work. The parent ends it with stopChild, which
 * sends SIGUSR1 and collects the exit status through waitForChild.
 */
#include "transporttest.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <thread>

namespace {

// Written only by the signal handler; sig_atomic_t is the type a handler may write.
volatile std::sig_atomic_t stopSignalled = 0;
std::chrono::steady_clock::time_point childStarted;

void onStopSignal(int)
{
    stopSignalled = 1;
}

} // namespace

std::vector<uint8_t> noiseFrame(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    std::mt19937 random(seed);
    // mt19937 yields 32-bit values, and the byte kept is bits 13 to 20. The same seed always gives
    // the same bytes.
    for (uint8_t &byte : bytes)
        byte = uint8_t(random() >> 13);
    return bytes;
}

uint16_t testPort(int offset)
{
    // Each process gets a block of eight ports. Pid 12345 gives 20000 + 345 * 8 = 22760 plus
    // offset; the largest is 20000 + 3999 * 8 + 7 = 51999.
    return uint16_t(20000 + (::getpid() % 4000) * 8 + offset);
}

bool eventually(const std::function<bool()> &check)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (check())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::vector<uint8_t> passFrame(void *encoder, void *decoder, const std::vector<uint8_t> &pixels, size_t outputSize,
                               const std::vector<uint8_t> &previous)
{
    std::vector<uint8_t> received;
    eventually([&] {
        // Encoding again on each try covers frames that were lost or are still in flight. A lock
        // that finds nothing waits up to 20 for a new frame and then tries once more.
        dvxEncode(encoder, pixels.data());
        const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(decoder, 0));
        if (!frame && dvxWaitForNewFrame(decoder, 20))
            frame = static_cast<const uint8_t *>(dvxLockReadBuffer(decoder, 0));
        if (frame)
            received.assign(frame, frame + outputSize);
        // Unlocked on every try, whether or not a frame was locked. On timeout, received keeps the
        // last copy, or stays empty.
        dvxUnlockReadBuffer(decoder);
        return frame != nullptr && received != previous;
    });
    return received;
}

bool arrivesAgain(void *encoder, void *decoder, const std::vector<uint8_t> &pixels, int timeout)
{
    return eventually([&] {
        dvxEncode(encoder, pixels.data());
        const uint8_t *frame = static_cast<const uint8_t *>(dvxLockReadBuffer(decoder, timeout));
        const bool same = frame && std::equal(pixels.begin(), pixels.end(), frame);
        dvxUnlockReadBuffer(decoder);
        return same;
    });
}

int startChild(const std::function<int()> &work)
{
    // Set before the fork, so that no stop can come before the child heeds it.
    std::signal(SIGUSR1, onStopSignal);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only the child's copy of childStarted is set, so stopRequested counts from the child's
        // own start. _exit skips the atexit handlers the child inherited.
        childStarted = std::chrono::steady_clock::now();
        ::_exit(work());
    }
    return child;
}

bool stopRequested()
{
    return stopSignalled != 0 || std::chrono::steady_clock::now() - childStarted > std::chrono::seconds(30);
}

int stopChild(int child)
{
    // Only positive ids are signalled, since kill treats 0 and -1 as the process group or all
    // processes.
    if (child > 0)
        ::kill(child, SIGUSR1);
    return waitForChild(child);
}

int waitForChild(int child)
{
    int status = 0;
    // -1 covers a failed fork, a failed wait, and a child ended by a signal.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
