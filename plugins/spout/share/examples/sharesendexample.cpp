// Sends a moving grey ramp under a name for a number of frames:
//     sharesendexample [name] [frames]
#include "textureshare.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

// Creates a 320x240 sender under the given or default name, returning 1 when that fails, then
// sends a grey ramp once per frame with about 16 ms between sends.
int main(int argc, char **argv)
{
    const std::string name = argc > 1 ? argv[1] : "Example sender";
    // A frame count that is not a number reads as 0, so no frame is sent.
    const int frames = argc > 2 ? std::atoi(argv[2]) : 600;
    const std::uint32_t width = 320;
    const std::uint32_t height = 240;
    share::ShareSender sender;
    if (!sender.create(name, width, height)) {
        std::fprintf(stderr, "The sender \"%s\" could not be made (is the name taken?)\n", name.c_str());
        return 1;
    }
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (int frame = 0; frame < frames; ++frame) {
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            // Column plus frame, cut to a byte: column 300 at frame 10 gives 310 mod 256 = 54, so
            // the ramp repeats every 256 columns and slides one column each frame.
            const auto x = std::uint8_t((i / 4) % width + std::size_t(frame));
            rgba[i] = rgba[i + 1] = rgba[i + 2] = x;
            rgba[i + 3] = 255;
        }
        // Rows are packed tightly, so the stride is 320 * 4 = 1280 bytes.
        sender.sendPixels(rgba.data(), width * 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return 0;
}
