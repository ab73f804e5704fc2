#pragma once

#include <cstddef>

// Keeps a shared mapping that another process cuts short from ending this
// one. While a region is watched, a bus error inside it (an access past the
// end of the file behind it) replaces the whole region with zero pages and
// marks it damaged, and the access goes on; bus errors anywhere else go to the
// handler that was there before. Holds one region; the handler is installed
// when the first region is watched.
class MappingGuard
{
public:
    MappingGuard() = default;
    ~MappingGuard();
    MappingGuard(const MappingGuard &) = delete;
    MappingGuard &operator=(const MappingGuard &) = delete;

    // Watches the region (forgetting any other); false when no place is free
    // for it (a process with very many mappings), and then it is not watched.
    bool watch(void *start, size_t length);
    // Stops watching; before the region is unmapped.
    void release();
    // A bus error hit the region since it was watched: it now reads as zeros.
    bool isDamaged() const;

private:
    int mPlace = -1;
};
