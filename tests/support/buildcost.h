#ifndef BUILDCOST_H
#define BUILDCOST_H

#include <QtGlobal>

// What the build under test costs beside an optimised one. AddressSanitizer
// checks every access of the program's own code, several times slower, and
// sets freed memory aside for a while (its quarantine, 256 MiB at most)
// before it is used again. Bounds on the program's own time and memory
// allow for it: a bound holds for the build it runs in.
namespace BuildCost {

#ifdef __SANITIZE_ADDRESS__
constexpr int TimeFactor = 4;
constexpr qint64 SetAsideBytes = qint64(256) << 20;
#else
constexpr int TimeFactor = 1;
constexpr qint64 SetAsideBytes = 0;
#endif

} // namespace BuildCost

#endif // BUILDCOST_H
