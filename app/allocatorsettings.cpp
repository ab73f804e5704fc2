#include "allocatorsettings.h"

#include <QDebug>

#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

void AllocatorSettings::apply()
{
#ifdef __GLIBC__
    // Either setting, once made, also keeps glibc from moving both on its own.
    if (mallopt(M_MMAP_THRESHOLD, LargeBlockBytes) != 1 || mallopt(M_TRIM_THRESHOLD, LargeBlockBytes) != 1)
        qWarning() << "The allocator's thresholds could not be set: memory freed may stay with the program";
#endif
}
