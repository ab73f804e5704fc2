// The shared-memory receive path: a mapping made by a writer whose header and
// first slot header another process then overwrites with the input, read
// through a decoder as a caller would, then written to again.

#include "dvxvidstreamlib2.h"
#include "fuzztarget.h"
#include "memory/memorymapping.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

namespace bip = boost::interprocess;

const Format format{16, 8, DVX_FORMAT_RGB, 0};
constexpr uint32_t capacity = 16 * 8 * 3;
// The bytes the input may overwrite: the control header and slot 0's fields.
constexpr size_t overlaid = 56 + 12;
constexpr size_t lockAt = 8;

uint16_t portOf(int round)
{
    return uint16_t(50000 + (::getpid() % 5000) * 2 + round % 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static void *decoder = dvxGetDecoder(DVX_TRANSPORT_MEMORY, &format);
    static int round = 0;
    // A port of its own each round, so the decoder attaches afresh.
    const uint16_t port = portOf(++round);
    const std::string name = MemoryMapping::nameFor(port);
    MemoryMapping::remove(name);
    {
        MemoryMapping writer;
        if (!writer.create(name, {format, capacity, 0}))
            return 0;
        const std::vector<uint8_t> frame(capacity, 0x42);
        writer.writeFrame(frame.data(), capacity, 1);
        {
            bip::shared_memory_object object(bip::open_only, name.c_str(), bip::read_write);
            bip::mapped_region region(object, bip::read_write);
            uint8_t *bytes = static_cast<uint8_t *>(region.get_address());
            std::memcpy(bytes, data, std::min(size, overlaid));
            // A lock held by nobody is tested on its own; here it would only slow the run.
            std::memset(bytes + lockAt, 0, 4);
        }
        dvxSetAdaptiveBuffer(decoder, size > 0 && (data[0] & 1));
        dvxSetSourceAddress(decoder, port);
        dvxHasNewFrame(decoder);
        const uint8_t *pixels = static_cast<const uint8_t *>(dvxLockReadBuffer(decoder, 0));
        if (pixels)
            (void)std::accumulate(pixels, pixels + dvxGetByteSize(&format), 0u);
        dvxUnlockReadBuffer(decoder);
        writer.writeFrame(frame.data(), capacity, 2);
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    // The header bytes a writer makes, with its first frame in slot 0.
    std::vector<uint8_t> header(overlaid, 0);
    const uint32_t magic = 0x44565831;
    std::memcpy(header.data(), &magic, 4);
    header[4] = 56;
    header[6] = 1;
    header[12] = 16;
    header[14] = 8;
    header[16] = 1;
    std::memcpy(header.data() + 20, &capacity, 4);
    header[26] = 2;
    header[28] = 1;
    const int64_t unset = MemoryMapping::unsetTime;
    std::memcpy(header.data() + 40, &unset, 8);
    const int64_t now = MemoryMapping::now();
    std::memcpy(header.data() + 48, &now, 8);
    header[56] = 1;
    std::memcpy(header.data() + 60, &capacity, 4);
    header[64] = 1;
    return {header};
}
