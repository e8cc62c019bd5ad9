// Stand-in for a program that stops at once: it appends "<name> <pid>" to
// "starts.log" in the device root and exits without writing a heartbeat.
#include "Device.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

int main(int, char *argv[])
{
    std::ofstream log(platform::DeviceRoot() / "starts.log", std::ios::app);
    log << std::filesystem::path(argv[0]).filename().string() << ' ' << getpid() << '\n';
    return 0;
}
