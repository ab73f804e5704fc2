// The TCP receive path: a byte stream, arriving in pieces, read into
// messages by the message reader; messages taken and released in between.
// Input: the stream; its bytes also choose the piece sizes.

#include "fuzztarget.h"
#include "tcp/tcpmessagereader.h"
#include "testimages.h"

#include <algorithm>
#include <cstring>
#include <numeric>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TcpMessageReader reader;
    size_t at = 0;
    size_t round = 0;
    while (at < size) {
        // Up to a piece of varying size is available per round.
        size_t available = 1 + (data[(at + round) % size] * 7 + round) % 512;
        ++round;
        const TcpMessageReader::Outcome outcome = reader.readFrom([&](uint8_t *into, size_t length) {
            if (available == 0 || at == size)
                return PosixSocket::Transfer{PosixSocket::Transfer::WouldBlock, 0};
            const size_t moved = std::min({length, available, size - at});
            std::memcpy(into, data + at, moved);
            at += moved;
            available -= moved;
            return PosixSocket::Transfer{PosixSocket::Transfer::Moved, moved};
        });
        if (outcome != TcpMessageReader::Outcome::Drained)
            reader.dropPartial();
        uint32_t length = 0;
        const uint8_t *payload = reader.take(&length);
        if (payload)
            (void)std::accumulate(payload, payload + length, 0u);
        if (round % 3 != 0)
            reader.release();
    }
    return 0;
}

std::vector<std::vector<uint8_t>> fuzzSeeds()
{
    const Format format{16, 8, DVX_FORMAT_RGB, 0};
    std::vector<uint8_t> stream;
    for (uint8_t counter = 0; counter < 3; ++counter) {
        const std::vector<uint8_t> message = makeMessage(format, 0, std::vector<uint8_t>(384, counter), counter);
        stream.insert(stream.end(), message.begin(), message.end());
    }
    const std::vector<uint8_t> jpeg = makeMessage(format, 1, std::vector<uint8_t>(50, 0xD8), 4);
    stream.insert(stream.end(), jpeg.begin(), jpeg.end());
    return {stream};
}
