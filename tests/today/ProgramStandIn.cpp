// Stand-in for a program the Today item starts (the monitor, the configuration
// program): notes its start as "<name> <pid>" in starts.log of the device root
// and runs until it is terminated.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int, char *argv[])
{
    const char *root = std::getenv("NARREL_DEVICE_ROOT");
    if (!root)
        return 1;
    std::string name = argv[0];
    name = name.substr(name.find_last_of('/') + 1);
    const std::string line = name + " " + std::to_string(::getpid()) + "\n";
    const int fd = ::open((std::string(root) + "/starts.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return 1;
    ::close(fd);
    for (;;)
        ::pause();
}
