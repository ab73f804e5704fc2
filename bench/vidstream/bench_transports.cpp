// Frames per second at 1080p through each transport, raw and JPEG, from
// dvxEncode to the frame in the reader's hands; beside a plain memcpy of the
// frame (the floor of shared memory) and the same bytes through a bare
// loopback TCP connection (the floor of TCP). At the end each transport's
// rate is printed beside its floor's, with the ratio. UDP needs a route for multicast:
// run it in a namespace of its own, e.g.
//   unshare -rn sh -c 'ip link set lo up; ip link set lo multicast on;
//                      ip route add 224.0.0.0/4 dev lo; exec build/bin/bench_vidstream_transports'
#include "dvxvidstreamlib2.h"
#include "posixsocket.h"
#include "ratioreporter.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

const Format fullHd{1920, 1080, DVX_FORMAT_RGB, 0};
const size_t frameBytes = 1920 * 1080 * 3;

// A smooth picture, as a camera or a rendering gives, so JPEG has work to do.
std::vector<uint8_t> picture()
{
    std::vector<uint8_t> bytes(frameBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i / 3) % 1920 / 8 + (i / 3 / 1920) / 5 + (i % 3) * 30);
    return bytes;
}

uint16_t benchPort()
{
    return uint16_t(30000 + ::getpid() % 10000);
}

void throughTransport(benchmark::State &state, int type, int compress)
{
    const std::vector<uint8_t> pixels = picture();
    const uint16_t port = benchPort();
    void *decoder = dvxGetDecoder(type, &fullHd);
    dvxSetSourceAddress(decoder, port);
    dvxHasNewFrame(decoder);
    void *encoder = dvxGetEncoder(type, &fullHd);
    dvxSetDestAddress(encoder, "127.0.0.1", port);
    dvxSetDestFormat(encoder, &fullHd, compress, 90);
    // Encode until a frame reaches the reader; give up after a second.
    const auto passFrame = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        const void *frame = nullptr;
        while (!frame && std::chrono::steady_clock::now() < end) {
            dvxEncode(encoder, pixels.data());
            frame = dvxLockReadBuffer(decoder, type == DVX_TRANSPORT_MEMORY ? 0 : 20);
        }
        benchmark::DoNotOptimize(frame);
        dvxUnlockReadBuffer(decoder);
        return frame != nullptr;
    };
    // The first frame also makes the connection; it is not counted.
    passFrame();
    for (auto _ : state) {
        if (!passFrame()) {
            state.SkipWithError("no frame arrived (UDP needs a multicast route, see the top of this file)");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    dvxDeleteEncoder(encoder);
    dvxDeleteDecoder(decoder);
}

void copyFrame(benchmark::State &state)
{
    const std::vector<uint8_t> in = picture();
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The frame's bytes over one loopback TCP connection, sent and read whole in
// one thread, straight into their final buffer: the floor of TCP. Once the
// first frame has passed, the receiving socket is made to hold two frames (as
// the TCP decoder does once it knows the frame size), so a frame moves in one
// or two large reads. Sized before any bytes flow, or left to the system's
// autotuning, the same copy is about twice as slow.
void bareSocketCopy(benchmark::State &state)
{
    const std::vector<uint8_t> in = picture();
    std::vector<uint8_t> out(in.size());
    const uint16_t port = benchPort();
    PosixSocket listener = PosixSocket::openTcp();
    listener.setReuseAddress();
    sockaddr_in address{};
    PosixSocket::resolve("127.0.0.1", port, &address);
    if (!listener.bindAny(port) || !listener.listenForConnections()) {
        state.SkipWithError("cannot listen");
        return;
    }
    PosixSocket sender = PosixSocket::openTcp();
    sender.setNonBlocking();
    sender.startConnect(address);
    listener.waitFor(POLLIN, 1000);
    PosixSocket receiver = listener.acceptConnection();
    receiver.setNonBlocking();
    const auto copy = [&] {
        size_t sent = 0, received = 0;
        while (received < in.size()) {
            if (sent < in.size()) {
                const PosixSocket::Transfer moved = sender.send(in.data() + sent, in.size() - sent);
                sent += moved.status == PosixSocket::Transfer::Moved ? moved.bytes : 0;
            }
            const PosixSocket::Transfer moved = receiver.receive(out.data() + received, out.size() - received);
            received += moved.status == PosixSocket::Transfer::Moved ? moved.bytes : 0;
        }
        benchmark::DoNotOptimize(out.data());
    };
    // The first frame is not counted, as through the transports.
    copy();
    receiver.setReceiveBufferSize(int(2 * in.size()));
    for (auto _ : state)
        copy();
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

BENCHMARK(copyFrame)->Name("memcpy 1080p RGB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(throughTransport, memoryRaw, DVX_TRANSPORT_MEMORY, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(throughTransport, memoryJpeg, DVX_TRANSPORT_MEMORY, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(bareSocketCopy)->Name("bare TCP copy 1080p RGB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(throughTransport, tcpRaw, DVX_TRANSPORT_TCP, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(throughTransport, tcpJpeg, DVX_TRANSPORT_TCP, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(throughTransport, udpRaw, DVX_TRANSPORT_UDP, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(throughTransport, udpJpeg, DVX_TRANSPORT_UDP, 1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Figure::PerSecond, "transport", "frames/s",
                           {{"throughTransport/memoryRaw", "memcpy 1080p RGB"},
                            {"throughTransport/memoryJpeg", "memcpy 1080p RGB"},
                            {"throughTransport/tcpRaw", "bare TCP copy 1080p RGB"},
                            {"throughTransport/tcpJpeg", "bare TCP copy 1080p RGB"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
