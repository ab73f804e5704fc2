#ifndef ALLOCATORSETTINGS_H
#define ALLOCATORSETTINGS_H

// How the C library's allocator holds the memory of large blocks: a film's
// pictures, decoder buffers and texture storage, megabytes each. Each such
// block is mapped on its own and goes back to the system when freed, and the
// tops of the heaps are given back past a small size. Left to itself, glibc
// raises both thresholds after the first large block is freed and serves the
// next from the heap of the thread that asks, where a picture loaded again
// leaves what the last one freed: a show loaded every few minutes grew by the
// size of its pictures each time. Set once, as the application starts.
class AllocatorSettings
{
public:
    // Blocks from this size on are mapped on their own; heap tops above it are trimmed.
    static constexpr int LargeBlockBytes = 128 * 1024;

    static void apply();
};

#endif // ALLOCATORSETTINGS_H
