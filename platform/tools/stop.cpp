// narrel-stop: stops the reading in progress on this device, as the Cancel
// button does. Meant to be bound to a keyboard shortcut of the desktop.
//   narrel-stop       exit code 0 when the device's programs were reached,
//                     1 when none of them listens (the suite does not run)
#include "Broadcast.h"

#include <cstdio>

int main(int argc, char **)
{
    if (argc != 1) {
        std::fprintf(stderr, "usage: narrel-stop\n");
        return 2;
    }
    platform::BroadcastMessage message;
    message.message = platform::StopReadingMessage;
    if (platform::Broadcast(message) == 0) {
        std::fprintf(stderr, "narrel-stop: no program of the suite runs on this device\n");
        return 1;
    }
    return 0;
}
