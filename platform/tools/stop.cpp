// narrel-stop: stops the reading in progress on this device, as the Cancel
// button does. Meant to be bound to a keyboard shortcut of the desktop.
//   narrel-stop       exit code 0 when a reading was stopped; 1, with a
//                     message, when nothing was being read or the suite
//                     does not run
#include "Broadcast.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The longest wait for the programs of the suite to acknowledge the stop (the
// service's acknowledgement waits for its window thread); most answer at once.
constexpr int AnswerWait = 3000; // ms

} // namespace

int main(int argc, char **argv)
{
    if (argc != 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        std::fprintf(help ? stdout : stderr,
            "usage: narrel-stop\n  stops the reading of every program of the suite on this device\n"
            "  exit code 0 when a reading was stopped, 1 when nothing was being read\n");
        return help ? 0 : 2;
    }
    platform::BroadcastMessage message;
    message.message = platform::StopReadingMessage;
    std::vector<int64_t> answers;
    const int reached = platform::BroadcastAndCollect(message, answers, std::chrono::milliseconds(AnswerWait));
    if (reached == 0) {
        std::fprintf(stderr, "narrel-stop: no program of the suite runs on this device\n");
        return 1;
    }
    if (std::find(answers.begin(), answers.end(), 1) != answers.end())
        return 0;
    if (answers.empty()) {
        std::fprintf(stderr, "narrel-stop: the speech service does not run or did not answer; nothing was stopped\n");
        return 1;
    }
    std::fprintf(stderr, "narrel-stop: nothing was being read\n");
    return 1;
}
