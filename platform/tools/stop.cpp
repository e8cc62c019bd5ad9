// narrel-stop: stops the reading in progress on this device, as the Cancel
// button does. Meant to be bound to a keyboard shortcut of the desktop.
//   narrel-stop       exit code 0 when the device's programs were reached,
//                     1 when none of them listens (the suite does not run)
#include "Broadcast.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
        std::fprintf(help ? stdout : stderr,
            "usage: narrel-stop\n  stops the reading of every program of the suite on this device\n");
        return help ? 0 : 2;
    }
    platform::BroadcastMessage message;
    message.message = platform::StopReadingMessage;
    if (platform::Broadcast(message) == 0) {
        std::fprintf(stderr, "narrel-stop: no program of the suite runs on this device\n");
        return 1;
    }
    return 0;
}
