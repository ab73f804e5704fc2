#pragma once

#include "frameassembly.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

// Reassembles UDP frames from datagrams in a receiver thread and hands the
// newest complete frame to one reading thread. Three assemblies take turns:
// one fills, one holds the frame that waits, one is the reader's. A frame the
// reader holds is never written, a waiting frame is replaced only by a newer
// complete one, and roles change under one lock.
class FrameAssembler
{
public:
    enum class Datagram
    {
        Taken,
        Completed,
        Skipped
    };

    // Receiver thread: one datagram (header, payload, three trailing bytes).
    Datagram addDatagram(const uint8_t *datagram, size_t length);

    // Receiver life: while not receiving, a wait for ever returns at once.
    void setReceiving(bool receiving);
    // Forgets the filling and the waiting frame, keeping one the reader
    // holds; only while no receiver thread runs.
    void reset();

    // Reading thread. Whether a frame waits or is held, and its counter;
    // with timeout -1 waits until there is one or receiving ends, with any
    // other timeout does not wait.
    bool waitForFrame(int timeout, uint8_t *frameCounter);
    // The held frame, or else the newest waiting one, now held; null when none.
    const FrameAssembly *takeFrame();
    void releaseFrame();

private:
    bool frameReady() const { return mHeld || mFrameWaiting; }
    Datagram skip(const char *reason);

    std::mutex mMutex;
    std::condition_variable mFrameCompleted;
    std::array<FrameAssembly, 3> mAssemblies;
    size_t mFilling = 0; // changed by the receiver only, under the lock
    size_t mWaiting = 1;
    size_t mReading = 2;
    bool mFrameWaiting = false;
    bool mHeld = false;
    bool mReceiving = false;

    // Receiver thread only: the frame completed last, whose late duplicates
    // must not make it again, and whether a skip was already reported since.
    FrameHeader mCompleted;
    bool mHaveCompleted = false;
    bool mSkipReported = false;
};
