/*
 * Writes each warning to standard error as one prefixed line, flushed at once.
 */
#include "streamlog.h"

#include <iostream>

void logWarning(const boost::format &message)
{
    std::cerr << "dvxVidStreamLib2: " << message << std::endl;
}
