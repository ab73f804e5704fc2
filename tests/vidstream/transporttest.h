#pragma once

#include "dvxvidstreamlib2.h"

#include <cstdint>
#include <functional>
#include <vector>

// What the end-to-end tests of the transports share.

// Bytes that differ from frame to frame: a seeded pseudo-random pattern.
std::vector<uint8_t> noiseFrame(size_t size, uint32_t seed);

// A port of this test process's own, so tests running side by side do not meet.
uint16_t testPort(int offset);

// Encodes the frame again and again (up to half a minute) until the decoder
// hands one out that is not the previous frame (one still on its way); the
// frame's bytes, or nothing. The decoder is unlocked.
std::vector<uint8_t> passFrame(void *encoder, void *decoder, const std::vector<uint8_t> &pixels, size_t outputSize,
                               const std::vector<uint8_t> &previous = {});

// Encodes the frame again and again (up to a few seconds) until the decoder,
// locked with the timeout, hands out exactly that frame; the decoder is
// unlocked.
bool arrivesAgain(void *encoder, void *decoder, const std::vector<uint8_t> &pixels, int timeout);

// Repeats check (every few milliseconds, up to half a minute) until it holds.
bool eventually(const std::function<bool()> &check);

// Runs work in a child process beside this one; its process id, or -1.
int startChild(const std::function<int()> &work);
// In a child's work: whether the parent has called stopChild() on it, or
// half a minute has passed since it started (the parent may be gone).
bool stopRequested();
// Asks the child to end its work and waits for it: its exit status, or -1.
int stopChild(int child);
// The child's exit status, or -1 when it did not exit by itself.
int waitForChild(int child);
