#include "allocatorsettings.h"

#include <QDebug>

#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

void AllocatorSettings::apply()
{
    // Under AddressSanitizer its own allocator serves every block: glibc's
    // thresholds mean nothing there.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Either setting, once made, also keeps glibc from moving both on its own.
    if (mallopt(M_MMAP_THRESHOLD, LargeBlockBytes) != 1 || mallopt(M_TRIM_THRESHOLD, LargeBlockBytes) != 1)
        qWarning() << "The allocator's thresholds could not be set: memory freed may stay with the program";
#endif
}
