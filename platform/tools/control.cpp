// narrel-control: steers the reading in progress on this device, as the
// reading window's buttons do. Meant to be bound to keys of the desktop.
//   narrel-control COMMAND   COMMAND: previous, next, previous-paragraph,
//                            next-paragraph, pause, resume, toggle, faster,
//                            slower, restart, where, keep-speed
//   exit code 0 when the reading took the command; 1, with a message, when
//   nothing was being read or the suite does not run; 2 for a wrong call
#include "Broadcast.h"
#include "ReadingCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The longest wait for the programs of the suite to answer; most answer at once.
constexpr int AnswerWait = 3000; // ms

int Usage(bool help)
{
    std::fprintf(help ? stdout : stderr,
        "usage: narrel-control %s\n  steers the reading aloud in progress on this device\n"
        "  exit code 0 when the reading took the command, 1 when nothing was being read\n",
        ReadingCommandNames().c_str());
    return help ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return Usage(false);
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
        return Usage(true);
    const auto command = ParseReadingCommand(argv[1]);
    if (!command) {
        std::fprintf(stderr, "narrel-control: unknown command \"%s\"\n", argv[1]);
        return Usage(false);
    }
    platform::BroadcastMessage message;
    message.message = platform::ControlReadingMessage;
    message.wParam = static_cast<uint32_t>(*command);
    std::vector<int64_t> answers;
    const int reached = platform::BroadcastAndCollect(message, answers, std::chrono::milliseconds(AnswerWait));
    if (reached == 0) {
        std::fprintf(stderr, "narrel-control: no program of the suite runs on this device\n");
        return 1;
    }
    if (std::find(answers.begin(), answers.end(), 1) != answers.end())
        return 0;
    if (answers.empty()) {
        std::fprintf(stderr, "narrel-control: the speech service does not run or did not answer\n");
        return 1;
    }
    std::fprintf(stderr, "narrel-control: nothing is being read aloud\n");
    return 1;
}
