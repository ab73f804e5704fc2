#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What every fuzz target defines: the libFuzzer entry point, and valid inputs
// for the driver to start its mutations from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
std::vector<std::vector<uint8_t>> fuzzSeeds();
