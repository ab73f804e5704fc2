#pragma once

#include <boost/format.hpp>

// The library stands alone, so its log lines go to standard error.
void logWarning(const boost::format &message);
