// Another program of the machine for the sharing tests, told what to do on
// its command line and, a line at a time, on its standard input; it answers
// each step on its standard output.
//     sharepeer send NAME [WIDTH HEIGHT]
//                           sends frames of 32x16, or one a second of the
//                           size given (upper half red, lower half blue),
//                           until its input ends;
//                           "shrink" cuts its segment to nothing and sends no
//                           more, "again" makes the sender anew and sends again
//     sharepeer lock NAME   makes a sender, then holds the directory's lock
//                           until its input ends, 20 seconds at the most
#include "textureshare.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

std::uint32_t width = 32;
std::uint32_t height = 16;
// Between two frames sent.
int pauseMs = 10;

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The next line of input, waiting up to timeoutMs; "" when none came, "end" at the end.
std::string nextLine(int timeoutMs)
{
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, timeoutMs) <= 0)
        return std::string();
    char line[64] = {};
    if (!std::fgets(line, sizeof line, stdin))
        return "end";
    line[std::strcspn(line, "\n")] = 0;
    return line;
}

int send(const std::string &name)
{
    share::ShareSender sender;
    if (!sender.create(name, width, height))
        return 1;
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const bool upper = i / 4 / width < height / 2;
        rgba[i] = upper ? 255 : 0;
        rgba[i + 1] = 0;
        rgba[i + 2] = upper ? 0 : 255;
        rgba[i + 3] = 255;
    }
    share::SenderInfo info;
    bool sending = true;
    say("sending");
    for (;;) {
        if (sending)
            sender.sendPixels(rgba.data(), width * 4);
        else
            share::ShareDirectory::beat(info.generation);
        const std::string command = nextLine(pauseMs);
        if (command == "end")
            return 0;
        if (command == "shrink") {
            share::ShareDirectory::findSender(name, info);
            share::ShareFile segment;
            if (segment.open(share::ShareDirectory::segmentPath(info.generation), share::ShareFile::Mode::Write))
                segment.resize(0);
            sending = false;
            say("shrunk");
        } else if (command == "again") {
            sending = sender.create(name, width, height);
            say(sending ? "again" : "not again");
        }
    }
}

int lock(const std::string &name)
{
    share::ShareSender sender;
    if (!sender.create(name, width, height))
        return 1;
    share::ShareFile directory;
    if (!directory.open(share::ShareDirectory::path(), share::ShareFile::Mode::Read)
        || ::flock(directory.handle(), LOCK_EX) != 0)
        return 1;
    say("locked");
    const std::vector<std::uint8_t> black(std::size_t(width) * height * 4);
    for (int second = 0; second < 20 && nextLine(1000) != "end"; ++second)
        sender.sendPixels(black.data(), width * 4);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 5)
        return 2;
    const std::string task = argv[1];
    if (argc == 5) {
        width = std::uint32_t(std::strtoul(argv[3], nullptr, 10));
        height = std::uint32_t(std::strtoul(argv[4], nullptr, 10));
        pauseMs = 1000;
    }
    if (task == "send")
        return send(argv[2]);
    if (task == "lock")
        return lock(argv[2]);
    return 2;
}
