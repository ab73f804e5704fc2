// The UDP receive path: datagrams into the frame assembler, frames taken and
// released in between. Input: datagrams, each after a 2-byte big-endian length;
// a length's top bit also takes and releases a frame.

#include "fuzztarget.h"
#include "testimages.h"
#include "udp/frameassembler.h"

#include <numeric>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FrameAssembler assembler;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = std::min<size_t>(((data[at] & 0x7F) << 8) | data[at + 1], size - at - 2);
        const bool take = data[at] & 0x80;
        assembler.addDatagram(data + at + 2, length);
        at += 2 + length;
        if (take) {
            const FrameAssembly *frame = assembler.takeFrame();
            // Reads every byte handed out, as a caller would.
            if (frame)
                (void)std::accumulate(frame->data(), frame->data() + frame->header().frameSize, 0u);
            assembler.releaseFrame();
        }
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    // A JPEG-marked frame of two datagrams of a small piece each, as the
    // datagram boundary rules allow only full 65477-byte first fragments.
    std::vector<std::vector<uint8_t>> seeds;
    const Format format{16, 8, DVX_FORMAT_RGB, 0};
    std::vector<uint8_t> input;
    for (uint8_t counter = 0; counter < 3; ++counter) {
        const std::vector<uint8_t> payload(16 * 8 * 3, uint8_t(counter * 40));
        const std::vector<uint8_t> datagram = makeMessage(format, 0, payload, counter);
        input.push_back(uint8_t(0x80 | (datagram.size() >> 8)));
        input.push_back(uint8_t(datagram.size()));
        input.insert(input.end(), datagram.begin(), datagram.end());
    }
    seeds.push_back(input);
    const std::vector<uint8_t> jpeg = makeMessage(format, 1, std::vector<uint8_t>(100, 0xD8), 9);
    seeds.push_back({0x80, uint8_t(jpeg.size())});
    seeds.back().insert(seeds.back().end(), jpeg.begin(), jpeg.end());
    return seeds;
}
