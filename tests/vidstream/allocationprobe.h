#pragma once

#include <cstddef>

// Watches the test program's heap through the global operator new: the
// largest single request since reset() and the bytes held now. Requests above
// 1 GiB are refused with std::bad_alloc, so that a receiver that believes a
// hostile header cannot take the machine's memory while it is tested.
namespace AllocationProbe {

void reset();
size_t largestRequest();
size_t liveBytes();

} // namespace AllocationProbe
