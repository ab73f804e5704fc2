// Lists the senders, then prints the top-left pixel of up to ten frames of
// one, giving up after ten seconds:
//     sharereceiveexample [name]
#include "textureshare.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    for (const share::SenderInfo &sender : share::ShareDirectory::senders())
        std::printf("%s (%ux%u, process %lld)\n", sender.name.c_str(), sender.width, sender.height,
                    static_cast<long long>(sender.pid));
    const std::string name = argc > 1 ? argv[1] : "Quenwick";
    share::ShareReceiver receiver;
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    for (int received = 0, tries = 0; received < 10 && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        receiver.open(name, width, height);
        if (!receiver.receivePixels(rgba, width, height))
            continue;
        std::printf("frame %llu: %ux%u, top left %u %u %u %u\n", static_cast<unsigned long long>(receiver.frame() / 2),
                    width, height, rgba[0], rgba[1], rgba[2], rgba[3]);
        ++received;
    }
    return 0;
}
