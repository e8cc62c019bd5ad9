// narrel-path DEVICEPATH: prints the host path of a device path under the device
// root ($NARREL_DEVICE_ROOT), found by the platform's rule: components match
// without regard to case, and a name that two entries of a folder match is
// refused. Exit code 1 when the path is missing or ambiguous, 2 on bad usage
// (--help: the usage, exit code 0).
// The shell scripts ask it, so that they find files as the suite's programs do.
#include "CodePage.h"
#include "Device.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    constexpr const char *Usage = "usage: narrel-path DEVICEPATH   (for example '\\WINDOWS\\narrel-today')\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const auto host = platform::HostPath(platform::FromUtf8(argv[1]));
    if (!host) {
        std::fprintf(stderr, "narrel-path: %s: no such path in the device, or an ambiguous name\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", host->c_str());
    return 0;
}
